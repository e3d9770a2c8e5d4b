#pragma once

#include "layers/spectrum/logic/SpectrumDrawList.h"
#include "layers/spectrum/view/SpectrumLabelStore.h"
#include "platform/GlProgram.h"
#include "platform/GlTexture.h"
#include "platform/GlVertexRing.h"

#include <array>

namespace lumenoid
{
/** One label position's texture and the key it was made for (text, box size, alpha); an empty
    entry has no texture, an empty text and alpha -1. [frame thread] */
struct CachedLabel
{
    GlTexture texture;
    char text[SpectrumDrawList::kLabelTextBytes] {};
    float alpha = -1.0f;
    int width = 0, height = 0;
};

//==============================================================================
/** Draws a SpectrumDrawList with GL: all shapes of the frame as two indexed triangles each, their
    corners worked out here, in one upload (the fill tops as a float texture beside it) and one
    draw per stretch of shapes of one kind, with that kind's own program (straight alpha blending,
    list order kept; the software GL of a machine without a GPU pays for every instance of an
    instanced draw and runs every branch of a program for every pixel), then each label from its cached texture,
    premultiplied. A label whose key changed takes its picture from the label store's current set
    and is uploaded once; a label whose picture is not there yet is left out of that frame. A label
    box that would reach past the drawable's right or bottom edge is not drawn; a box at a negative
    position is moved to 0. Programs from `shaders/spectrum.vert|frag`.
    Every call runs on the Spectrum's frame thread with its context current. [frame thread] */
class SpectrumGlRenderer
{
public:
    /** Compiles the programs; false when one does not compile (shapes or labels then draw nothing). */
    bool create();

    /** Clears the whole drawable to the colour. */
    static void clear (int drawableWidth, int drawableHeight, float r, float g, float b);

    /** Draws the list over the drawable. */
    void draw (const SpectrumDrawList& list, const SpectrumLabelStore::Set* labelPictures, int drawableWidth, int drawableHeight);

    /** Fences the frame's instance buffer; call after the frame's last draw. */
    void frameSubmitted();

    /** Deletes the GL objects and empties the label cache. */
    void release();

    /** Labels uploaded since create() (a steady picture uploads nothing). */
    int getLabelUploads() const noexcept { return labelUploads; }

private:
    void drawLabels (const std::vector<SpectrumDrawList::Label>& labels, const SpectrumLabelStore::Set* pictures, int w, int h);

    void expandShapes (const std::vector<SpectrumDrawList::Instance>& instances);
    void uploadFillTops (const SpectrumDrawList& list);

    static constexpr int kShapePrograms = 5; // plain, bands, glow and core, dashes, fill runs
    std::array<GlProgram, kShapePrograms> shapes;
    GlProgram labelProgram;
    std::vector<float> vertices; // four per shape: position, colour, bands
    std::vector<std::uint32_t> indexScratch;
    unsigned int indexBuffer = 0;
    std::size_t indexedShapes = 0; // shapes the index buffer covers
    GlVertexRing ring;
    unsigned int emptyVertexArray = 0;
    unsigned int fillTopsTexture = 0; // the list's fill tops, four floats a texel
    int fillTopsWidth = 0, fillTopsHeight = 0;
    std::array<int, kShapePrograms> shapesViewport { { -1, -1, -1, -1, -1 } };
    int shapesFillTops = -1, labelViewport = -1, labelBox = -1, labelSampler = -1;
    bool uploadedThisFrame = false;
    std::array<CachedLabel, SpectrumDrawList::kLabelEntries> cache {};
    int labelUploads = 0;
};
} // namespace lumenoid
