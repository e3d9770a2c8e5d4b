#pragma once

#include "layers/common/logic/Rects.h"

#include <cstdint>

namespace lumenoid
{
//==============================================================================
/** Where the chrome's parts lie for a chrome of width x height pixels; shared by hover tracking,
    presses and painting. Integer arithmetic, divisions truncate toward zero. */
struct GateChromeLayout
{
    int width = 0, height = 0;
    int panelWidth = 0, panelHeight = 0; ///< PW = max(W - 128, 0), PH = max(H - 128, 0)
    int tileWidth = 0, tileHeight = 0;   ///< (PW - 116) / 4; tileWidth / 1.7777778 (the thumbnail band)

    static GateChromeLayout forSize (int width, int height) noexcept;

    PtRect panel() const noexcept;
    /** Tile k (k >= 0): column k mod 4, row k / 4; tileWidth x (tileHeight + 56). Tile n (one past
        the last preset) is the marketplace tile. */
    PtRect tile (int k) const noexcept;
    /** The lowest preset tile 0..n-1 holding the point, -1 for none. */
    int presetTileAt (int x, int y, int numPresets) const noexcept;

    PtRect bar() const noexcept;
    PtRect previousArrow() const noexcept;
    PtRect nextArrow() const noexcept;
    PtRect browseButton() const noexcept;
    PtRect slider() const noexcept;
    PtRect fullscreenButton() const noexcept;
    PtRect closeButton() const noexcept;

    /** The slider value a press at x sets: (x - (W - 446)) / 180, clamped to 0..1. */
    float sliderValueAt (int x) const noexcept;
};

//==============================================================================
/** Keys the chrome tells apart. */
enum class GateChromeKey
{
    returnKey,
    escape,
    f,
    g,
    left,
    right,
    other
};

/** Modifiers held with a key (Option is Alt here). */
struct GateChromeModifiers
{
    bool shift = false, control = false, option = false, command = false;

    bool none() const noexcept { return ! (shift || control || option || command); }
};

/** What the chrome asks of the window after an input. */
struct GateChromeCommand
{
    enum class Kind
    {
        none,
        setActivePreset,
        toggleFullscreen,
        requestClose,
        setIntensity
    };
    Kind kind = Kind::none;
    int preset = 0;
    float intensity = 0.0f;
    bool repaint = false;
    bool consumed = true; ///< keys only: whether the key was used
};

//==============================================================================
/** The chrome's state without JUCE: the active index, the picker, the bar's and picker's fades,
    the idle time, the intensity shown and the hover flags, and what mouse and keys do with them.
    The owner performs the returned command and repaints when asked. [message thread] */
class GateChromeState
{
public:
    /** Fade steps per 1/60 s tick: 1 - exp(-(1/60) / tau) for 30, 80, 60 and 45 ms. */
    static constexpr float kBarIn = 0.4262466f, kBarOut = 0.1880636f, kPickerIn = 0.2425349f, kPickerOut = 0.3095214f;
    /** Seconds without input after which the bar hides. */
    static constexpr float kBarIdleSeconds = 3.0f;

    /** Starts with the slider at the window's current intensity, clamped to 0..1. */
    explicit GateChromeState (float initialIntensity = 0.7f) noexcept;

    /** Sets the active index; true when it changed (repaint). */
    bool setActiveIndex (int index) noexcept;

    /** One 16 ms tick (counted as 1/60 s); true when an opacity moved by more than 0.005,
        crossed 0.01 (below which it is not painted) or reached its target: a fade within 0.005
        of its target lands on it, so the last painted value is the target itself. */
    bool tick() noexcept;

    /** Pointer moves; true when something drawn changed. */
    bool mouseMove (int x, int y, const GateChromeLayout& layout, int numPresets) noexcept;
    /** Pointer leaves: no tile hovered; true (repaint). */
    bool mouseExit() noexcept;
    /** A press. */
    GateChromeCommand mouseDown (int x, int y, const GateChromeLayout& layout, int numPresets) noexcept;
    /** A key; `open` and `fullscreen` are the window's state. `consumed` tells whether it was used. */
    GateChromeCommand keyPressed (GateChromeKey key, GateChromeModifiers mods, int numPresets, bool open, bool fullscreen) noexcept;

    int getActiveIndex() const noexcept { return activeIndex; }
    bool isPickerOpen() const noexcept { return pickerOpen; }
    float getBarAlpha() const noexcept { return barAlpha; }
    float getBarTarget() const noexcept { return barTarget; }
    float getPickerAlpha() const noexcept { return pickerAlpha; }
    float getPickerTarget() const noexcept { return pickerTarget; }
    float getIdleSeconds() const noexcept { return idleSeconds; }
    float getIntensity() const noexcept { return intensity; }
    int getHoveredTile() const noexcept { return hoveredTile; }
    bool isFullscreenHovered() const noexcept { return hoverFullscreen; }
    bool isMarketplaceHovered() const noexcept { return hoverMarketplace; }

    /** Forces both fades to their targets (tests and first paint). */
    void settleFades() noexcept;

private:
    /** One step of a fade towards `target`; true when it is to be repainted (see tick()). */
    static bool stepFade (float& alpha, float target, float step) noexcept;
    void wake() noexcept;
    void setPicker (bool open) noexcept;
    GateChromeCommand stepPreset (int delta, int numPresets) noexcept;

    int activeIndex = 0;
    bool pickerOpen = false;
    float barAlpha = 1.0f, barTarget = 1.0f;
    float pickerAlpha = 0.0f, pickerTarget = 0.0f;
    float idleSeconds = 0.0f;
    float intensity = 0.7f;
    int hoveredTile = -1;
    bool hoverFullscreen = false;
    bool hoverMarketplace = false;
};
} // namespace lumenoid
