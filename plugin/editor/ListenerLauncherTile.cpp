/*
 * Draws a launcher button from two flags, lit and notRunning, plus the pointer state that
 * juce::Button hands to paintButton(). The setters only store a flag and ask for a repaint.
 * paintButton() fills the background and picks the border in one chain of cases, then splits the
 * content area into icon and label. paintIcon() strokes the shape of the tile's kind in the colour
 * already set on the graphics context, so the colour must be set before it is called.
 */
#include "plugin/editor/ListenerLauncherTile.h"

#include "plugin/editor/DidizaWidgets.h"
#include "ui/Look.h"

namespace lumenoid
{
namespace
{
constexpr float kContentInset = 6.0f;
constexpr float kIconInset = 2.0f;
constexpr float kIconShare = 0.55f; // of the content height; the label takes the rest
constexpr float kTileCorner = 7.0f;
constexpr float kInnerCorner = 6.0f;
constexpr float kLabelHeight = 10.0f;
constexpr float kLabelKerning = 0.12f;

const juce::Colour kIdleFill (0x66080c0c);
const juce::Colour kIdleBorder (0x1fffffff);
const juce::Colour kIdleInk (Look::withAlpha (Look::kMist, 0x8c));
const juce::Colour kActiveLabel (Look::withAlpha (Look::kMist, 0xeb));
} // namespace

juce::String ListenerLauncherTile::labelFor (Kind kind)
{
    switch (kind)
    {
        case Kind::Aggregator: return "AGG";
        case Kind::Spectrum: return "SPEC";
        case Kind::Vectorscope: return "VECT";
        case Kind::Cube: return "CUBE";
    }
    // Reached only by a value outside the four enumerators. The switch has no default, so a
    // compiler can warn when a new kind lacks a label.
    return {};
}

ListenerLauncherTile::ListenerLauncherTile (Kind k, juce::Colour a)
    : juce::Button (labelFor (k)), kind (k), accent (a)
{
    setButtonText (labelFor (k));
    setEnabled (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ListenerLauncherTile::setLit (bool shouldBeLit)
{
    lit = shouldBeLit;
    repaint();
}

void ListenerLauncherTile::setNotRunning (bool windowCannotDraw)
{
    // The editor calls this on every timer tick, so an unchanged state must not cause a repaint.
    if (notRunning == windowCannotDraw)
        return;
    notRunning = windowCannotDraw;
    repaint();
}

void ListenerLauncherTile::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto bounds = juce::Rectangle<float> (0.0f, 0.0f, w, h);
    // The uint8 parameter selects the juce::Colour overload that takes alpha as 0 to 255; a float
    // would be read as 0 to 1.
    const auto withAlpha = [this] (juce::uint8 a) { return accent.withAlpha (a); };

    // A disabled tile ignores the pointer and paints as idle.
    const bool showHighlight = ! lit && highlighted && isEnabled();

    juce::Colour border;
    // Tested before lit, so the red border wins even while the lit flag is set.
    if (notRunning)
    {
        g.setColour (kIdleFill);
        g.fillRoundedRectangle (bounds, kTileCorner);
        border = juce::Colour (Look::kRed).withAlpha ((juce::uint8) 0x87);
    }
    else if (lit)
    {
        // Both gradient points share the same x, so the blend runs straight down, from a faint
        // accent at the top edge to the idle fill at the bottom.
        g.setGradientFill (juce::ColourGradient (withAlpha (0x1f), w / 2.0f, 0.0f, kIdleFill, w / 2.0f, h, false));
        g.fillRoundedRectangle (bounds, kTileCorner);
        g.setColour (withAlpha (0x21));
        g.fillRoundedRectangle ({ 2.0f, 2.0f, std::max (w - 4.0f, 0.0f), std::max (h - 4.0f, 0.0f) }, kInnerCorner);
        border = withAlpha (0x87);
    }
    else if (showHighlight)
    {
        g.setColour (withAlpha (0x0f));
        g.fillRoundedRectangle (bounds, kTileCorner);
        border = withAlpha (0x87);
    }
    else
    {
        g.setColour (kIdleFill);
        g.fillRoundedRectangle (bounds, kTileCorner);
        border = kIdleBorder;
    }
    g.setColour (border);
    // The stroke is centred on its path; the half-pixel inset keeps its full width inside the
    // tile.
    g.drawRoundedRectangle ({ 0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f) }, kTileCorner, 1.0f);

    // In a 92 x 64 tile the content is 80 x 52. The icon share is 0.55 * 52 = 28.6 high, which
    // leaves an icon of 76 x 24.6 after its own inset, and the label starts at y 34.6 with 23.4 of
    // height.
    const float contentW = std::max (w - 2.0f * kContentInset, 0.0f);
    const float contentH = std::max (h - 2.0f * kContentInset, 0.0f);
    const auto iconArea = juce::Rectangle<float> (kContentInset + kIconInset, kContentInset + kIconInset,
                                                  std::max (contentW - 2.0f * kIconInset, 0.0f),
                                                  std::max (kIconShare * contentH - 2.0f * kIconInset, 0.0f));
    const auto labelArea = juce::Rectangle<float> (kContentInset, kContentInset + kIconShare * contentH,
                                                   contentW, (1.0f - kIconShare) * contentH);

    const bool active = lit || showHighlight;
    g.setColour (active ? accent : kIdleInk);
    paintIcon (g, iconArea);

    // notRunning overrides only the label here; the icon colour above follows lit and the
    // highlight alone.
    g.setColour (notRunning ? juce::Colour (Look::kRed) : active ? kActiveLabel
                                                                 : kIdleInk);
    g.setFont (DidizaWidgets::monoFont (kLabelHeight, juce::Font::plain, kLabelKerning));
    g.drawText (getButtonText(), labelArea, juce::Justification::centred, false);
}

void ListenerLauncherTile::paintIcon (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const float iw = area.getWidth();
    const float ih = area.getHeight();
    // Maps fractions of the icon area to pixels, so the shapes below stretch with the tile while
    // their stroke widths stay fixed.
    const auto at = [&] (float fx, float fy) { return juce::Point<float> (area.getX() + fx * iw, area.getY() + fy * ih); };

    switch (kind)
    {
        case Kind::Aggregator:
        {
            juce::Path wave;
            wave.startNewSubPath (at (0.05f, 0.5f));
            // The first point is the control point and the second the end of the segment, so the
            // curve passes through 0.22, 0.78 and 0.28 of the height but only bends towards the
            // 0.5 points.
            wave.quadraticTo (at (0.2f, 0.5f), at (0.28f, 0.22f));
            wave.quadraticTo (at (0.42f, 0.5f), at (0.52f, 0.78f));
            wave.quadraticTo (at (0.66f, 0.5f), at (0.78f, 0.28f));
            wave.quadraticTo (at (0.9f, 0.5f), at (0.95f, 0.5f));
            g.strokePath (wave, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            break;
        }
        case Kind::Spectrum:
        {
            const float heights[] = { 0.36f, 0.68f, 0.88f, 0.52f, 0.28f };
            for (int k = 0; k < 5; ++k)
            {
                // The bars stand at 0.08, 0.30, 0.52, 0.74 and 0.96 of the width on a common foot
                // at 0.88 of the height. The tallest is 0.88 high and so just reaches the top of
                // the area; a larger value would leave it.
                const auto bottom = at (0.08f + 0.22f * (float) k, 0.88f);
                g.drawLine (bottom.x, bottom.y, bottom.x, bottom.y - heights[k] * ih, 1.8f);
            }
            break;
        }
        case Kind::Vectorscope:
        {
            // The offset of 0.14 on both sides of 0.72 centres the ellipse, which is a circle only
            // in a square area.
            const auto origin = at (0.14f, 0.14f);
            g.drawEllipse (origin.x, origin.y, 0.72f * iw, 0.72f * ih, 1.4f);
            juce::Path loop;
            loop.startNewSubPath (at (0.22f, 0.72f));
            loop.quadraticTo (at (0.5f, 0.18f), at (0.78f, 0.32f));
            loop.quadraticTo (at (0.58f, 0.82f), at (0.22f, 0.72f));
            loop.closeSubPath();
            g.strokePath (loop, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
            break;
        }
        case Kind::Cube:
        {
            const float cx = 0.5f, dx = 0.34f, top = 0.12f, mid = 0.5f, bottom = 0.88f;
            // These are the heights of the side corners: 0.12 + 0.55 * 0.38 = 0.329 for the upper
            // pair and 0.88 - 0.45 * 0.38 = 0.709 for the lower pair.
            const float side = top + 0.55f * (mid - top);
            const float low = bottom - 0.45f * (bottom - mid);
            juce::Path cube;
            cube.startNewSubPath (at (cx, top));
            cube.lineTo (at (cx + dx, side));
            cube.lineTo (at (cx, mid));
            cube.lineTo (at (cx - dx, side));
            cube.closeSubPath();
            // Only the top face is a closed outline. The left and right faces are open paths that
            // leave out the edges they share with it, so those are not stroked twice.
            cube.startNewSubPath (at (cx - dx, side));
            cube.lineTo (at (cx - dx, low));
            cube.lineTo (at (cx, bottom));
            cube.lineTo (at (cx, mid));
            cube.startNewSubPath (at (cx + dx, side));
            cube.lineTo (at (cx + dx, low));
            cube.lineTo (at (cx, bottom));
            g.strokePath (cube, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            break;
        }
    }
}
} // namespace lumenoid
