// libFuzzer entry for the saved-state entry points of the built plug-ins, as a host reaches them:
// the VST3 binary's IComponent::setState, and the LV2 binary's state interface, given the bytes as
// the state text and the bytes in the Base64 form the LV2 wrapper writes (so that they reach the
// wrapper's decoder and the instance's own reader). The binaries are the build's shipped plug-ins,
// each instance made once, as a host keeps one. Checked besides "no crash, no sanitizer report,
// no hang, nothing thrown":
// - each format accepts a block exactly when WrapperStateCheck calls it intact: the guard is in
//   front of the wrapper (this file also compiles the check, which guides the fuzzer through it);
// - after any input, each instance saves a state that it restores again.
#include "FormatEntryHost.h"
#include "plugin/state/WrapperStateCheck.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
using lumenoid::WrapperStateCheck;
using lumenoid::formatentry::FormatInstance;

void require (bool condition)
{
    if (! condition)
        std::abort();
}

FormatInstance& instance (FormatInstance::Format format)
{
    static auto* vst3 = new FormatInstance (FormatInstance::Format::vst3, LUMENOID_FUZZ_VST3_BINARY);
    static auto* lv2 = new FormatInstance (FormatInstance::Format::lv2, LUMENOID_FUZZ_LV2_BINARY);
    auto& i = format == FormatInstance::Format::vst3 ? *vst3 : *lv2;
    require (i.error().empty());
    return i;
}

void requireSavedStateRestores (FormatInstance& i)
{
    std::vector<char> saved;
    require (i.save (saved));
    require (i.restore (saved.data(), saved.size()) == 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& vst3 = instance (FormatInstance::Format::vst3);
    auto& lv2 = instance (FormatInstance::Format::lv2);

    // The VST3 wrapper takes nothing from an empty stream.
    const bool vst3Intact = WrapperStateCheck::isIntactVst3Block (data, size);
    require ((vst3.restore (data, size) == 0) == (vst3Intact && size > 0));
    requireSavedStateRestores (vst3);

    const bool lv2Intact = WrapperStateCheck::isIntactLv2Text (reinterpret_cast<const char*> (data), size);
    require ((lv2.restore (data, size) == 0) == lv2Intact);
    const auto text = juce::MemoryBlock (data, size).toBase64Encoding();
    require (lv2.restore (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1) == 0);
    requireSavedStateRestores (lv2);
    return 0;
}
