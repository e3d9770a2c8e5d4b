#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lumenoid
{
/** What a GPU area shows in place of its frames when its window cannot draw: the reason, in the
    shared look (panel background, mono typeface), filling its parent (the GPU area) and letting
    clicks through to whatever lies behind. [message thread] */
class GpuFailureNotice : public juce::Component
{
public:
    explicit GpuFailureNotice (const juce::String& text);

    const juce::String& getText() const noexcept { return text; }

    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void parentSizeChanged() override;
    /** @internal */
    void parentHierarchyChanged() override;

private:
    const juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GpuFailureNotice)
};
} // namespace lumenoid
