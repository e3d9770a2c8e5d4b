// The VST3 binary's entry point, in front of JUCE's VST3 wrapper.
//
// The wrapper's own entry point is compiled under another name (cmake/LumenoidFormatGuards.cmake);
// GetPluginFactory here hands the host a factory that forwards to JUCE's and wraps every
// component it makes. The wrapper trusts two things a host hands it:
// - a saved state's trailer: a damaged private-data size sends the wrapper's ValueTree reader past
//   the block (and its counts make it reserve and loop at will). setState reads the host's stream,
//   checks the block the way the wrapper will read it (WrapperStateCheck) and hands the wrapper
//   only a block that passed, from memory; a damaged block changes nothing and the host gets
//   kResultFalse.
// - the block size prepared in setupProcessing: the wrapper's channel buffers are sized there,
//   and a longer block is written past them. process() hands the wrapper a longer block in pieces
//   of the prepared size, with the song position advanced for each piece.
// Both work on the VST3 interfaces alone, so they hold whatever the wrapper does inside.
#include "plugin/Vst3ByteStream.h"
#include "plugin/state/WrapperStateCheck.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

// JUCE's entry point, renamed at build time.
extern "C" Steinberg::IPluginFactory* PLUGIN_API lumenoidJuceGetPluginFactory();

namespace
{
using namespace Steinberg;

bool isIid (const TUID asked, const TUID iid) noexcept
{
    return FUnknownPrivate::iidEqual (asked, iid);
}

template <typename Interface>
tresult handOut (Interface* object, void** obj) noexcept
{
    object->addRef();
    *obj = object;
    return kResultOk;
}

//==============================================================================
/** Larger than any block an instance writes (its own part is at most a megabyte): a stream
    longer than this is not a saved state of this plug-in, and reading stops there. */
constexpr std::size_t kMaxStateBytes = 64u << 20;

/** The whole of the host's stream from its start, as JUCE's wrapper reads it; false when the
    stream cannot be rewound or is longer than kMaxStateBytes. */
bool readWholeStream (IBStream& stream, std::vector<char>& bytes)
{
    if (stream.seek (0, IBStream::kIBSeekSet, nullptr) != kResultOk)
        return false;
    constexpr int32 pieceBytes = 4096;
    for (;;)
    {
        const auto used = bytes.size();
        bytes.resize (used + (std::size_t) pieceBytes);
        int32 got = 0;
        const auto status = stream.read (bytes.data() + used, pieceBytes, &got);
        got = std::clamp<int32> (got, 0, pieceBytes);
        bytes.resize (used + (std::size_t) got);
        if (status != kResultOk || got == 0)
            return true;
        if (bytes.size() > kMaxStateBytes)
            return false;
    }
}

//==============================================================================
/** What the host holds in place of JUCE's component: the component and its audio processor,
    the two guarded calls taken over, everything else forwarded. Interfaces other than these two
    come from JUCE's object itself. */
class GuardedComponent final : public Vst::IComponent, public Vst::IAudioProcessor
{
public:
    /** Takes over one reference to each; `p` may be null. */
    GuardedComponent (Vst::IComponent* c, Vst::IAudioProcessor* p) noexcept : component (c), processor (p) {}

    ~GuardedComponent()
    {
        if (processor != nullptr)
            processor->release();
        component->release();
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;
        if (isIid (iid, FUnknown_iid) || isIid (iid, IPluginBase_iid) || isIid (iid, Vst::IComponent_iid))
            return handOut (static_cast<Vst::IComponent*> (this), obj);
        if (processor != nullptr && isIid (iid, Vst::IAudioProcessor_iid))
            return handOut (static_cast<Vst::IAudioProcessor*> (this), obj);
        return component->queryInterface (iid, obj);
    }
    uint32 PLUGIN_API addRef() override { return refCount.fetch_add (1, std::memory_order_relaxed) + 1; }
    uint32 PLUGIN_API release() override
    {
        const auto left = refCount.fetch_sub (1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete this;
        return left;
    }

    //==============================================================================
    tresult PLUGIN_API initialize (FUnknown* context) override { return component->initialize (context); }
    tresult PLUGIN_API terminate() override { return component->terminate(); }

    tresult PLUGIN_API getControllerClassId (TUID classId) override { return component->getControllerClassId (classId); }
    tresult PLUGIN_API setIoMode (Vst::IoMode mode) override { return component->setIoMode (mode); }
    int32 PLUGIN_API getBusCount (Vst::MediaType type, Vst::BusDirection dir) override { return component->getBusCount (type, dir); }
    tresult PLUGIN_API getBusInfo (Vst::MediaType type, Vst::BusDirection dir, int32 index, Vst::BusInfo& bus) override
    {
        return component->getBusInfo (type, dir, index, bus);
    }
    tresult PLUGIN_API getRoutingInfo (Vst::RoutingInfo& in, Vst::RoutingInfo& out) override { return component->getRoutingInfo (in, out); }
    tresult PLUGIN_API activateBus (Vst::MediaType type, Vst::BusDirection dir, int32 index, TBool state) override
    {
        return component->activateBus (type, dir, index, state);
    }
    tresult PLUGIN_API setActive (TBool state) override { return component->setActive (state); }
    tresult PLUGIN_API getState (IBStream* state) override { return component->getState (state); }

    /** Hands JUCE's wrapper only a block it reads within its bounds; any other changes nothing. */
    tresult PLUGIN_API setState (IBStream* state) override
    {
        if (state == nullptr)
            return kInvalidArgument;
        try
        {
            std::vector<char> bytes;
            if (! readWholeStream (*state, bytes) || ! lumenoid::WrapperStateCheck::isIntactVst3Block (bytes.data(), bytes.size()))
                return kResultFalse;
            lumenoid::Vst3ByteStream checked (bytes);
            return component->setState (&checked);
        }
        catch (...)
        {
            return kInternalError;
        }
    }

    //==============================================================================
    tresult PLUGIN_API setBusArrangements (Vst::SpeakerArrangement* inputs, int32 numIns, Vst::SpeakerArrangement* outputs, int32 numOuts) override
    {
        return processor->setBusArrangements (inputs, numIns, outputs, numOuts);
    }
    tresult PLUGIN_API getBusArrangement (Vst::BusDirection dir, int32 index, Vst::SpeakerArrangement& arr) override
    {
        return processor->getBusArrangement (dir, index, arr);
    }
    tresult PLUGIN_API canProcessSampleSize (int32 symbolicSampleSize) override { return processor->canProcessSampleSize (symbolicSampleSize); }
    uint32 PLUGIN_API getLatencySamples() override { return processor->getLatencySamples(); }
    tresult PLUGIN_API setProcessing (TBool state) override { return processor->setProcessing (state); }
    uint32 PLUGIN_API getTailSamples() override { return processor->getTailSamples(); }

    tresult PLUGIN_API setupProcessing (Vst::ProcessSetup& setup) override
    {
        const auto result = processor->setupProcessing (setup);
        if (result == kResultOk)
        {
            // The host calls this while not processing; relaxed: process() runs after it returns.
            preparedBlock.store (setup.maxSamplesPerBlock, std::memory_order_relaxed);
            preparedRate.store (setup.sampleRate, std::memory_order_relaxed);
        }
        return result;
    }

    /** A block no longer than the prepared one goes through as it is; a longer one in pieces. */
    tresult PLUGIN_API process (Vst::ProcessData& data) override
    {
        const auto maxBlock = preparedBlock.load (std::memory_order_relaxed);
        if (maxBlock <= 0 || data.numSamples <= maxBlock)
            return processor->process (data);
        return processInPieces (data, maxBlock);
    }

private:
    static constexpr int kMaxBuses = 16;
    static constexpr int kMaxChannels = 128;

    /** The buses of `from` starting `offsetBytes` into each channel; false when there are more
        buses or channels than this guard has room for. [audio thread] */
    static bool offsetBuses (const Vst::AudioBusBuffers* from, int32 numBuses, Vst::AudioBusBuffers* to, void** channels, std::size_t offsetBytes) noexcept
    {
        if (numBuses > kMaxBuses)
            return false;
        int used = 0;
        for (int32 b = 0; b < numBuses; ++b)
        {
            to[b] = from[b];
            void** source = from[b].channelBuffers32 != nullptr ? reinterpret_cast<void**> (from[b].channelBuffers32) : nullptr;
            if (source == nullptr || from[b].numChannels <= 0)
                continue;
            if (from[b].numChannels > kMaxChannels - used)
                return false;
            for (int32 c = 0; c < from[b].numChannels; ++c)
                channels[used + c] = source[c] != nullptr ? static_cast<char*> (source[c]) + offsetBytes : nullptr;
            to[b].channelBuffers32 = reinterpret_cast<Vst::Sample32**> (channels + used);
            used += from[b].numChannels;
        }
        return true;
    }

    /** Runs the wrapper on pieces of at most `maxBlock` samples. Parameter changes and events go
        with the first piece (JUCE applies them at the start of a block, so the block behaves as
        it would whole); outgoing ones are collected with the last. The song position of each
        piece is advanced by the samples before it. [audio thread] */
    tresult processInPieces (Vst::ProcessData& data, int32 maxBlock) noexcept
    {
        if (data.numInputs < 0 || data.numOutputs < 0 || (data.numInputs > 0 && data.inputs == nullptr) || (data.numOutputs > 0 && data.outputs == nullptr))
            return kInvalidArgument;

        Vst::AudioBusBuffers inputs[kMaxBuses], outputs[kMaxBuses];
        void* inputChannels[kMaxChannels];
        void* outputChannels[kMaxChannels];
        const std::size_t sampleBytes = data.symbolicSampleSize == Vst::kSample64 ? sizeof (Vst::Sample64) : sizeof (Vst::Sample32);

        Vst::ProcessContext context {};
        if (data.processContext != nullptr)
            context = *data.processContext;
        const double rate = context.sampleRate > 0.0 ? context.sampleRate : preparedRate.load (std::memory_order_relaxed);

        for (int32 done = 0; done < data.numSamples;)
        {
            const int32 piece = std::min (maxBlock, data.numSamples - done);
            const bool first = done == 0, last = done + piece == data.numSamples;
            const auto offsetBytes = (std::size_t) done * sampleBytes;
            if (! offsetBuses (data.inputs, data.numInputs, inputs, inputChannels, offsetBytes)
                || ! offsetBuses (data.outputs, data.numOutputs, outputs, outputChannels, offsetBytes))
                return kInvalidArgument;

            Vst::ProcessData part = data;
            part.numSamples = piece;
            part.inputs = data.numInputs > 0 ? inputs : nullptr;
            part.outputs = data.numOutputs > 0 ? outputs : nullptr;
            part.inputParameterChanges = first ? data.inputParameterChanges : nullptr;
            part.inputEvents = first ? data.inputEvents : nullptr;
            part.outputParameterChanges = last ? data.outputParameterChanges : nullptr;
            part.outputEvents = last ? data.outputEvents : nullptr;
            if (data.processContext != nullptr)
            {
                advance (context, *data.processContext, done, rate);
                part.processContext = &context;
            }

            const auto result = processor->process (part);
            if (result != kResultOk)
                return result;
            done += piece;
        }
        return kResultOk;
    }

    /** `context` = `start` moved on by `samples`. [audio thread] */
    static void advance (Vst::ProcessContext& context, const Vst::ProcessContext& start, int32 samples, double rate) noexcept
    {
        const double seconds = rate > 0.0 ? samples / rate : 0.0;
        context.projectTimeSamples = start.projectTimeSamples + samples;
        if ((start.state & Vst::ProcessContext::kContTimeValid) != 0)
            context.continousTimeSamples = start.continousTimeSamples + samples;
        if ((start.state & Vst::ProcessContext::kSystemTimeValid) != 0)
            context.systemTime = start.systemTime + (int64) (seconds * 1.0e9);
        if ((start.state & Vst::ProcessContext::kProjectTimeMusicValid) != 0 && (start.state & Vst::ProcessContext::kTempoValid) != 0)
            context.projectTimeMusic = start.projectTimeMusic + seconds * start.tempo / 60.0;
    }

    Vst::IComponent* const component;
    Vst::IAudioProcessor* const processor;
    std::atomic<uint32> refCount { 1 };
    std::atomic<int32> preparedBlock { 0 };
    std::atomic<double> preparedRate { 0.0 };
};

//==============================================================================
/** The factory the host sees: JUCE's, with every component it makes wrapped. */
class GuardedFactory final : public IPluginFactory3
{
public:
    /** Takes over the reference to `f`. */
    explicit GuardedFactory (IPluginFactory* f) noexcept : inner (f)
    {
        inner->queryInterface (IPluginFactory2_iid, reinterpret_cast<void**> (&inner2));
        inner->queryInterface (IPluginFactory3_iid, reinterpret_cast<void**> (&inner3));
    }

    ~GuardedFactory()
    {
        if (inner3 != nullptr)
            inner3->release();
        if (inner2 != nullptr)
            inner2->release();
        inner->release();
    }

    /** The process's factory, one more reference to it for each call after the first. */
    static IPluginFactory* get()
    {
        const std::lock_guard<std::mutex> lock (instanceMutex());
        if (instance != nullptr)
        {
            instance->addRef();
            return instance;
        }
        if (auto* f = lumenoidJuceGetPluginFactory())
            instance = new GuardedFactory (f);
        return instance;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;
        if (isIid (iid, FUnknown_iid) || isIid (iid, IPluginFactory_iid) || (inner2 != nullptr && isIid (iid, IPluginFactory2_iid))
            || (inner3 != nullptr && isIid (iid, IPluginFactory3_iid)))
            return handOut (static_cast<IPluginFactory3*> (this), obj);
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return refCount.fetch_add (1, std::memory_order_relaxed) + 1; }
    uint32 PLUGIN_API release() override
    {
        const std::lock_guard<std::mutex> lock (instanceMutex());
        const auto left = refCount.fetch_sub (1, std::memory_order_acq_rel) - 1;
        if (left == 0)
        {
            instance = nullptr;
            delete this;
        }
        return left;
    }

    tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override { return inner->getFactoryInfo (info); }
    int32 PLUGIN_API countClasses() override { return inner->countClasses(); }
    tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override { return inner->getClassInfo (index, info); }
    tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override
    {
        return inner2 != nullptr ? inner2->getClassInfo2 (index, info) : kNotImplemented;
    }
    tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) override
    {
        return inner3 != nullptr ? inner3->getClassInfoUnicode (index, info) : kNotImplemented;
    }
    tresult PLUGIN_API setHostContext (FUnknown* context) override
    {
        return inner3 != nullptr ? inner3->setHostContext (context) : kNotImplemented;
    }

    /** JUCE's object; a component comes back wrapped in a GuardedComponent. */
    tresult PLUGIN_API createInstance (FIDString cid, FIDString iid, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;
        *obj = nullptr;
        void* made = nullptr;
        const auto result = inner->createInstance (cid, iid, &made);
        if (result != kResultOk || made == nullptr)
            return result;

        // Every VST3 interface starts with FUnknown's.
        auto* unknown = static_cast<FUnknown*> (made);
        Vst::IComponent* component = nullptr;
        if (unknown->queryInterface (Vst::IComponent_iid, reinterpret_cast<void**> (&component)) != kResultOk || component == nullptr)
        {
            *obj = made;
            return result;
        }
        Vst::IAudioProcessor* processor = nullptr;
        if (component->queryInterface (Vst::IAudioProcessor_iid, reinterpret_cast<void**> (&processor)) != kResultOk)
            processor = nullptr;
        unknown->release();

        auto* guarded = new GuardedComponent (component, processor);
        TUID asked;
        std::memcpy (asked, iid, sizeof (TUID));
        const auto handed = guarded->queryInterface (asked, obj);
        guarded->release();
        return handed;
    }

private:
    static std::mutex& instanceMutex()
    {
        static std::mutex m;
        return m;
    }

    static inline GuardedFactory* instance = nullptr;
    IPluginFactory* const inner;
    IPluginFactory2* inner2 = nullptr;
    IPluginFactory3* inner3 = nullptr;
    std::atomic<uint32> refCount { 1 };
};
} // namespace

extern "C" __attribute__ ((visibility ("default"))) IPluginFactory* PLUGIN_API GetPluginFactory()
{
    return GuardedFactory::get();
}
