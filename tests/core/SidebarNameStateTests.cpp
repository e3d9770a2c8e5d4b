// A name typed into a sidebar row travels with the instance's saved state: what the row committed
// is what a restored instance reads, as whole UTF-8 characters.
#include "StateTestSupport.h"
#include "layers/aggregator/view/LayerPanelComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace lumenoid::test
{
namespace
{
class SidebarNameState : public StateFixture
{
};

TEST_F (SidebarNameState, ThirtyTwoTwoByteCharactersCommitSaveAndRestoreAsThirtyOne)
{
    auto& hub = LumenoidInstanceHub::get();
    auto& first = holders.holding (0);
    AggregatorDisplaySettings settings;
    LayerPanelComponent panel (settings, hub);
    panel.setBounds (0, 0, 260, 720);
    panel.tick();
    ASSERT_FALSE (panel.rows.empty());

    std::string e32, e31;
    for (int i = 0; i < 32; ++i)
        e32 += "\xc3\xa9";
    e31 = e32.substr (0, 62); // 64 bytes do not fit the slot's 63: the last whole character goes
    panel.rows[0]->commitName (juce::String::fromUTF8 (e32.c_str()));
    ASSERT_EQ (hub.getName (0), e31);

    juce::MemoryBlock saved;
    first.getStateInformation (saved);
    const auto doc = documentOf (saved);
    ASSERT_NE (doc, nullptr);
    const auto* art = doc->getChildByName ("ListenerArt");
    ASSERT_NE (art, nullptr);
    EXPECT_EQ (art->getStringAttribute ("trackName").toStdString(), e31);
    EXPECT_EQ (art->getIntAttribute ("trackNameOverridden"), 1);

    auto& second = holders.holding (1);
    second.setStateInformation (saved.getData(), (int) saved.getSize());
    AggregatorStateHandover::get().applyPending();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    const auto restored = hub.getName (1);
    EXPECT_EQ (restored, e31);
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (restored.c_str(), (int) restored.size()));
    const juce::ScopedLock lock (hub.mutex);
    EXPECT_TRUE (hub.slots[1].nameOverridden);
}
} // namespace
} // namespace lumenoid::test
