/*
 * Paints a Spectrum draw list with OpenGL: every shape becomes a quad in one shared vertex stream,
 * drawn in list order by the program for its kind, and the labels follow as textured quads on top.
 * create() comes first; then, for each frame, clear() binds the default framebuffer, draw() paints
 * into whatever framebuffer is bound, and frameSubmitted() passes the end of the frame to the ring
 * if shapes were uploaded. The fill-tops texture, the index buffer and the label cache outlive a
 * frame and are renewed only as needed. The GL calls need the same context to be current
 * throughout, release() included.
 */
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
// x, y; r, g, b, a; band top, band bottom, alpha scale, profile (-1 plain); a second band top (-1 none)
constexpr int kFloatsPerVertex = 11;
constexpr int kVerticesPerShape = 4;
constexpr int kFillTopsUnit = 1;  // texture unit 0 takes the labels
constexpr int kFillTopsRows = 16; // the texture's first size: as many traces as a frame draws
} // namespace

namespace
{
// One program per kind of shape: the software GL runs every branch of a program for every pixel,
// so each shape's pixels run only the work of their own kind.
enum ShapeProgram
{
    kPlainProgram,
    kBandsProgram,
    kGlowProgram,
    kDashProgram,
    kFillProgram
};

// Indexed by ShapeProgram, so the entries must stay in the enum's order. The assertion in create()
// checks their number, not their order.
constexpr const char* kShapeDefines[] = { "#define SPECTRUM_SHAPES 1\n#define SHAPE_PLAIN 1\n", "#define SPECTRUM_SHAPES 1\n#define SHAPE_BANDS 1\n",
                                          "#define SPECTRUM_SHAPES 1\n#define SHAPE_GLOW 1\n", "#define SPECTRUM_SHAPES 1\n#define SHAPE_DASH 1\n",
                                          "#define SPECTRUM_SHAPES 1\n#define SHAPE_FILL 1\n" };

// The kind is a tag stored as a float in b[3] and compared exactly. Column fills share the bands
// program, and a kind not listed here, such as a segment, gets the plain one.
int programFor (float kind) noexcept
{
    if (kind == SpectrumDrawList::kBands || kind == SpectrumDrawList::kColumnFill)
        return kBandsProgram;
    if (kind == SpectrumDrawList::kGlowAndCore)
        return kGlowProgram;
    if (kind == SpectrumDrawList::kDash)
        return kDashProgram;
    if (kind == SpectrumDrawList::kFillRun)
        return kFillProgram;
    return kPlainProgram;
}
} // namespace

// Shape and label programs succeed or fail separately, and the result is true only when both are
// ready. After a false result, draw() still paints whichever group did compile.
bool SpectrumGlRenderer::create()
{
    static_assert (sizeof (kShapeDefines) / sizeof (kShapeDefines[0]) == kShapePrograms, "a define per shape program");
    // Each entry gives attribute location, number of floats and offset: position at 0, colour at
    // 2, band values at 6, the extra value at 10. They must match the order in which
    // expandShapes() writes its 11 floats.
    ring.setLayout ({ { 0, 2, 0 }, { 2, 4, 2 }, { 1, 4, 6 }, { 3, 1, 10 } }, kFloatsPerVertex, false);
    // Room for 65536 shapes, about 11.5 MB of floats, so that frames up to that size do not
    // reallocate while drawing.
    vertices.reserve ((size_t) (1 << 16) * kVerticesPerShape * kFloatsPerVertex);
    bool shapesOk = true;
    for (int p = 0; p < kShapePrograms; ++p)
    {
        auto& program = shapes[(size_t) p];
        if (program.compileEmbedded ("spectrum.vert", "spectrum.frag", kShapeDefines[p]))
        {
            shapesViewport[(size_t) p] = program.getUniformLocation ("viewport");
            if (p == kFillProgram)
                shapesFillTops = program.getUniformLocation ("fillTops");
        }
        else
        {
            shapesOk = false;
        }
    }
    // One failure releases the whole set, which lets draw() test shapes[0] alone for all of them.
    if (! shapesOk)
        for (auto& program : shapes)
            program.release();
    const bool labelsOk = labelProgram.compileEmbedded ("spectrum.vert", "spectrum.frag", "#define SPECTRUM_LABEL 1");
    if (labelsOk)
    {
        labelViewport = labelProgram.getUniformLocation ("viewport");
        labelBox = labelProgram.getUniformLocation ("box");
        labelSampler = labelProgram.getUniformLocation ("labelTexture");
    }
    // Label quads read no vertex attributes, yet a core profile context still needs a vertex array
    // bound to draw.
    glGenVertexArrays (1, &emptyVertexArray);
    return shapesOk && labelsOk;
}

void SpectrumGlRenderer::clear (int drawableWidth, int drawableHeight, float r, float g, float b)
{
    glBindFramebuffer (GL_FRAMEBUFFER, 0);
    glViewport (0, 0, drawableWidth, drawableHeight);
    // glClear obeys the scissor box, so a test left enabled would leave part of the old picture
    // standing.
    glDisable (GL_SCISSOR_TEST);
    glClearColor (r, g, b, 1.0f);
    glClear (GL_COLOR_BUFFER_BIT);
}

void SpectrumGlRenderer::draw (const SpectrumDrawList& list, const SpectrumLabelStore::Set* pictures, int w, int h)
{
    // Reset before the early return, so that a skipped frame is not reported to the ring as an
    // upload.
    uploadedThisFrame = false;
    if (w < 2 || h < 2)
        return;
    glViewport (0, 0, w, h);

    const auto& instances = list.getInstances();
    if (shapes[0].isValid() && ! instances.empty())
    {
        expandShapes (instances);
        // When the upload fails, the shapes are left out of this frame but the labels are still
        // drawn.
        if (ring.upload (vertices.data(), vertices.size()))
        {
            uploadedThisFrame = true;
            // Corners 0, 1, 2 and 2, 1, 3 of every shape; the buffer grows to the largest frame.
            if (indexBuffer == 0)
                glGenBuffers (1, &indexBuffer);
            glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, indexBuffer); // into the ring's vertex array
            // Indices depend only on a shape's position, so the buffer is refilled only on growth,
            // at least doubling: from 1000 shapes, a frame of 1200 makes it 2000. Shape 2 has
            // vertices 8 to 11 and indices 8, 9, 10, 10, 9, 11.
            if (instances.size() > indexedShapes)
            {
                indexedShapes = std::max (instances.size(), indexedShapes * 2);
                indexScratch.resize (indexedShapes * 6);
                for (std::size_t k = 0; k < indexedShapes; ++k)
                {
                    const auto b = (std::uint32_t) (4 * k);
                    std::uint32_t* q = indexScratch.data() + 6 * k;
                    q[0] = b, q[1] = b + 1, q[2] = b + 2, q[3] = b + 2, q[4] = b + 1, q[5] = b + 3;
                }
                glBufferData (GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr) (indexScratch.size() * sizeof (std::uint32_t)), indexScratch.data(), GL_STATIC_DRAW);
            }
            applyGlBlend (GlBlendMode::Alpha);
            uploadFillTops (list);
            // List order kept: one draw per stretch of shapes that share a program.
            unsigned viewportSet = 0;
            // Draws shapes first to end - 1. Uniforms belong to their program and survive a
            // switch, so one bit per program is enough to set them once a frame. The last argument
            // is a byte offset into the index buffer: shape 100 starts at 100 x 6 x 4 = 2400.
            const auto drawStretch = [&] (int program, std::size_t first, std::size_t end) {
                shapes[(size_t) program].use();
                if ((viewportSet & (1u << program)) == 0)
                {
                    glUniform2f (shapesViewport[(size_t) program], (float) w, (float) h);
                    if (program == kFillProgram)
                        glUniform1i (shapesFillTops, kFillTopsUnit);
                    viewportSet |= 1u << program;
                }
                glDrawElements (GL_TRIANGLES, (GLsizei) ((end - first) * 6), GL_UNSIGNED_INT,
                                reinterpret_cast<const void*> (first * 6 * sizeof (std::uint32_t)));
            };
            // Blending depends on order, so shapes are not sorted by program. Kinds plain, plain,
            // glow, plain take three draws; the last stretch has no successor to end it and is
            // drawn after the loop.
            std::size_t first = 0;
            int program = programFor (instances[0].b[3]);
            for (std::size_t k = 1; k < instances.size(); ++k)
            {
                const int next = programFor (instances[k].b[3]);
                if (next == program)
                    continue;
                drawStretch (program, first, k);
                first = k;
                program = next;
            }
            drawStretch (program, first, instances.size());
        }
    }

    drawLabels (list.getLabels(), pictures, w, h);
}

// Writes four vertices of 11 floats per shape. What a and b hold depends on the kind in b[3],
// while the colour is the same at all corners. The fourth band value tells the kinds apart: -1
// plain, -2 glow and core, -3 dash, -4 fill run; bands and column fills put their own profile b[1]
// there.
void SpectrumGlRenderer::expandShapes (const std::vector<SpectrumDrawList::Instance>& instances)
{
    vertices.resize (instances.size() * (size_t) (kVerticesPerShape * kFloatsPerVertex));
    float* v = vertices.data();
    for (const auto& i : instances)
    {
        // Corners top-left, top-right, bottom-left, bottom-right.
        float cx[4], cy[4];
        float bands[4] = { 0.0f, 0.0f, 0.0f, -1.0f };
        float secondTop = -1.0f;
        float across[4] = { -1.0f, -1.0f, -1.0f, -1.0f }; // glow and core: the offset from the centre line
        if (i.b[3] == SpectrumDrawList::kSegment || i.b[3] == SpectrumDrawList::kGlowAndCore || i.b[3] == SpectrumDrawList::kDash)
        {
            const float dx = i.a[2] - i.a[0], dy = i.a[3] - i.a[1];
            // The floor avoids a division by zero; a line of no length then gets zero offsets and
            // a quad with no area.
            const float len = std::max (std::sqrt (dx * dx + dy * dy), 1e-6f);
            // b[0] is half the quad's width, laid off at right angles to the line. From (0, 0) to
            // (10, 0) with b[0] = 2 the corners lie at y 2 and -2.
            const float nx = -dy / len * i.b[0], ny = dx / len * i.b[0];
            if (i.b[3] == SpectrumDrawList::kGlowAndCore)
            {
                bands[0] = i.b[1]; // half the core's width
                bands[2] = i.b[2]; // the core's alpha
                bands[3] = -2.0f;
                across[0] = across[1] = i.b[0];
                across[2] = across[3] = -i.b[0];
            }
            else if (i.b[3] == SpectrumDrawList::kDash)
            {
                bands[0] = i.b[1];        // the dash length
                bands[1] = 2.0f * i.b[1]; // the pattern's period
                bands[3] = -3.0f;
                // The value grows by one per pixel from the start corners to the end corners:
                // phase 3 on a line of length 10 runs from 3 to 13, so a following piece can carry
                // the pattern on by starting at 13.
                across[0] = across[2] = i.b[2]; // the pattern's phase along the line
                across[1] = across[3] = i.b[2] + len;
            }
            cx[0] = i.a[0] + nx, cy[0] = i.a[1] + ny;
            cx[1] = i.a[2] + nx, cy[1] = i.a[3] + ny;
            cx[2] = i.a[0] - nx, cy[2] = i.a[1] - ny;
            cx[3] = i.a[2] - nx, cy[3] = i.a[3] - ny;
        }
        else if (i.b[3] == SpectrumDrawList::kColumnFill)
        {
            secondTop = i.a[2];
            // y grows downwards, so the smaller top is the higher one and the quad covers both
            // bands: tops 120 and 90 start it at 90. A negative second top means none and must not
            // take part in the minimum.
            const float top = secondTop >= 0.0f ? std::min (i.a[1], secondTop) : i.a[1];
            cx[0] = i.a[0], cy[0] = top;
            cx[1] = i.a[0] + 1.0f, cy[1] = top;
            cx[2] = i.a[0], cy[2] = i.a[3];
            cx[3] = i.a[0] + 1.0f, cy[3] = i.a[3];
            bands[0] = i.a[1];
            bands[1] = i.a[3];
            bands[2] = i.b[0];
            bands[3] = i.b[1];
        }
        else if (i.b[3] == SpectrumDrawList::kFillRun)
        {
            // One quad spans the whole run of columns. Its own top is a[1]; the individual tops
            // come from the texture row named in b[2], which uploadFillTops() must have filled
            // before the draw.
            const float x0 = i.a[0], x1 = i.a[0] + i.a[2];
            cx[0] = x0, cy[0] = i.a[1];
            cx[1] = x1, cy[1] = i.a[1];
            cx[2] = x0, cy[2] = i.a[3];
            cx[3] = x1, cy[3] = i.a[3];
            bands[0] = i.b[2]; // the row of the fill tops
            bands[1] = i.a[3];
            bands[2] = i.b[0];
            bands[3] = -4.0f;
        }
        else
        {
            // a[3] is the bottom edge for bands but a height for plain boxes: with a = (10, 20,
            // 30, 50), bands reach from y 20 to 50 and a plain box from 20 to 70.
            const bool isBands = i.b[3] == SpectrumDrawList::kBands;
            const float x0 = i.a[0], x1 = i.a[0] + i.a[2];
            const float y0 = i.a[1], y1 = isBands ? i.a[3] : i.a[1] + i.a[3];
            cx[0] = x0, cy[0] = y0;
            cx[1] = x1, cy[1] = y0;
            cx[2] = x0, cy[2] = y1;
            cx[3] = x1, cy[3] = y1;
            if (isBands)
            {
                bands[0] = i.a[1];
                bands[1] = i.a[3];
                bands[2] = i.b[0];
                bands[3] = i.b[1];
            }
        }
        // The eleventh float has two uses, chosen by the marker: glow and dash take their
        // per-corner value, the other kinds the second band top.
        for (int corner = 0; corner < 4; ++corner)
        {
            *v++ = cx[corner];
            *v++ = cy[corner];
            *v++ = i.rgba[0];
            *v++ = i.rgba[1];
            *v++ = i.rgba[2];
            *v++ = i.rgba[3];
            *v++ = bands[0];
            *v++ = bands[1];
            *v++ = bands[2];
            *v++ = bands[3];
            *v++ = (bands[3] == -2.0f || bands[3] == -3.0f) ? across[corner] : secondTop;
        }
    }
}

void SpectrumGlRenderer::uploadFillTops (const SpectrumDrawList& list)
{
    const int columns = list.getFillColumns(), rows = list.getFillRows();
    if (columns <= 0 || rows <= 0)
        return;
    // Four tops per texel, read with texelFetch: no filtering and no mipmaps.
    glActiveTexture (GL_TEXTURE0 + kFillTopsUnit);
    if (fillTopsTexture == 0)
    {
        // The default minifying filter expects mipmaps, and without them the texture would count
        // as incomplete, so nearest filtering is set once at creation.
        glGenTextures (1, &fillTopsTexture);
        glBindTexture (GL_TEXTURE_2D, fillTopsTexture);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glBindTexture (GL_TEXTURE_2D, fillTopsTexture);
    // Unpack settings are shared by all uploads in the context, so they are set here rather than
    // relied upon.
    glPixelStorei (GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei (GL_UNPACK_ROW_LENGTH, 0);
    // Storage is renewed when the width changes or more rows are needed, never for fewer rows.
    // Three rows allocate 16, so a later frame with 10 at the same width only overwrites texels.
    if (columns != fillTopsWidth || rows > fillTopsHeight)
    {
        fillTopsWidth = columns;
        fillTopsHeight = std::max (rows, kFillTopsRows);
        glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA32F, fillTopsWidth, fillTopsHeight, 0, GL_RGBA, GL_FLOAT, nullptr);
    }
    glTexSubImage2D (GL_TEXTURE_2D, 0, 0, 0, columns, rows, GL_RGBA, GL_FLOAT, list.getFillTops().data());
    // The texture stays bound to unit 1 for the fill draws, while later texture calls act on unit
    // 0 again.
    glActiveTexture (GL_TEXTURE0);
}

// Each label owns the cache slot named by its entry. Unchanged labels reuse their texture; a
// changed one needs a matching picture from the store.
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
        // Text, pixel size and alpha must all agree, since the picture was made for that
        // combination. The alpha tolerance absorbs float rounding.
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
            // This also skips the drawing below, so the label is absent until its picture arrives;
            // the kept texture serves again if the old text returns.
            if (picture == nullptr)
                continue; // not rasterised yet: the entry keeps what it had
            c.texture.upload (picture->argb.data(), picture->width, picture->height, picture->width * (int) sizeof (std::uint32_t));
            std::memcpy (c.text, picture->text, sizeof (c.text));
            c.alpha = picture->alpha;
            c.width = picture->width;
            c.height = picture->height;
            ++labelUploads;
        }

        // Truncating to whole pixels, 10.7 to 10, keeps the picture's texels aligned with the
        // screen's pixels.
        const int x = (int) std::max (l.box.x, 0.0f), y = (int) std::max (l.box.y, 0.0f);
        if (x + c.width > w || y + c.height > h)
            continue; // not clipped: left out
        // State is switched at the first label really drawn. The shapes used plain alpha blending,
        // whereas these pictures are blended as premultiplied colour.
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

// Clearing the flag makes a second call for the same frame do nothing.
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
        // No label matches an empty text, so every slot must upload again after a release.
        c.alpha = -1.0f;
        c.width = c.height = 0;
    }
    ring.release();
    if (fillTopsTexture != 0)
        glDeleteTextures (1, &fillTopsTexture);
    fillTopsTexture = 0;
    fillTopsWidth = fillTopsHeight = 0;
    if (indexBuffer != 0)
        glDeleteBuffers (1, &indexBuffer);
    indexBuffer = 0;
    // With the old count kept, draw() would take a newly generated index buffer for already
    // filled.
    indexedShapes = 0;
    if (emptyVertexArray != 0)
        glDeleteVertexArrays (1, &emptyVertexArray);
    emptyVertexArray = 0;
    for (auto& program : shapes)
        program.release();
    labelProgram.release();
}
} // namespace lumenoid
