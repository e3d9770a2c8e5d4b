#pragma once

#include "ui/Look.h"
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace lumenoid
{
/** The scope's header line over the top of the scope area: the view and its time span on the
    left, the visible track count and "live" (in green) or "frozen" on the right, and under it
    the SUM legend chip while the summed trace is drawn over overlaid traces. It takes no mouse
    input and keeps no state: every paint asks `getHeaderTexts` afresh. [message thread] */
class ScopeHeaderOverlay : public juce::Component
{
public:
    ScopeHeaderOverlay();
    ~ScopeHeaderOverlay() override = default;

    std::function<void (juce::String& title, juce::String& status, bool& showSumChip)> getHeaderTexts;

    void paint (juce::Graphics&) override;

    /** The header's typeface: "JetBrains Mono" 11, plain, extra kerning 0.16. */
    static juce::Font headerFont();

    static constexpr juce::uint32 kTitleColour = Look::withAlpha (Look::kMist, 0x5c), kStatusColour = Look::withAlpha (Look::kMist, 0x9e), kLiveColour = Look::kGreen,
                                  kChipTextColour = Look::kMist, kSumCoreColour = 0xffeafff3;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScopeHeaderOverlay)
};
} // namespace lumenoid
