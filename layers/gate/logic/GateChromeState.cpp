/*
 * Holds the on-screen controls as plain state: where things are, what is hovered, how far the bar
 * and the picker have faded, and what a press or key means. Input handlers change this state and,
 * for presses and keys, return a command for the caller to carry out. tick moves the fades and
 * tells whether a repaint is due. Input sets only fade targets, so a woken bar or opened picker
 * appears over the following ticks, unless settleFades jumps to the end.
 */
#include "layers/gate/logic/GateChromeState.h"

#include <algorithm>
#include <cmath>

namespace lumenoid
{
namespace
{
constexpr int kPanelInset = 64;
constexpr int kGridLeft = 92, kGridTop = 206;
constexpr int kGridGap = 20, kCaptionHeight = 56, kRowGap = 76;
constexpr int kTileColumns = 4;
constexpr float kThumbnailAspect = 1.7777778f;
constexpr int kSliderWidth = 180;
// One tick counts as 1/60 s whatever the real interval, so the idle delay holds only when tick is
// called at that rate.
constexpr float kTick = 1.0f / 60.0f;
constexpr float kRepaintStep = 0.005f;
constexpr float kPaintThreshold = 0.01f; // at or below it the bar or the picker is not painted
constexpr float kBarActive = 0.2f;       // below it a press only wakes the bar
} // namespace

GateChromeLayout GateChromeLayout::forSize (int w, int h) noexcept
{
    GateChromeLayout l;
    l.width = w;
    l.height = h;
    l.panelWidth = std::max (w - 2 * kPanelInset, 0);
    l.panelHeight = std::max (h - 2 * kPanelInset, 0);
    // 116 is the 28-point margin between panel and grid on both sides plus three gaps of 20. A
    // window 1280 wide has a panel of 1152 and tiles 259 wide and 145 high.
    l.tileWidth = (l.panelWidth - 116) / kTileColumns;
    l.tileHeight = (int) ((float) l.tileWidth / kThumbnailAspect);
    return l;
}

PtRect GateChromeLayout::panel() const noexcept { return { kPanelInset, kPanelInset, panelWidth, panelHeight }; }

PtRect GateChromeLayout::tile (int k) const noexcept
{
    const int column = k % kTileColumns, row = k / kTileColumns;
    // The row gap is measured from the picture, so the 56-point caption takes part of it and 20
    // remain free. At a width of 1280, tile 5 is column 1, row 1, at x 371 and y 427.
    return { kGridLeft + column * (tileWidth + kGridGap), kGridTop + row * (tileHeight + kRowGap), tileWidth, tileHeight + kCaptionHeight };
}

int GateChromeLayout::presetTileAt (int x, int y, int numPresets) const noexcept
{
    for (int k = 0; k < numPresets; ++k)
        if (tile (k).contains (x, y))
            return k;
    return -1;
}

// clang-format off
PtRect GateChromeLayout::bar() const noexcept              { return { 16, height - 72, width - 32, 56 }; }
PtRect GateChromeLayout::previousArrow() const noexcept    { return { 34, height - 51, 26, 14 }; }
PtRect GateChromeLayout::nextArrow() const noexcept        { return { 324, height - 51, 26, 14 }; }
PtRect GateChromeLayout::browseButton() const noexcept     { return { 374, height - 57, 96, 26 }; }
PtRect GateChromeLayout::slider() const noexcept           { return { width - 446, height - 50, kSliderWidth, 24 }; }
PtRect GateChromeLayout::fullscreenButton() const noexcept { return { width - 209, height - 57, 76, 26 }; }
PtRect GateChromeLayout::closeButton() const noexcept      { return { width - 126, height - 57, 92, 26 }; }
// clang-format on

float GateChromeLayout::sliderValueAt (int x) const noexcept
{
    // The offset repeats the left edge used in slider(); the two must change together. At a width
    // of 1280 the track starts at 834, so x 924 gives 0.5.
    return std::clamp ((float) (x - (width - 446)) / (float) kSliderWidth, 0.0f, 1.0f);
}

//==============================================================================
GateChromeState::GateChromeState (float initialIntensity) noexcept
    : intensity (std::isfinite (initialIntensity) ? std::clamp (initialIntensity, 0.0f, 1.0f) : 0.7f)
{
}

bool GateChromeState::setActiveIndex (int index) noexcept
{
    if (index == activeIndex)
        return false;
    activeIndex = index;
    return true;
}

bool GateChromeState::tick() noexcept
{
    // An open picker keeps the idle clock at zero, so the bar's countdown starts afresh once it
    // closes.
    if (pickerOpen)
        idleSeconds = 0.0f;
    else
    {
        idleSeconds += kTick;
        if (idleSeconds >= kBarIdleSeconds)
            barTarget = 0.0f;
    }
    // Both fades are stepped before the results are combined; calling them inside the || would
    // skip the picker whenever the bar moved.
    const bool barMoved = stepFade (barAlpha, barTarget, barTarget > barAlpha ? kBarIn : kBarOut);
    const bool pickerMoved = stepFade (pickerAlpha, pickerTarget, pickerTarget > pickerAlpha ? kPickerIn : kPickerOut);
    return barMoved || pickerMoved;
}

bool GateChromeState::stepFade (float& alpha, float target, float step) noexcept
{
    const float before = alpha;
    alpha += (target - alpha) * step;
    // An exponential fade never arrives, and steps below kRepaintStep are not painted: the fade
    // would stop on screen short of its target (a bar left at 98.8 %). Within kRepaintStep it
    // lands on the target, and that last step is always painted.
    if (std::abs (target - alpha) <= kRepaintStep)
        alpha = target;
    // A fade at rest asks for no repaint, although alpha equals target.
    if (alpha == before)
        return false;
    // Also when a fade crosses the paint threshold: small last steps would otherwise leave a
    // faint picker or bar on screen, painted before it fell below the threshold.
    const bool crossed = (before > kPaintThreshold) != (alpha > kPaintThreshold);
    return std::abs (alpha - before) > kRepaintStep || alpha == target || crossed;
}

void GateChromeState::settleFades() noexcept
{
    barAlpha = barTarget;
    pickerAlpha = pickerTarget;
}

void GateChromeState::wake() noexcept
{
    idleSeconds = 0.0f;
    barTarget = 1.0f;
}

void GateChromeState::setPicker (bool open) noexcept
{
    // Input follows pickerOpen from this moment, while the picture still fades toward the new
    // target.
    pickerOpen = open;
    pickerTarget = open ? 1.0f : 0.0f;
}

bool GateChromeState::mouseMove (int x, int y, const GateChromeLayout& layout, int numPresets) noexcept
{
    wake();
    bool changed = false;
    const auto update = [&changed] (auto& field, auto value) {
        if (field != value)
        {
            field = value;
            changed = true;
        }
    };
    if (pickerOpen)
    {
        update (hoveredTile, layout.presetTileAt (x, y, numPresets));
        // The tile right after the last preset is the marketplace tile; a negative count is
        // treated as an empty list.
        update (hoverMarketplace, layout.tile (std::max (numPresets, 0)).contains (x, y));
    }
    else
    {
        update (hoveredTile, -1);
        update (hoverMarketplace, false);
    }
    update (hoverFullscreen, barAlpha > kBarActive && layout.fullscreenButton().contains (x, y));
    return changed;
}

bool GateChromeState::mouseExit() noexcept
{
    hoveredTile = -1;
    return true;
}

GateChromeCommand GateChromeState::stepPreset (int delta, int n) noexcept
{
    GateChromeCommand c;
    // An empty list yields a command without a preset and avoids the modulo by zero below.
    if (n <= 0)
        return c;
    // Wraps at both ends, the second modulo lifting a negative remainder. With n = 5, stepping
    // back from 0 gives 4, and stepping on from 4 gives 0.
    activeIndex = ((activeIndex + n + delta) % n + n) % n;
    c.kind = GateChromeCommand::Kind::setActivePreset;
    c.preset = activeIndex;
    c.repaint = true;
    return c;
}

GateChromeCommand GateChromeState::mouseDown (int x, int y, const GateChromeLayout& layout, int n) noexcept
{
    using Kind = GateChromeCommand::Kind;
    // Sets only the bar's target, so the alpha test further down still sees the bar as it was
    // before the press.
    wake();
    GateChromeCommand c;
    if (pickerOpen)
    {
        // An open picker takes the whole press: a preset tile chooses and closes, a point outside
        // the panel closes, and anywhere else in the panel does nothing. The bar beneath is not
        // reached.
        const int k = layout.presetTileAt (x, y, n);
        if (k >= 0)
        {
            activeIndex = k;
            setPicker (false);
            c.kind = Kind::setActivePreset;
            c.preset = k;
            c.repaint = true;
        }
        else if (! layout.panel().contains (x, y))
        {
            setPicker (false);
            c.repaint = true;
        }
        return c;
    }
    // Buttons that can hardly be seen yet must not react.
    if (barAlpha < kBarActive)
        return c;

    if (layout.closeButton().contains (x, y))
        c.kind = Kind::requestClose;
    else if (layout.fullscreenButton().contains (x, y))
    {
        c.kind = Kind::toggleFullscreen;
        c.repaint = true;
    }
    else if (layout.browseButton().contains (x, y))
    {
        setPicker (true);
        c.repaint = true;
    }
    else if (layout.previousArrow().contains (x, y))
        return stepPreset (-1, n);
    else if (layout.nextArrow().contains (x, y))
        return stepPreset (1, n);
    else if (layout.slider().contains (x, y))
    {
        // Applied here already, so the slider can be drawn at its new place before the caller
        // handles the command.
        intensity = layout.sliderValueAt (x);
        c.kind = Kind::setIntensity;
        c.intensity = intensity;
        c.repaint = true;
    }
    return c;
}

GateChromeCommand GateChromeState::keyPressed (GateChromeKey key, GateChromeModifiers mods, int n, bool open, bool fullscreen) noexcept
{
    using Kind = GateChromeCommand::Kind;
    wake();
    GateChromeCommand c;
    switch (key)
    {
        case GateChromeKey::returnKey:
            // Return acts on the tile under the mouse, so without a hovered preset the key is left
            // unconsumed.
            if (mods.none() && pickerOpen && hoveredTile >= 0)
            {
                activeIndex = hoveredTile;
                setPicker (false);
                c.kind = Kind::setActivePreset;
                c.preset = activeIndex;
                c.repaint = true;
                return c;
            }
            break;
        case GateChromeKey::escape:
            if (! mods.none())
                break;
            // Escape undoes one layer at a time: first the picker, then full screen, and then the
            // window itself.
            if (pickerOpen)
            {
                setPicker (false);
                c.repaint = true;
            }
            else if (open)
            {
                c.kind = fullscreen ? Kind::toggleFullscreen : Kind::requestClose;
                c.repaint = fullscreen;
            }
            return c;
        case GateChromeKey::f:
            if (! mods.option)
                break;
            c.kind = Kind::toggleFullscreen;
            c.repaint = true;
            return c;
        case GateChromeKey::g:
            if (! mods.option)
                break;
            setPicker (! pickerOpen);
            c.repaint = true;
            return c;
        case GateChromeKey::left:
        case GateChromeKey::right:
            if (! mods.none())
                break;
            // Reached with the picker open as well, where it changes the preset and leaves the
            // picker showing.
            return stepPreset (key == GateChromeKey::left ? -1 : 1, n);
        case GateChromeKey::other:
            break;
    }
    // Reached by break alone: unknown keys and unsuitable modifiers are marked as not consumed,
    // though they too have woken the bar.
    c.consumed = false;
    return c;
}
} // namespace lumenoid
