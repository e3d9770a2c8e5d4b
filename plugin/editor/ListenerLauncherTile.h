#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lumenoid
{
/** One button of the launcher rail: a vector icon and a short label for one layer window,
    drawn idle, highlighted (pointer over an unlit tile, or pressed) or lit (its window is
    visible). Clicks go through juce::Button's onClick. [message thread] */
class ListenerLauncherTile : public juce::Button
{
public:
    /** The tile's layer window; the value is the tile's index in the rail. */
    enum class Kind : std::int32_t
    {
        Aggregator = 0,
        Spectrum = 1,
        Vectorscope = 2,
        Cube = 3,
    };

    /** "AGG", "SPEC", "VECT" or "CUBE". */
    static juce::String labelFor (Kind kind);

    /** The button's name and text are the kind's label; enabled, pointing-hand cursor, unlit. */
    ListenerLauncherTile (Kind kind, juce::Colour accent);
    ~ListenerLauncherTile() override = default;

    /** Stores whether the window is visible and repaints, also when nothing changed. */
    void setLit (bool shouldBeLit);

    /** Stores whether the window is open but cannot draw (no GL context): the tile is never lit
        then and draws its border and label in the shared red. Repaints when it changes. */
    void setNotRunning (bool windowCannotDraw);

    bool isLit() const noexcept { return lit; }
    bool isNotRunning() const noexcept { return notRunning; }
    Kind getKind() const noexcept { return kind; }
    juce::Colour getAccent() const noexcept { return accent; }

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    void paintIcon (juce::Graphics&, juce::Rectangle<float> iconArea) const;

    const Kind kind;
    const juce::Colour accent;
    bool lit = false;
    bool notRunning = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ListenerLauncherTile)
};
} // namespace lumenoid
