/*
 * Covers a GPU area that cannot draw with a centred message giving the reason, and keeps itself
 * the size of its parent.
 */
#include "platform/GpuFailureNotice.h"

#include "platform/GpuView.h"

#include "ui/Look.h"
#include "ui/LookFonts.h"

namespace lumenoid
{
GpuFailureNotice::GpuFailureNotice (const juce::String& t) : text (t)
{
    // Holds only while paint() fills the whole bounds, as its fillAll does.
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
}

std::unique_ptr<GpuFailureNotice> GpuFailureNotice::showOver (juce::Component& gpuArea, const std::string& reason)
{
    auto notice = std::make_unique<GpuFailureNotice> (juce::String (GpuView::describeFailure (reason)));
    // The parent takes no ownership: destroying the returned pointer removes the notice.
    gpuArea.addAndMakeVisible (*notice);
    notice->toFront (false);
    return notice;
}

void GpuFailureNotice::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (Look::kBackground));
    g.setColour (juce::Colour (Look::kAmber));
    g.setFont (LookFonts::monoFont (13.0f));
    g.drawFittedText (text, getLocalBounds().reduced (24), juce::Justification::centred, 4);
}

void GpuFailureNotice::parentSizeChanged()
{
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
}

// Being added to a parent lands here and gives the notice its first bounds; showOver() sets none.
void GpuFailureNotice::parentHierarchyChanged() { parentSizeChanged(); }
} // namespace lumenoid
