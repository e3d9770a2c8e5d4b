/*
 * Drives a plug-in binary straight through its VST3 or LV2 interface, with no host framework in
 * between. A FormatInstance loads the binary and forwards its calls to one of two Impl classes,
 * which turn the same four operations into their format's own calls. Once constructed without
 * error, an instance can save and restore its state at once, but process() needs a successful
 * prepare() first. The first error text is kept in lastError and shuts the instance off: later
 * calls fail without reaching the plug-in. Loaded binaries and the LV2 URID map outlive the
 * instances and are shared by them.
 */
#include "FormatEntryHost.h"

#include "plugin/Vst3ByteStream.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <dirent.h>
#include <dlfcn.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace lumenoid::formatentry
{
namespace
{
using namespace Steinberg;

// Returns null with the reason in error when loading fails. RTLD_NOW resolves the binary's
// undefined functions here, so a missing one is reported as a load error and not met later in the
// middle of a test. RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards.
void* loadBinary (const std::string& binary, std::string& error)
{
    // Never closed: JUCE's plug-ins keep threads and statics for the process.
    void* handle = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        error = std::string ("dlopen failed: ") + dlerror();
    return handle;
}

/** The URID map the LV2 instances share: any thread. */
class UridMap
{
public:
    // Has the plain C signature that LV2 calls for, so the map object arrives as the handle. The
    // lock covers lookup and insertion together, so two threads asking for one new URI get the
    // same number.
    static LV2_URID map (LV2_URID_Map_Handle self, const char* uri)
    {
        auto& m = *static_cast<UridMap*> (self);
        const std::lock_guard<std::mutex> lock (m.mutex);
        // Numbers start at 1 because LV2 reserves 0 for "no URID". The first URI gets 1 and the
        // second 2; asking for the first again leaves the map as it is and returns 1, since
        // emplace does not replace an entry.
        auto [it, added] = m.ids.emplace (uri, (LV2_URID) m.ids.size() + 1);
        return it->second;
    }

    LV2_URID operator() (const char* uri) { return map (this, uri); }

    // Holds this object's own address, so the map must not be copied or moved once a plug-in has
    // been given the feature.
    LV2_URID_Map feature { this, &UridMap::map };

private:
    std::mutex mutex;
    std::map<std::string, LV2_URID> ids;
};

UridMap& uridMap()
{
    // One map for the process, so a URI has the same number in each LV2 instance and a number a
    // plug-in keeps stays valid after the instance that asked for it is gone.
    static UridMap m;
    return m;
}
} // namespace

//==============================================================================
struct FormatInstance::Impl
{
    // FormatInstance deletes the implementation through this base, so the destructor has to be
    // virtual for the plug-in objects to be released.
    virtual ~Impl() = default;
    virtual bool prepare (double rate, int maxBlock, std::string& error) = 0;
    virtual bool process (const float* const* in, float* const* out, int numSamples, std::string& error) = 0;
    // Returns the format's own status code; 0 means accepted in both formats. A refusal is not
    // written to lastError, so the instance can still be saved and restored afterwards.
    virtual int restore (const void* data, std::size_t size) = 0;
    virtual bool save (std::vector<char>& out) = 0;
};

namespace
{
//==============================================================================
class Vst3Impl final : public FormatInstance::Impl
{
public:
    // Takes the first class of the audio effect category that can be created, then asks it for its
    // processor side. A failure only sets error; the object still exists, so its destructor
    // releases whatever was obtained up to then.
    Vst3Impl (void* module, std::string& error)
    {
        using Entry = bool (*) (void*);
        using GetFactory = IPluginFactory* (*) ();
        // The VST3 module entry on Linux takes the dlopen handle and has to run before the factory
        // is requested.
        if (auto* entry = reinterpret_cast<Entry> (dlsym (module, "ModuleEntry")))
            entry (module);
        auto* getFactory = reinterpret_cast<GetFactory> (dlsym (module, "GetPluginFactory"));
        factory = getFactory != nullptr ? getFactory() : nullptr;
        if (factory == nullptr)
        {
            error = "no GetPluginFactory";
            return;
        }
        for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
        {
            PClassInfo info {};
            if (factory->getClassInfo (i, &info) != kResultOk || std::strcmp (info.category, kVstAudioEffectClass) != 0)
                continue;
            // createInstance and queryInterface each hand over a counted reference, which the
            // destructor gives back.
            void* made = nullptr;
            if (factory->createInstance (info.cid, Vst::IComponent_iid, &made) == kResultOk)
                component = static_cast<Vst::IComponent*> (made);
        }
        if (component == nullptr || component->initialize (nullptr) != kResultOk)
        {
            error = "no audio component";
            return;
        }
        if (component->queryInterface (Vst::IAudioProcessor_iid, reinterpret_cast<void**> (&processor)) != kResultOk || processor == nullptr)
            error = "no IAudioProcessor";
    }

    ~Vst3Impl() override
    {
        // Processing has to end before the interfaces go. The component is terminated before its
        // last reference here is dropped, and the factory goes after the objects it made. The null
        // tests cover a constructor that gave up early.
        stop();
        if (processor != nullptr)
            processor->release();
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        if (factory != nullptr)
            factory->release();
    }

    bool prepare (double rate, int maxBlock, std::string& error) override
    {
        // VST3 allows bus and processing setup to change only while the component is inactive, so
        // a second prepare() first undoes the earlier one. The component itself is kept, and with
        // it the state it holds.
        stop();
        Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
        processor->setBusArrangements (&stereo, 1, &stereo, 1);
        // A VST3 host activates the buses it connects; the wrapper leaves the others silent.
        component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxBlock, rate };
        if (processor->setupProcessing (setup) != kResultOk || component->setActive (true) != kResultOk)
        {
            error = "setupProcessing or setActive refused";
            return false;
        }
        processor->setProcessing (true);
        // Each prepare() starts the transport at position zero again, playing at 120 beats per
        // minute.
        context = {};
        context.sampleRate = rate;
        context.tempo = 120.0;
        context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kProjectTimeMusicValid;
        // Set only after activation succeeded, so stop() does not deactivate a component that
        // refused.
        active = true;
        return true;
    }

    bool process (const float* const* in, float* const* out, int numSamples, std::string& error) override
    {
        Vst::AudioBusBuffers input {}, output {};
        input.numChannels = output.numChannels = 2;
        // The VST3 structures have no const form for input channels; the cast only satisfies the
        // type. numSamples is passed on as given, even when it exceeds the prepared maximum, which
        // is how a test sends an oversized block.
        input.channelBuffers32 = const_cast<float**> (in);
        output.channelBuffers32 = const_cast<float**> (out);
        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = numSamples;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &input;
        data.outputs = &output;
        data.processContext = &context;
        const auto result = processor->process (data);
        // The position moves on after the call, so the plug-in sees the time at which the block
        // starts. Musical time counts quarter notes: 512 samples at 48000 Hz and 120 beats per
        // minute add 512 / 48000 * 120 / 60, about 0.0213. The sample rate comes from prepare()
        // and is zero before it.
        context.projectTimeSamples += numSamples;
        context.projectTimeMusic += numSamples / context.sampleRate * context.tempo / 60.0;
        if (result != kResultOk)
            error = "process returned " + std::to_string (result);
        return result == kResultOk;
    }

    int restore (const void* data, std::size_t size) override
    {
        // The stream is built on a vector, so the caller's read-only bytes are copied into one
        // that lives until setState returns.
        std::vector<char> bytes (static_cast<const char*> (data), static_cast<const char*> (data) + size);
        lumenoid::Vst3ByteStream stream (bytes);
        return component->setState (&stream);
    }

    bool save (std::vector<char>& out) override
    {
        out.clear();
        lumenoid::Vst3ByteStream stream (out);
        return component->getState (&stream) == kResultOk;
    }

private:
    // Undoes prepare() in reverse order, processing first and then activation. Does nothing when
    // inactive, so prepare() and the destructor can call it unconditionally.
    void stop()
    {
        if (! active)
            return;
        processor->setProcessing (false);
        component->setActive (false);
        active = false;
    }

    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::ProcessContext context {};
    bool active = false;
};

//==============================================================================
/** Port indices of JUCE's LV2 plug-in, read from the bundle's dsp.ttl by symbol. */
struct Lv2Ports
{
    // -1 marks a port whose symbol was not found.
    int audioIn[2] = { -1, -1 }, audioOut[2] = { -1, -1 };
    int atomIn = -1, atomOut = -1, latency = -1, freeWheeling = -1, enabled = -1;
    int count = 0;
};

// A plain text search, not a Turtle parser: it relies on the spelling and the one-block-per-port
// layout that it looks for. An unreadable file leaves the indices at -1, which the Lv2Impl
// constructor reports as missing ports.
Lv2Ports readPorts (const std::string& bundle)
{
    Lv2Ports ports;
    FILE* f = std::fopen ((bundle + "/dsp.ttl").c_str(), "rb");
    if (f == nullptr)
        return ports;
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread (buffer, 1, sizeof (buffer), f)) > 0;)
        text.append (buffer, n);
    std::fclose (f);

    // Each port is one "[ ... ]" block with its lv2:index and lv2:symbol.
    for (std::size_t at = 0; (at = text.find ("lv2:index ", at)) != std::string::npos; at += 10)
    {
        // The 10 is the length of "lv2:index ", so atoi starts at the digits and stops at the
        // first character after them.
        const int index = std::atoi (text.c_str() + at + 10);
        // The brackets around the index bound the port's block. A symbol found beyond the closing
        // bracket belongs to a later port, so the entry is skipped and not paired with the wrong
        // name.
        const auto open = text.rfind ('[', at), close = text.find (']', at);
        const auto symbolAt = text.find ("lv2:symbol \"", open);
        if (open == std::string::npos || close == std::string::npos || symbolAt == std::string::npos || symbolAt > close)
            continue;
        // Skips the 12 characters of lv2:symbol, the space and the opening quote; the name runs up
        // to the next quote.
        const auto start = symbolAt + 12;
        const auto symbol = text.substr (start, text.find ('"', start) - start);
        ports.count = std::max (ports.count, index + 1);
        // clang-format off
        if      (symbol == "audio_in_1")   ports.audioIn[0] = index;
        else if (symbol == "audio_in_2")   ports.audioIn[1] = index;
        else if (symbol == "audio_out_1")  ports.audioOut[0] = index;
        else if (symbol == "audio_out_2")  ports.audioOut[1] = index;
        else if (symbol == "in")           ports.atomIn = index;
        else if (symbol == "out")          ports.atomOut = index;
        else if (symbol == "latency")      ports.latency = index;
        else if (symbol == "freeWheeling") ports.freeWheeling = index;
        else if (symbol == "enabled")      ports.enabled = index;
        // clang-format on
    }
    return ports;
}

class Lv2Impl final : public FormatInstance::Impl
{
public:
    // The bundle is the binary's folder: "/p/A.lv2/A.so" gives "/p/A.lv2". It is declared before
    // ports, so it is already built when readPorts() uses it. An instance is made here with
    // provisional settings because state can only be saved or restored on a live one, and callers
    // may do that before prepare().
    Lv2Impl (void* module, const std::string& binary, std::string& error)
        : bundle (binary.substr (0, binary.rfind ('/'))), ports (readPorts (bundle))
    {
        using GetDescriptor = const LV2_Descriptor* (*) (uint32_t);
        auto* get = reinterpret_cast<GetDescriptor> (dlsym (module, "lv2_descriptor"));
        descriptor = get != nullptr ? get (0) : nullptr;
        if (descriptor == nullptr)
            error = "no lv2_descriptor";
        else if (ports.audioIn[1] < 0 || ports.audioOut[1] < 0 || ports.atomIn < 0 || ports.atomOut < 0)
            error = "ports not found in " + bundle + "/dsp.ttl";
        else if (! instantiate (48000.0, 512))
            error = "instantiate failed";
        else if ((state = static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface))) == nullptr)
            error = "no state interface";
    }

    ~Lv2Impl() override { release(); }

    bool prepare (double rate, int maxBlock, std::string& error) override
    {
        // LV2 fixes the sample rate when an instance is created, so this replaces the instance.
        // State restored earlier is not carried over to the new one.
        if (! instantiate (rate, maxBlock))
        {
            error = "instantiate failed";
            return false;
        }
        return true;
    }

    bool process (const float* const* in, float* const* out, int numSamples, std::string&) override
    {
        // The caller may pass different buffers for each block, so the audio ports are connected
        // again every time.
        for (int c = 0; c < 2; ++c)
        {
            descriptor->connect_port (instance, (uint32_t) ports.audioIn[c], const_cast<float*> (in[c]));
            descriptor->connect_port (instance, (uint32_t) ports.audioOut[c], out[c]);
        }
        // An empty event sequence: the size counts only the body header, with no events behind it.
        // The output atom's header is also set again before each run, because the plug-in
        // overwrites it with what it wrote.
        eventsIn.atom.size = sizeof (LV2_Atom_Sequence_Body);
        eventsIn.atom.type = uridMap() (LV2_ATOM__Sequence);
        eventsIn.body = {};
        auto* outSequence = reinterpret_cast<LV2_Atom_Sequence*> (eventsOut.data());
        outSequence->atom.size = (uint32_t) (eventsOut.size() - sizeof (LV2_Atom));
        outSequence->atom.type = uridMap() (LV2_ATOM__Chunk);
        descriptor->run (instance, (uint32_t) numSamples);
        // LV2's run returns nothing, so a failure inside the plug-in cannot be reported here.
        return true;
    }

    int restore (const void* data, std::size_t size) override
    {
        // The value is offered as an atom String, the text form in which the wrapper keeps its
        // state. The plug-in reads the caller's bytes in place, so they must stay valid until
        // restore returns.
        Value value { data, size, uridMap() (LV2_ATOM__String) };
        return (int) state->restore (instance, &Value::retrieve, &value, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    }

    bool save (std::vector<char>& out) override
    {
        out.clear();
        return state->save (instance, &store, &out, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr) == LV2_STATE_SUCCESS;
    }

private:
    struct Value
    {
        const void* data;
        std::size_t size;
        LV2_URID type;

        // Answers every key with the same bytes, so the plug-in's own key need not be known.
        static const void* retrieve (LV2_State_Handle self, uint32_t, size_t* size, uint32_t* type, uint32_t* flags)
        {
            const auto& v = *static_cast<const Value*> (self);
            *size = v.size;
            *type = v.type;
            *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
            return v.data;
        }
    };

    // The bytes are copied because the plug-in's pointer need only hold during this call. The key
    // is ignored, and assign replaces the content, so if several values are stored the last one
    // remains.
    static LV2_State_Status store (LV2_State_Handle self, uint32_t, const void* value, size_t size, uint32_t, uint32_t)
    {
        auto& out = *static_cast<std::vector<char>*> (self);
        out.assign (static_cast<const char*> (value), static_cast<const char*> (value) + size);
        return LV2_STATE_SUCCESS;
    }

    // Also serves as re-creation: the old instance is released first. On failure instance stays
    // null, so a later release() does nothing.
    bool instantiate (double rate, int maxBlock)
    {
        release();
        blockLength = maxBlock;
        // The option points at the blockLength member and does not hold the number itself, so the
        // member is set first. The zeroed entry after it ends the list.
        options[0] = { LV2_OPTIONS_INSTANCE, 0, uridMap() (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), uridMap() (LV2_ATOM__Int), &blockLength };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
        mapFeature = { LV2_URID__map, &uridMap().feature };
        optionsFeature = { LV2_OPTIONS__options, options };
        // Tells the plug-in that blocks stay within the maximum length given above. process() does
        // not enforce this, so it is up to the caller.
        boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* features[] = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };
        // The bundle path is passed with a trailing slash, so that a file name can be appended to
        // it directly.
        instance = descriptor->instantiate (descriptor, rate, (bundle + "/").c_str(), features);
        if (instance == nullptr)
            return false;
        latency = 0.0f;
        freeWheeling = 0.0f;
        enabled = 1.0f;
        // These ports stay connected to members of this object for the instance's whole life, so
        // only the audio ports need connecting per block. The control values are set before the
        // plug-in can read them.
        descriptor->connect_port (instance, (uint32_t) ports.atomIn, &eventsIn);
        descriptor->connect_port (instance, (uint32_t) ports.atomOut, eventsOut.data());
        // Control ports are optional: one that dsp.ttl does not name keeps index -1, which must
        // not reach connect_port as a huge unsigned number.
        if (ports.latency >= 0)
            descriptor->connect_port (instance, (uint32_t) ports.latency, &latency);
        if (ports.freeWheeling >= 0)
            descriptor->connect_port (instance, (uint32_t) ports.freeWheeling, &freeWheeling);
        if (ports.enabled >= 0)
            descriptor->connect_port (instance, (uint32_t) ports.enabled, &enabled);
        if (descriptor->activate != nullptr)
            descriptor->activate (instance);
        return true;
    }

    // Deactivates before cleanup, as LV2 requires of an active instance. Clearing the pointer
    // makes repeated calls harmless, and the early return also covers a constructor that never
    // found a descriptor.
    void release()
    {
        if (instance == nullptr)
            return;
        if (descriptor->deactivate != nullptr)
            descriptor->deactivate (instance);
        descriptor->cleanup (instance);
        instance = nullptr;
    }

    std::string bundle;
    Lv2Ports ports;
    const LV2_Descriptor* descriptor = nullptr;
    const LV2_State_Interface* state = nullptr;
    LV2_Handle instance = nullptr;
    int32_t blockLength = 512;
    LV2_Options_Option options[2] {};
    LV2_Feature mapFeature {}, optionsFeature {}, boundedFeature {};
    LV2_Atom_Sequence eventsIn {};
    // Held as 64-bit words because LV2 atoms need 8-byte alignment. The vector is never resized,
    // so the address given to the output port stays valid.
    std::vector<std::uint64_t> eventsOut = std::vector<std::uint64_t> (1024);
    float latency = 0, freeWheeling = 0, enabled = 1;
};
} // namespace

//==============================================================================
FormatInstance::FormatInstance (Format format, const std::string& binary)
{
    void* module = loadBinary (binary, lastError);
    if (module == nullptr)
        return;
    // The implementation is kept even if its constructor reported an error, so that the destructor
    // can release what it had obtained. The non-empty lastError keeps the other methods away from
    // it.
    if (format == Format::vst3)
        impl = new Vst3Impl (module, lastError);
    else
        impl = new Lv2Impl (module, binary, lastError);
}

FormatInstance::~FormatInstance()
{
    delete impl;
}

bool FormatInstance::prepare (double rate, int maxBlock)
{
    // The error test comes first and short-circuits, so impl is not touched after a failed load.
    return lastError.empty() && impl->prepare (rate, maxBlock, lastError);
}

bool FormatInstance::process (const float* const* in, float* const* out, int numSamples)
{
    return lastError.empty() && impl->process (in, out, numSamples, lastError);
}

int FormatInstance::restore (const void* data, std::size_t size)
{
    // -1 stands for an instance that already failed; it is non-zero, so callers read it as a
    // refusal.
    return lastError.empty() ? impl->restore (data, size) : -1;
}

bool FormatInstance::save (std::vector<char>& out)
{
    return lastError.empty() && impl->save (out);
}

// For VST3 the path is worked out from the bundle's name without looking at the disk: "/p/A.vst3"
// gives "/p/A.vst3/Contents/x86_64-linux/A.so". The bundle path must not end in a slash, or the
// name comes out empty. For LV2 the folder is searched, and the result is empty if it cannot be
// opened or has no match.
std::string binaryInBundle (FormatInstance::Format format, const std::string& bundle)
{
    if (format == FormatInstance::Format::vst3)
    {
        const auto name = bundle.substr (bundle.rfind ('/') + 1);
        return bundle + "/Contents/x86_64-linux/" + name.substr (0, name.rfind ('.')) + ".so";
    }
    std::string found;
    if (DIR* dir = opendir (bundle.c_str()))
    {
        while (const dirent* entry = readdir (dir))
        {
            const std::string name = entry->d_name;
            // The length test leaves out a file called just ".so". With several matches the last
            // one listed wins, and readdir promises no order.
            if (name.size() > 3 && name.compare (name.size() - 3, 3, ".so") == 0)
                found = bundle + "/" + name;
        }
        closedir (dir);
    }
    return found;
}
} // namespace lumenoid::formatentry
