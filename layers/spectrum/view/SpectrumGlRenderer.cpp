#include "layers/spectrum/view/SpectrumGlRenderer.h"

#include "platform/GlBlend.h"
#include "platform/linux/GlHeaders.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumenoid
{
namespace
{
constexpr int kFloatsPerInstance = (int) (sizeof (SpectrumDrawList::Instance) / sizeof (float));
} // namespace

bool SpectrumGlRenderer::create()
{
    ring.setLayout ({ { 0, 4, 0 }, { 1, 4, 4 }, { 2, 4, 8 } }, kFloatsPerInstance, true);
    const bool shapesOk = shapes.compileEmbedded ("spectrum.vert", "spectrum.frag", "#define SPECTRUM_SHAPES 1");
    const bool labelsOk = labelProgram.compileEmbedded ("spectrum.vert", "spectrum.frag", "#define SPECTRUM_LABEL 1");
    if (shapesOk)
        shapesViewport = shapes.getUniformLocation ("viewport");
    if (labelsOk)
    {
        labelViewport = labelProgram.getUniformLocation ("viewport");
        labelBox = labelProgram.getUniformLocation ("box");
        labelSampler = labelProgram.getUniformLocation ("labelTexture");
    }
    glGenVertexArrays (1, &emptyVertexArray);
    return shapesOk && labelsOk;
}

void SpectrumGlRenderer::clear (int drawableWidth, int drawableHeight, float r, float g, float b)
{
    glBindFramebuffer (GL_FRAMEBUFFER, 0);
    glViewport (0, 0, drawableWidth, drawableHeight);
    glDisable (GL_SCISSOR_TEST);
    glClearColor (r, g, b, 1.0f);
    glClear (GL_COLOR_BUFFER_BIT);
}

void SpectrumGlRenderer::draw (const SpectrumDrawList& list, const SpectrumLabelStore::Set* pictures, int w, int h)
{
    uploadedThisFrame = false;
    if (w < 2 || h < 2)
        return;
    glViewport (0, 0, w, h);

    const auto& instances = list.getInstances();
    if (shapes.isValid() && ! instances.empty()
        && ring.upload (reinterpret_cast<const float*> (instances.data()), instances.size() * (size_t) kFloatsPerInstance))
    {
        uploadedThisFrame = true;
        shapes.use();
        glUniform2f (shapesViewport, (float) w, (float) h);
        applyGlBlend (GlBlendMode::Alpha);
        glDrawArraysInstanced (GL_TRIANGLE_STRIP, 0, 4, (GLsizei) instances.size());
    }

    drawLabels (list.getLabels(), pictures, w, h);
}

void SpectrumGlRenderer::drawLabels (const std::vector<SpectrumDrawList::Label>& labels, const SpectrumLabelStore::Set* pictures, int w, int h)
{
    if (! labelProgram.isValid() || labels.empty())
        return;
    bool programSet = false;
    for (const auto& l : labels)
    {
        if (l.entry < 0 || l.entry >= (int) cache.size() || l.text[0] == 0 || l.box.width <= 0.0f || l.box.height <= 0.0f)
            continue;
        auto& c = cache[(size_t) l.entry];
        const int lw = labelPixelWidth (l), lh = labelPixelHeight (l);
        const bool hit = c.texture.isValid() && c.width == lw && c.height == lh && std::abs (c.alpha - l.alpha) < 0.001f
                         && std::strncmp (c.text, l.text, sizeof (c.text)) == 0;
        if (! hit)
        {
            const SpectrumLabelImage* picture = nullptr;
            if (pictures != nullptr)
                for (const auto& p : *pictures)
                    if (p.matches (l.text, lw, lh, l.alpha))
                    {
                        picture = &p;
                        break;
                    }
            if (picture == nullptr)
                continue; // not rasterised yet: the entry keeps what it had
            c.texture.upload (picture->argb.data(), picture->width, picture->height, picture->width * (int) sizeof (std::uint32_t));
            std::memcpy (c.text, picture->text, sizeof (c.text));
            c.alpha = picture->alpha;
            c.width = picture->width;
            c.height = picture->height;
            ++labelUploads;
        }

        const int x = (int) std::max (l.box.x, 0.0f), y = (int) std::max (l.box.y, 0.0f);
        if (x + c.width > w || y + c.height > h)
            continue; // not clipped: left out
        if (! programSet)
        {
            labelProgram.use();
            glUniform2f (labelViewport, (float) w, (float) h);
            glUniform1i (labelSampler, 0);
            glBindVertexArray (emptyVertexArray);
            applyGlBlend (GlBlendMode::Premultiplied);
            programSet = true;
        }
        c.texture.bind (0);
        glUniform4f (labelBox, (float) x, (float) y, (float) c.width, (float) c.height);
        glDrawArrays (GL_TRIANGLE_STRIP, 0, 4);
    }
}

void SpectrumGlRenderer::frameSubmitted()
{
    if (uploadedThisFrame)
        ring.frameSubmitted();
    uploadedThisFrame = false;
}

void SpectrumGlRenderer::release()
{
    for (auto& c : cache)
    {
        c.texture.release();
        c.text[0] = 0;
        c.alpha = -1.0f;
        c.width = c.height = 0;
    }
    ring.release();
    if (emptyVertexArray != 0)
        glDeleteVertexArrays (1, &emptyVertexArray);
    emptyVertexArray = 0;
    shapes.release();
    labelProgram.release();
}
} // namespace lumenoid
