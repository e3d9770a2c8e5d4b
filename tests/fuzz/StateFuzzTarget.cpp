// libFuzzer entry for the saved-state reader: any block of bytes a host might hand back.
// Properties checked besides "no crash, no sanitizer report, no hang":
// - whatever was restored, the block the instance then writes is readable again;
// - writing, restoring that block and writing again gives the same bytes (a saved state is a
//   fixed point of restore).
#include "plugin/LumenoidAudioProcessor.h"
#include "plugin/state/LumenoidStateCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
LumenoidAudioProcessor& instance()
{
    // One instance for the whole run, as a host keeps one; it claims hub slot 0.
    static auto* processor = new LumenoidAudioProcessor();
    return *processor;
}

void require (bool condition)
{
    if (! condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) lumenoid::LumenoidStateCodec::kMaxBlockBytes + 64)
        return 0;
    auto& p = instance();

    p.setStateInformation (data, (int) size);

    juce::MemoryBlock first;
    p.getStateInformation (first);
    require (lumenoid::LumenoidStateCodec::read (first.getData(), (int) first.getSize()).has_value());

    p.setStateInformation (first.getData(), (int) first.getSize());
    juce::MemoryBlock second;
    p.getStateInformation (second);
    require (first == second);
    return 0;
}
