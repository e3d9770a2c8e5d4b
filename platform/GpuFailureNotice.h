#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>

namespace lumenoid
{
/** What a GPU area shows in place of its frames when its window cannot draw: the reason, in the
    shared look (panel background, mono typeface), filling its parent (the GPU area) and letting
    clicks through to whatever lies behind. [message thread] */
class GpuFailureNotice : public juce::Component
{
public:
    explicit GpuFailureNotice (const juce::String& text);

    /** A notice telling why a GPU view failed (`reason`, its getFailure()), put in front over the
        view's area; the caller keeps it until the area goes. */
    static std::unique_ptr<GpuFailureNotice> showOver (juce::Component& gpuArea, const std::string& reason);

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
