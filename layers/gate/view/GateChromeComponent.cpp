/*
 * Draws the controls that lie over the window, a bar along the bottom edge and a preset picker
 * covering everything, and feeds them with input. Timer ticks, mouse positions and keys go to the
 * state object, which answers whether the picture changed or which command to run; perform() hands
 * such commands to the target. Painting takes the two opacities, the hover flags and the active
 * index from that state, so the handlers draw nothing themselves and only ask for a repaint. Mouse
 * handling and the picker's painting use the same layout.
 */
#include "layers/gate/view/GateChromeComponent.h"

#include "layers/gate/logic/GateHexColour.h"
#include "ui/Look.h"

namespace lumenoid
{
namespace
{
constexpr std::uint32_t kWhite = 0xffffffffu, kBlack = 0xff000000u, kAccentGreen = Look::kGreen;
constexpr std::uint32_t kBarGround = 0xff080a0eu, kTileGround = 0xff0e1014u;
constexpr int kDragStripRows = 32; // the window's drag strip lies above the chrome
// At this opacity even text drawn at 0.92 would come out with an alpha of only 2 in 255, so the
// whole part is skipped.
constexpr float kPaintThreshold = 0.01f;

/** A colour with its alpha byte from an opacity: 0 at or below 0, 255 at or above 1, else
    rounded. */
juce::Colour at (std::uint32_t argb, float opacity)
{
    // The colour's own alpha byte is dropped, so callers can pass the opaque constants above: an
    // opacity of 0.62 gives 158.
    const auto alpha = opacity <= 0.0f ? 0 : (opacity >= 1.0f ? 255 : juce::roundToInt (opacity * 255.0f));
    return juce::Colour ((argb & 0x00ffffffu) | ((std::uint32_t) alpha << 24));
}

juce::Font chromeFont (float height, bool bold) { return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain); }

juce::Rectangle<float> box (int x, int y, int w, int h) { return juce::Rectangle<int> (x, y, w, h).toFloat(); }

/** Fitted text on one line (it may be squeezed to fit). */
void fittedChromeText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> r, juce::Justification j)
{
    g.drawFittedText (text, r, j, 1);
}

/** Single-line text ending with an ellipsis when too long. */
void single (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> r, juce::Justification j)
{
    g.drawText (text, r, j, true);
}

juce::Colour accentOf (const GatePresetManifest& m) { return juce::Colour (hexToColour (m.accent)); }

// Built from UTF-8 explicitly, because juce::String takes a plain char literal to be ASCII.
const juce::String kMiddleDot = juce::String::fromUTF8 ("\xc2\xb7");
} // namespace

GateChromeComponent::GateChromeComponent (GateChromeTarget& t, const std::vector<GatePresetManifest>& list)
    : target (t), presets (list), state (t.getIntensity())
{
    // The bar and the picker are translucent, so JUCE has to paint what lies beneath them first.
    setOpaque (false);
    // Without keyboard focus, keyPressed() would not receive the shortcuts.
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (true, true);
    startTimer (kTickMs);
}

GateChromeComponent::~GateChromeComponent()
{
    // Ends the ticks before the state that timerCallback() works on is destroyed.
    stopTimer();
}

void GateChromeComponent::setActiveIndex (int index)
{
    if (state.setActiveIndex (index))
        repaint();
}

//==============================================================================
void GateChromeComponent::timerCallback()
{
    // Repaints only when the tick changed something visible, so a chrome at rest causes no
    // drawing.
    if (state.tick())
        repaint();
}

void GateChromeComponent::perform (const GateChromeCommand& c)
{
    using Kind = GateChromeCommand::Kind;
    // The command runs first and the repaint follows, so the new picture shows its result. A
    // command of kind none can still ask for a repaint.
    switch (c.kind)
    {
        case Kind::setActivePreset: target.setActivePreset (c.preset); break;
        case Kind::toggleFullscreen: target.toggleFullscreen(); break;
        case Kind::requestClose: target.requestClose(); break;
        case Kind::setIntensity: target.setIntensity (c.intensity); break;
        case Kind::none: break;
    }
    // The close may have taken the chrome away; a repaint then goes nowhere.
    if (c.repaint)
        repaint();
}

void GateChromeComponent::mouseMove (const juce::MouseEvent& e)
{
    // Layout and preset count are fetched for each event, so hit areas follow a resized window and
    // match the tiles paintPicker() draws.
    if (state.mouseMove (e.x, e.y, layout(), numPresets()))
        repaint();
}

void GateChromeComponent::mouseExit (const juce::MouseEvent&)
{
    if (state.mouseExit())
        repaint();
}

void GateChromeComponent::mouseDown (const juce::MouseEvent& e)
{
    perform (state.mouseDown (e.x, e.y, layout(), numPresets()));
}

bool GateChromeComponent::hitTest (int, int y)
{
    // JUCE asks this before it delivers mouse events. Rows 0 to 31 are left to the drag strip and
    // row 32 is the first one taken. The opacities play no part, so mouse movement still arrives
    // while the bar and the picker are invisible.
    return y >= kDragStripRows;
}

GateChromeKey GateChromeComponent::keyOf (const juce::KeyPress& key) noexcept
{
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::returnKey)
        return GateChromeKey::returnKey;
    if (code == juce::KeyPress::escapeKey)
        return GateChromeKey::escape;
    if (code == juce::KeyPress::leftKey)
        return GateChromeKey::left;
    if (code == juce::KeyPress::rightKey)
        return GateChromeKey::right;
    // Both letter cases are accepted, so the shortcut does not depend on the case in which the key
    // code arrives.
    if (code == 'F' || code == 'f')
        return GateChromeKey::f;
    if (code == 'G' || code == 'g')
        return GateChromeKey::g;
    // Unknown keys are passed on as well; the state decides whether they count as consumed.
    return GateChromeKey::other;
}

GateChromeModifiers GateChromeComponent::modifiersOf (const juce::ModifierKeys& m) noexcept
{
    GateChromeModifiers mods;
    mods.shift = m.isShiftDown();
    mods.control = m.isCtrlDown();
    mods.option = m.isAltDown();
    // Command is Control on Linux; the Windows key is not a JUCE modifier here.
    mods.command = false;
    return mods;
}

bool GateChromeComponent::keyPressed (const juce::KeyPress& key)
{
    // The target is asked for its window state at the moment of the key press, so no copy of it
    // can go stale here.
    const auto c = state.keyPressed (keyOf (key), modifiersOf (key.getModifiers()), numPresets(), target.isOpen(), target.isFullscreen());
    perform (c);
    // Read from a local copy of the command, so nothing perform() does can alter it. Returning
    // false lets JUCE offer the key to other components.
    return c.consumed;
}

//==============================================================================
void GateChromeComponent::paint (juce::Graphics& g)
{
    // The bar comes first, so that the picker's dark layer covers it while both are visible.
    if (state.getBarAlpha() > kPaintThreshold)
        paintControlBar (g, { 16, getHeight() - 72, getWidth() - 32, 56 });
    if (state.getPickerAlpha() > kPaintThreshold)
        paintPicker (g, getLocalBounds());
}

void GateChromeComponent::paintControlBar (juce::Graphics& g, juce::Rectangle<int>)
{
    using J = juce::Justification;
    // Vertical positions count up from the bottom edge; the left group has fixed x positions and
    // the right group counts back from W. In an 800 high window the bar runs from 728 to 784. Each
    // opacity below is multiplied by a, which makes the bar fade as one piece.
    const int W = getWidth(), H = getHeight();
    const float a = state.getBarAlpha();
    const int n = numPresets();

    g.setColour (at (kBarGround, 0.62f * a));
    g.fillRoundedRectangle (box (16, H - 72, W - 32, 56), 8.0f);
    g.setColour (at (kWhite, 0.06f * a));
    g.drawRoundedRectangle (box (16, H - 72, W - 32, 56), 8.0f, 1.0f);
    // Without presets only the empty bar is drawn; the limit 0 to n - 1 and the subscript further
    // down need at least one entry.
    if (n == 0)
        return;

    const juce::PathStrokeType chevronStroke (1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    for (const int tipX : { 43, 341 })
    {
        // The open ends lie 8 pixels from the tip on the inner side, so the chevron at 43 points
        // left and the one at 341 points right. Both tips sit at H - 44, the middle of the bar.
        const float backX = (float) (tipX == 43 ? 51 : 333);
        juce::Path chevron;
        chevron.startNewSubPath (backX, (float) (H - 49));
        chevron.lineTo ((float) tipX, (float) (H - 44));
        chevron.lineTo (backX, (float) (H - 39));
        g.setColour (at (kWhite, 0.38f * a));
        g.strokePath (chevron, chevronStroke);
    }

    const int activeIndex = state.getActiveIndex();
    // Limits the index to the list: with 3 presets, an index of 5 shows the last one and -1 the
    // first.
    const auto& shown = presets[(std::size_t) juce::jlimit (0, n - 1, activeIndex)];
    // Going through at() gives the dot the same rounding as the rest of the bar, in place of the
    // accent's own alpha.
    g.setColour (accentOf (shown).withAlpha ((juce::uint8) at (kWhite, a).getAlpha()));
    g.fillEllipse (box (76, H - 48, 8, 8));

    g.setFont (chromeFont (15.0f, true));
    g.setColour (at (kWhite, 0.92f * a));
    fittedChromeText (g, juce::String::fromUTF8 (shown.name.c_str()).toUpperCase(), { 94, H - 60, 200, 18 }, J::centredLeft);

    g.setFont (chromeFont (9.0f, false));
    g.setColour (at (kWhite, 0.38f * a));
    fittedChromeText (g, juce::String::fromUTF8 (shown.author.c_str()).toUpperCase() + "  " + kMiddleDot + "  " + juce::String::formatted ("%02d / %02d", activeIndex + 1, n),
                      { 94, H - 42, 300, 14 }, J::centredLeft);

    g.setColour (at (kWhite, 0.38f * a));
    g.drawRoundedRectangle (box (374, H - 57, 96, 26), 3.0f, 1.0f);
    g.setFont (chromeFont (9.0f, true));
    g.setColour (at (kWhite, 0.92f * a));
    fittedChromeText (g, "BROWSE", { 374, H - 57, 96, 26 }, J::centred);

    g.setColour (at (kWhite, 0.38f * a));
    single (g, "INTENSITY", { W - 446, H - 60, 180, 12 }, J::centredLeft);

    const float raw = state.getIntensity();
    // NaN has to be caught separately, because it passes through jlimit's comparisons and cannot
    // be rounded to an integer. An intensity of 0.25 gives a fill of 45 pixels and the text 25.
    const float v = std::isnan (raw) ? 0.0f : juce::jlimit (0.0f, 1.0f, raw);
    const int fill = juce::roundToInt (180.0f * v), percent = juce::roundToInt (100.0f * v);
    g.setColour (at (kWhite, 0.1f * a));
    g.fillRoundedRectangle (box (W - 446, H - 40, 180, 4), 2.0f);
    g.setColour (at (kAccentGreen, a));
    // At zero the filled part is left out, while the knob below still marks the start of the
    // track.
    if (v > 0.0f)
        g.fillRoundedRectangle (box (W - 446, H - 40, fill, 4), 2.0f);
    // The knob is 10 wide and starts 5 left of the fill's end, so its centre lies exactly on that
    // end, at W - 446 for 0 and W - 266 for 1.
    g.fillEllipse (box (W - 451 + fill, H - 43, 10, 10));
    g.setFont (chromeFont (10.0f, false));
    g.setColour (at (kWhite, 0.92f * a));
    fittedChromeText (g, juce::String::formatted ("%3d", percent), { W - 258, H - 54, 40, 20 }, J::centredLeft);

    // isFullscreen() is asked only of an open window, so a closed one never shows the button as
    // lit.
    const bool fullscreen = target.isOpen() && target.isFullscreen();
    const bool hovered = state.isFullscreenHovered();
    if (fullscreen || hovered)
    {
        // Fullscreen takes precedence over hovering: the stronger tint stays when the mouse is
        // over the lit button.
        g.setColour (at (kAccentGreen, (fullscreen ? 0.1f : 0.06f) * a));
        g.fillRoundedRectangle (box (W - 209, H - 57, 76, 26), 3.0f);
    }
    g.setColour (at (kWhite, 0.38f * a));
    g.drawRoundedRectangle (box (W - 209, H - 57, 76, 26), 3.0f, 1.0f);

    const float x = (float) (W - 201), y = (float) (H - 51);
    juce::Path icon;
    // Four corner brackets around a 14 pixel square, clockwise from the top left. Each row holds
    // the three points of one bracket, with legs 4 pixels long.
    const float legs[4][6] = { { x, y + 4, x, y, x + 4, y },
                               { x + 10, y, x + 14, y, x + 14, y + 4 },
                               { x + 14, y + 10, x + 14, y + 14, x + 10, y + 14 },
                               { x + 4, y + 14, x, y + 14, x, y + 10 } };
    for (const auto& l : legs)
    {
        icon.startNewSubPath (l[0], l[1]);
        icon.lineTo (l[2], l[3]);
        icon.lineTo (l[4], l[5]);
    }
    g.setColour ((fullscreen || hovered) ? at (kAccentGreen, a) : at (kWhite, 0.62f * a));
    g.strokePath (icon, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    g.setFont (chromeFont (9.0f, true));
    // Hovering only brightens the text, whereas the icon above already turns green; green text is
    // kept for fullscreen.
    g.setColour (fullscreen ? at (kAccentGreen, a) : at (kWhite, (hovered ? 0.92f : 0.38f) * a));
    fittedChromeText (g, "FS " + kMiddleDot + juce::String::fromUTF8 (" \xe2\x8c\xa5") + "F", { W - 181, H - 57, 40, 26 }, J::centredLeft);

    g.setColour (at (kWhite, 0.38f * a));
    g.drawRoundedRectangle (box (W - 126, H - 57, 92, 26), 3.0f, 1.0f);
    g.setColour (at (kWhite, 0.92f * a));
    fittedChromeText (g, "CLOSE  " + kMiddleDot + "  ESC", { W - 126, H - 57, 92, 26 }, J::centred);
}

//==============================================================================
void GateChromeComponent::paintPickerChipsRow (juce::Graphics& g, float p)
{
    struct Chip
    {
        const char* label;
        const char* badge;
        bool dimmed;
        bool selected;
    };
    // clang-format off
    static const Chip chips[] = {
        { "ALL",         "3",  false, true  },
        { "SHIPS IN V1", "3",  false, false },
        { "ENERGY",      "1",  true,  false },
        { "AMBIENT",     "1",  true,  false },
        { "CINEMATIC",   "1",  true,  false },
        { "MARKETPLACE", "V2", true,  false },
    };
    // clang-format on
    using J = juce::Justification;
    const auto labelFont = chromeFont (10.0f, true);
    g.setFont (labelFont);
    // The panel's left edge at 64 plus an inner margin of 28, in line with the headings.
    int x = 92;
    for (const auto& chip : chips)
    {
        // Rounded up, so the text box is not narrower than the text and no ellipsis appears.
        const int lw = (int) std::ceil (labelFont.getStringWidthFloat (chip.label));
        const bool hasBadge = chip.badge[0] != 0;
        const int bw = hasBadge ? (int) std::ceil (labelFont.getStringWidthFloat (chip.badge)) + 10 : 0;
        // 12 pixels on either side of the label, plus a gap of 7 and the badge if there is one. A
        // label of 30 with a badge of 17 makes 78: the badge starts at 49, ends at 66 and leaves
        // 12 free.
        const int cw = lw + 24 + (bw > 0 ? bw + 7 : 0);
        const auto chipBox = box (x, 148, cw, 26);
        if (chip.selected)
        {
            g.setColour (at (kAccentGreen, 0.12f * p));
            g.fillRoundedRectangle (chipBox, 3.0f);
            g.setColour (at (kAccentGreen, p));
        }
        else
        {
            g.setColour (at (kWhite, 0.1f * p));
        }
        g.drawRoundedRectangle (chipBox, 3.0f, 1.0f);

        g.setColour (chip.selected ? at (kAccentGreen, p) : at (kWhite, (chip.dimmed ? 0.28f : 0.38f) * p));
        single (g, chip.label, { x + 12, 148, lw + 2, 26 }, J::centredLeft);

        if (bw > 0)
        {
            g.setColour (at (chip.selected ? kAccentGreen : kWhite, (chip.selected ? 0.2f : 0.06f) * p));
            g.fillRoundedRectangle (box (x + lw + 19, 154, bw, 14), 2.0f);
            g.setFont (chromeFont (9.0f, true));
            g.setColour (chip.selected ? at (kAccentGreen, p) : at (kWhite, 0.28f * p));
            single (g, chip.badge, { x + lw + 19, 154, bw, 14 }, J::centred);
            // The label font is set only once before the loop, so the badge has to put it back for
            // the next chip.
            g.setFont (labelFont);
        }
        x += cw + 8;
    }
}

void GateChromeComponent::paintPicker (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    using J = juce::Justification;
    // The panel starts at 64, 64, so its right edge is PW + 64 and its bottom edge PH + 64; the
    // offsets below follow from that. Every opacity is multiplied by p, so the picker fades as a
    // whole.
    const auto l = layout();
    const int PW = l.panelWidth, PH = l.panelHeight;
    const float p = state.getPickerAlpha();
    const int n = numPresets();

    g.setColour (at (kBlack, 0.62f * p));
    g.fillRect (bounds);
    g.setColour (at (kBarGround, 0.78f * p));
    g.fillRoundedRectangle (box (64, 64, PW, PH), 10.0f);
    g.setColour (at (kWhite, 0.06f * p));
    g.drawRoundedRectangle (box (64, 64, PW, PH), 10.0f, 1.0f);

    g.setFont (chromeFont (10.0f, true));
    g.setColour (at (kWhite, 0.38f * p));
    single (g, "THE GATE  " + kMiddleDot + "  PRESET LIBRARY", { 92, 86, PW - 56, 14 }, J::centredLeft);
    g.setFont (chromeFont (22.0f, true));
    g.setColour (at (kWhite, 0.92f * p));
    single (g, "Choose your portal", { 92, 102, PW - 56, 28 }, J::centredLeft);

    g.setColour (at (kWhite, 0.04f * p));
    // The search box ends at PW + 36, which leaves the same margin of 28 at the right as the
    // headings have at the left.
    g.fillRoundedRectangle (box (PW - 184, 86, 220, 28), 4.0f);
    g.setColour (at (kWhite, 0.06f * p));
    g.drawRoundedRectangle (box (PW - 184, 86, 220, 28), 4.0f, 1.0f);
    juce::Path magnifier;
    magnifier.addEllipse ((float) PW - 177.5f, 95.0f, 8.0f, 8.0f);
    magnifier.startNewSubPath ((float) PW - 170.5f, 102.5f);
    magnifier.lineTo ((float) PW - 167.5f, 105.5f);
    g.setColour (at (kWhite, 0.38f * p));
    g.strokePath (magnifier, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    g.setFont (chromeFont (10.0f, true));
    single (g, "SEARCH PRESETS  " + kMiddleDot + "  V2", { PW - 156, 86, 184, 28 }, J::centredLeft);
    g.setColour (at (kWhite, 0.06f * p));
    g.drawLine (64.0f, 136.0f, (float) (PW + 64), 136.0f, 1.0f);

    paintPickerChipsRow (g, p);
    g.setColour (at (kWhite, 0.06f * p));
    g.drawLine (64.0f, 186.0f, (float) (PW + 64), 186.0f, 1.0f);

    const int tileW = l.tileWidth, tileH = l.tileHeight;
    // Width of the name and author lines: they start 30 pixels into the tile and stop 14 before
    // its right edge, so a tile of 240 gives 196.
    const int nw = std::max (tileW, 28) - 44;
    for (int k = 0; k < n; ++k)
    {
        const auto t = l.tile (k);
        const auto& preset = presets[(std::size_t) k];
        const bool active = k == state.getActiveIndex();
        const auto accent = accentOf (preset).getARGB();
        // A tile is tileH of picture area with a caption of 56 pixels below it; the frame encloses
        // both.
        g.setColour (at (kTileGround, 0.85f * p));
        g.fillRoundedRectangle (box (t.x, t.y, tileW, tileH + 56), 8.0f);
        // The active preset keeps its strong, 2 pixel wide edge even under the mouse; hovering
        // changes only the others.
        const float edge = active ? 0.95f : (k == state.getHoveredTile() ? 0.55f : 0.05f);
        g.setColour (at (kAccentGreen, edge * p));
        g.drawRoundedRectangle (box (t.x, t.y, tileW, tileH + 56), 8.0f, active ? 2.0f : 1.0f);
        g.setColour (at (accent, 0.18f * p));
        g.fillRect (t.x, t.y, tileW, tileH);
        g.setColour (at (accent, p));
        g.fillEllipse (box (t.x + 14, t.y + tileH + 17, 8, 8));
        g.setFont (chromeFont (15.0f, true));
        g.setColour (at (kWhite, 0.92f * p));
        single (g, juce::String::fromUTF8 (preset.name.c_str()).toUpperCase(), { t.x + 30, t.y + tileH + 10, nw, 22 }, J::centredLeft);
        g.setFont (chromeFont (9.0f, false));
        g.setColour (at (kWhite, 0.38f * p));
        single (g, juce::String::fromUTF8 (preset.author.c_str()).toUpperCase(), { t.x + 30, t.y + tileH + 32, nw, 14 }, J::centredLeft);
        if (active)
        {
            // Ends 14 pixels before the tile's right edge, the same margin as the dot has at the
            // left.
            const juce::Rectangle<int> badge (t.x + std::max (tileW, 28) - 74, t.y + tileH + 18, 60, 16);
            g.setColour (at (kAccentGreen, 0.2f * p));
            g.fillRoundedRectangle (badge.toFloat(), 3.0f);
            g.setFont (chromeFont (8.0f, true));
            g.setColour (at (kAccentGreen, p));
            fittedChromeText (g, "ACTIVE", badge, J::centred);
        }
    }

    // The marketplace tile, one place after the last preset.
    const auto m = l.tile (n);
    // Horizontal centre shared by the disc, the ring and the plus sign. With an empty preset list
    // the loop above draws nothing and this tile takes place 0.
    const int cx = m.x + tileW / 2;
    const bool hoverMarket = state.isMarketplaceHovered();
    const auto tileBox = box (m.x, m.y, tileW, tileH + 56);
    g.setColour (at (kTileGround, 0.55f * p));
    g.fillRoundedRectangle (tileBox, 8.0f);
    juce::Path outline, dashed;
    outline.addRoundedRectangle (tileBox, 8.0f);
    const float dashes[] = { 4.0f, 4.0f };
    // Turns the outline into closed shapes, 4 pixels drawn and 4 left out, which is why the result
    // is filled below instead of stroked.
    juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createDashedStroke (dashed, outline, dashes, 2);
    g.setColour (hoverMarket ? at (kAccentGreen, 0.85f * p) : at (kWhite, 0.18f * p));
    g.fillPath (dashed);
    if (hoverMarket)
    {
        g.setColour (at (kAccentGreen, 0.18f * p));
        // 2 pixels smaller all round than the ring drawn next, with the same centre at m.y + 56.
        g.fillEllipse (box (cx - 22, m.y + 34, 44, 44));
    }
    const auto markColour = hoverMarket ? at (kAccentGreen, p) : at (kWhite, 0.38f * p);
    g.setColour (markColour);
    g.drawEllipse (box (cx - 24, m.y + 32, 48, 48), 1.5f);
    // Both bars share one path and one stroke, so the translucent colour is not laid down twice
    // where they cross.
    juce::Path plus;
    plus.startNewSubPath ((float) cx, (float) (m.y + 49));
    plus.lineTo ((float) cx, (float) (m.y + 63));
    plus.startNewSubPath ((float) (cx - 7), (float) (m.y + 56));
    plus.lineTo ((float) (cx + 7), (float) (m.y + 56));
    g.strokePath (plus, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setFont (chromeFont (13.0f, true));
    g.setColour (at (kWhite, 0.92f * p));
    single (g, "MORE PRESETS", { m.x, m.y + 94, tileW, 16 }, J::centred);
    g.setFont (chromeFont (10.0f, true));
    g.setColour (at (kWhite, 0.38f * p));
    single (g, "MARKETPLACE  " + kMiddleDot + "  V2  " + kMiddleDot + "  COMING", { m.x, m.y + 112, tileW, 14 }, J::centred);
    // The text grows with the tile up to 240 pixels and is then centred: a tile of 300 gives 240
    // with 30 free at each side, one of 200 gives 172 with 14.
    const int dw = std::min (tileW, 268) - 28;
    g.setFont (chromeFont (11.0f, false));
    g.setColour (at (kWhite, 0.42f * p));
    g.drawFittedText ("Community presets, custom builds, and signature packs. Coming after v1.",
                      { m.x + (tileW - dw) / 2, m.y + 130, dw, 36 }, J::centredTop, 2);

    g.setColour (at (kWhite, 0.06f * p));
    // The footer takes the last 40 pixels of the panel, which ends at PH + 64.
    g.drawLine (64.0f, (float) (PH + 24), (float) (PW + 64), (float) (PH + 24), 1.0f);
    g.setFont (chromeFont (9.0f, true));
    g.setColour (at (kWhite, 0.38f * p));
    single (g, juce::String::fromUTF8 ("\xe2\x86\x91\xe2\x86\x93 NAVIGATE   \xc2\xb7   \xe2\x86\xb5 ACTIVATE   \xc2\xb7   ESC CLOSE"),
            { 92, PH + 24, PW / 2, 40 }, J::centredLeft);
    g.setColour (at (kWhite, 0.28f * p));
    // Fills the right half of the footer and ends 28 pixels before the panel's edge: a panel width
    // of 1000 gives x 564, width 472 and a right end at 1036.
    single (g, juce::String::formatted ("%d PRESETS", n) + "  " + kMiddleDot + "  1 MARKETPLACE SLOT",
            { PW / 2 + 64, PH + 24, PW / 2 - 28, 40 }, J::centredRight);
}
} // namespace lumenoid
