#pragma once

#include "layers/aggregator/view/LayerAggregator.h"
#include "plugin/state/AggregatorStateHandover.h"
#include "plugin/LumenoidAudioProcessor.h"
#include "plugin/hub/LumenoidInstanceHub.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace lumenoid::test
{
/** Processors that hold chosen hub slots: builds instances until the wanted slot is claimed and
    keeps them all alive (slots are claimed lowest first). */
class SlotHolders
{
public:
    LumenoidAudioProcessor& holding (int wantedSlot)
    {
        for (auto& p : processors)
            if (p->hubSlot == wantedSlot)
                return *p;
        while (processors.size() < (size_t) LumenoidInstanceHub::kNumSlots)
        {
            processors.push_back (std::make_unique<LumenoidAudioProcessor>());
            if (processors.back()->hubSlot == wantedSlot)
                return *processors.back();
        }
        throw std::runtime_error ("slot not free: " + std::to_string (wantedSlot));
    }

    void clear() { processors.clear(); }

private:
    std::vector<std::unique_ptr<LumenoidAudioProcessor>> processors;
};

/** Puts the process-wide Aggregator records back to their start values. [message thread] */
inline void resetProcessWideRecords()
{
    AggregatorStateHandover::get().applyPending();
    LayerAggregator::setMeasurementPrefs ({});
    LayerAggregator::setWindowState ({});
}

/** A JUCE message thread (this one), instances on chosen slots, and the process-wide records
    at their start values before and after each test. */
class StateFixture : public ::testing::Test
{
protected:
    void SetUp() override { resetProcessWideRecords(); }
    void TearDown() override
    {
        holders.clear();
        resetProcessWideRecords();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    SlotHolders holders;
};

inline juce::MemoryBlock blockFromText (const std::string& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), block);
    return block;
}

/** Wraps raw text (parsed or not) as a state block with a correct header. */
inline juce::MemoryBlock rawBlock (const std::string& text)
{
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) text.size());
        out.write (text.data(), text.size());
        out.writeByte (0);
    }
    return block;
}

inline std::unique_ptr<juce::XmlElement> documentOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}
} // namespace lumenoid::test
