/*
 * Turns the layer mix into a fading dot picture and a correlation bar, on data passed between two
 * components. Each tick mixes the tracks, feeds the engine, and fades and extends the trail image;
 * painting later composes that image between cached guides and fresh labels. The plot owns only
 * the guide cache and reads the palette and trail through its panel, while the engine's trail side
 * decides how large the image is. Control also runs the other way: painting the plot tells the
 * engine which side the current size needs.
 */
#include "layers/vectorscope/view/VectorscopePanelComponent.h"

#include "layers/vectorscope/logic/VectPanelLayout.h"
#include "ui/LookFonts.h"

namespace lumenoid
{
namespace
{
juce::Rectangle<float> toVectorscopeRect (const PanelRect& r) { return { r.x, r.y, r.width, r.height }; }

// The array position is the palette index, so the index a swatch reports can go to pickPalette
// unchanged.
std::array<std::uint32_t, PaletteSwatchRow::kNumSwatches> vectSwatchColours()
{
    std::array<std::uint32_t, PaletteSwatchRow::kNumSwatches> colours {};
    for (int i = 0; i < PaletteSwatchRow::kNumSwatches; ++i)
        colours[(size_t) i] = VectPaletteCatalog::at (i).swatch;
    return colours;
}

const juce::String& minusSideText()
{
    // Built on the first call and reused, so painting the label creates no new string. The
    // explicit UTF-8 pointer is needed because a plain char literal is expected to be ASCII.
    static const juce::String text (juce::CharPointer_UTF8 ("\xe2\x88\x92S")); // U+2212 minus
    return text;
}
} // namespace

//==============================================================================
VectPlotComponent::VectPlotComponent (VectorscopePanelComponent& owner) : panel (owner)
{
    setOpaque (true);
}

// Records the size and the three colours it draws with; paint compares exactly these to decide
// whether the guides are stale. A further palette colour used here would need its own field and
// comparison.
void VectPlotComponent::rebuildCache (int w, int h)
{
    const auto& palette = panel.getEngine().getPalette();
    const auto geo = VectPlotGeometry::forPlot (w, h);
    cacheWidth = w;
    cacheHeight = h;
    cacheBackground = palette.background;
    cacheGrid = palette.grid;
    cacheAxis = palette.axis;

    // The image is created without clearing and has no alpha, so the background fill below must
    // cover it before any line is drawn.
    guides = juce::Image (juce::Image::RGB, std::max (w, 1), std::max (h, 1), false);
    {
        juce::Graphics g (guides);
        g.fillAll (juce::Colour (palette.background));
        const float R = geo.radius, cx = geo.cx, cy = geo.cy;
        const juce::Colour grid (palette.grid), axis (palette.axis);

        g.setColour (grid);
        for (const float r : { 0.33f * R, 0.66f * R, R })
            g.drawEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r, 1.0f);
        const juce::PathStrokeType stroke (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
        for (const float r : { R, 0.5f * R })
        {
            juce::Path diamond;
            diamond.startNewSubPath (cx, cy - r);
            diamond.lineTo (cx + r, cy);
            diamond.lineTo (cx, cy + r);
            diamond.lineTo (cx - r, cy);
            diamond.closeSubPath();
            g.strokePath (diamond, stroke);
        }
        g.setColour (axis);
        g.drawLine (cx, cy - 1.08f * R, cx, cy + 1.08f * R, 1.0f);
        g.drawLine (cx - 1.08f * R, cy, cx + 1.08f * R, cy, 1.0f);
        g.setColour (grid);
        // The diagonals end 0.75 R away on both axes, about 1.06 R from the centre: with R = 100
        // they reach 106, just past the outer circle and just short of the axes' 108.
        g.drawLine (cx - 0.75f * R, cy - 0.75f * R, cx + 0.75f * R, cy + 0.75f * R, 1.0f);
        g.drawLine (cx + 0.75f * R, cy - 0.75f * R, cx - 0.75f * R, cy + 0.75f * R, 1.0f);
    }
}

void VectPlotComponent::paintLabels (juce::Graphics& g, const VectPlotGeometry& geo) const
{
    // Drawn over the trail on every paint: a few glyphs from JUCE's cache cost less than
    // blending a whole label layer.
    const auto& palette = panel.getEngine().getPalette();
    g.setFont (LookFonts::monoFont (geo.labelFontHeight, juce::Font::bold));
    g.setColour (juce::Colour (palette.axis));
    g.drawText ("M", toVectorscopeRect (geo.mid), juce::Justification::centred, true);
    g.drawText ("+S", toVectorscopeRect (geo.plusSide), juce::Justification::centredRight, true);
    g.drawText (minusSideText(), toVectorscopeRect (geo.minusSide), juce::Justification::centredLeft, true);
    g.setColour (juce::Colour (palette.grid));
    g.drawText ("L", toVectorscopeRect (geo.left), juce::Justification::centred, true);
    g.drawText ("R", toVectorscopeRect (geo.right), juce::Justification::centredLeft, true);
}

void VectPlotComponent::paint (juce::Graphics& g)
{
    // Counted before the early return, so a paint too small to draw the plot still counts.
    ++paints;
    const int w = getWidth(), h = getHeight();
    const auto& palette = panel.getEngine().getPalette();
    const auto geo = VectPlotGeometry::forPlot (w, h);
    if (! geo.isDrawn())
    {
        g.fillAll (juce::Colour (palette.background));
        return;
    }

    // Must come before the trail is fetched below, because a changed side replaces the image with
    // an empty one.
    panel.ensureTrailSide (geo.side);
    // Comparing colours instead of a palette index means a palette pick needs no call into this
    // component: the repaint it triggers finds the difference here.
    if (w != cacheWidth || h != cacheHeight || palette.background != cacheBackground || palette.grid != cacheGrid
        || palette.axis != cacheAxis)
        rebuildCache (w, h);

    g.drawImageAt (guides, 0, 0);
    if (const auto& trail = panel.getTrail(); trail.isValid())
        g.drawImageAt (trail, (int) geo.trailX, (int) geo.trailY);
    paintLabels (g, geo);
}

//==============================================================================
VectorscopePanelComponent::VectorscopePanelComponent (SecondsClock clock) : engine (std::move (clock))
{
    setOpaque (true);
    plot = std::make_unique<VectPlotComponent> (*this);
    addAndMakeVisible (*plot);
    swatches = std::make_unique<PaletteSwatchRow> (vectSwatchColours());
    // Capturing this is sound because the panel owns the swatch row, so the callback cannot
    // outlive it.
    swatches->onPick = [this] (int i) { pickPalette (i); };
    addAndMakeVisible (*swatches);
}

VectorscopePanelComponent::~VectorscopePanelComponent() = default;

void VectorscopePanelComponent::pickPalette (int index)
{
    // Out-of-range picks go to the nearest end: with five palettes, -1 becomes 0 and 7 becomes 4.
    // The limited value is what the engine and the swatch row both receive.
    paletteIndex = juce::jlimit (0, VectPaletteCatalog::kNumPalettes - 1, index);
    if (engine.setPalette (paletteIndex))
        trail = {};
    swatches->setSelected (paletteIndex);
    repaint();
}

void VectorscopePanelComponent::ensureTrailSide (int side)
{
    engine.ensureTrailSide (side);
    syncTrail();
}

// Keeps the existing pixels while the side is unchanged, so it can be called on every tick and
// paint. Checking the width alone is enough because the image is always square. A new image starts
// cleared, since leftover alpha would show as false dots.
void VectorscopePanelComponent::syncTrail()
{
    const int side = engine.getTrailSide();
    if (side <= 0)
        trail = {};
    else if (! trail.isValid() || trail.getWidth() != side)
        trail = juce::Image (juce::Image::ARGB, side, side, true);
}

void VectorscopePanelComponent::fadeTrail()
{
    // Toward transparent, so the background and the guides under the trail show through.
    trail.multiplyAllAlphas (VectorscopeGoniometerEngine::trailAlphaMultiplier());
}

// The fade comes before the new dots, so they land at full strength and lose alpha only from the
// next tick on. With no tracks or no dots, an existing trail still fades, letting the picture die
// away instead of freezing.
int VectorscopePanelComponent::tick (const HubReader& reader)
{
    const int taken = mix.mixForVectorscope (reader);
    engine.tick (mix.mixed, taken);
    if (taken > 0 && engine.getDotCount() > 0)
    {
        // Palette picks drop the image, so it may be invalid here; it has to exist before a
        // graphics context is opened on it.
        syncTrail();
        fadeTrail();
        juce::Graphics g (trail);
        const auto* dots = engine.getDots();
        for (int i = 0; i < engine.getDotCount(); ++i)
        {
            g.setColour (juce::Colour (dots[i].colour));
            g.fillEllipse (dots[i].x, dots[i].y, dots[i].diameter, dots[i].diameter);
        }
    }
    else if (trail.isValid() && engine.getTrailSide() > 0)
    {
        fadeTrail();
    }
    ++ticks;
    // Repaints the whole panel, not just the plot, because the correlation readout is drawn by the
    // panel itself.
    repaint();
    return taken;
}

void VectorscopePanelComponent::resized()
{
    const auto l = VectPanelLayout::forPanel (getWidth(), getHeight());
    swatches->setBounds (toVectorscopeRect (l.swatchRow).toNearestInt());
    plot->setBounds (toVectorscopeRect (l.plot).toNearestInt());
    // The readout has no component of its own, so its area is kept for paint. The trail is not
    // resized here; it follows at the plot's next paint.
    readoutArea = toVectorscopeRect (l.readout).toNearestInt();
}

void VectorscopePanelComponent::paint (juce::Graphics& g)
{
    paintLayerPanelHeader (g, getWidth(), getHeight(), juce::CharPointer_UTF8 ("LUMENOID \xc2\xb7 VECT"), 0x8cdfe8e2);

    // Starts from the rounded integer area, so the readout is laid out on whole pixels.
    const PanelRect box { (float) readoutArea.getX(), (float) readoutArea.getY(), (float) readoutArea.getWidth(),
                          (float) readoutArea.getHeight() };
    const auto r = VectReadout::forCorrelation (engine.getCorrelation(), engine.getPalette(), box);
    if (! r.drawn)
        return;
    const juce::Colour colour (r.colour);

    g.setFont (LookFonts::monoFont (12.0f));
    g.setColour (juce::Colour (VectReadout::kLabelColour));
    g.drawText ("CORRELATION", toVectorscopeRect (r.header), juce::Justification::centredLeft, false);
    g.setColour (colour);
    g.drawText (r.value, toVectorscopeRect (r.header), juce::Justification::centredRight, false);

    g.setColour (juce::Colour (VectReadout::kTrackColour));
    g.fillRoundedRectangle (toVectorscopeRect (r.track), 4.0f);
    g.setColour (juce::Colour (VectReadout::kMarkColour));
    for (const auto& mark : { r.centreMark, r.leftMark, r.rightMark })
        if (mark.width > 0 && mark.height > 0)
            g.fillRect (toVectorscopeRect (mark));
    if (r.fill.width > 0 && r.fill.height > 0)
    {
        g.setColour (colour);
        g.fillRoundedRectangle (toVectorscopeRect (r.fill), 4.0f);
    }

    g.setFont (LookFonts::monoFont (9.0f));
    g.setColour (juce::Colour (VectReadout::kScaleColour));
    // The three scale labels share one rectangle, and justification alone puts them at its left
    // end, centre and right end.
    g.drawText ("-1", toVectorscopeRect (r.scale), juce::Justification::centredLeft, false);
    g.drawText ("0", toVectorscopeRect (r.scale), juce::Justification::centred, false);
    g.drawText ("+1", toVectorscopeRect (r.scale), juce::Justification::centredRight, false);
    g.setColour (colour);
    g.drawText (r.badge, toVectorscopeRect (r.badgeBox), juce::Justification::centredLeft, true);
}
} // namespace lumenoid
