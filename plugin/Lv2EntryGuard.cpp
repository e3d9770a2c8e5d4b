// The LV2 binary's entry point, in front of JUCE's LV2 wrapper.
//
// The wrapper's own lv2_descriptor is compiled under another name (cmake/LumenoidFormatGuards.cmake);
// the descriptor here is JUCE's with the state interface taken over. JUCE's restore decodes the
// state text from the size written before its Base64 text and allocates that size unchecked (a
// negative one throws std::bad_alloc out of the plug-in). The restore here passes JUCE a retrieve
// function that withholds any text the decoder would misread (WrapperStateCheck): the instance then
// keeps what it has (a new instance its defaults) and the host is told the restore failed. No
// exception leaves instantiate, save or restore. The handle the host gets stays JUCE's, so the
// editor's instance access and every other call reach the wrapper unchanged.
#include "plugin/state/WrapperStateCheck.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <mutex>
#include <unordered_map>

// JUCE's entry point, renamed at build time.
extern "C" const LV2_Descriptor* lumenoidJuceLv2Descriptor (uint32_t index);

namespace
{
const LV2_Descriptor& juceDescriptor()
{
    static const LV2_Descriptor* d = lumenoidJuceLv2Descriptor (0);
    return *d;
}

/** atom:String as each live instance's host maps it, by instance. */
class StringTypes
{
public:
    static StringTypes& get()
    {
        static StringTypes t;
        return t;
    }

    void add (LV2_Handle instance, LV2_URID type)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        types[instance] = type;
    }

    void remove (LV2_Handle instance)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        types.erase (instance);
    }

    /** 0 when the instance is unknown. */
    LV2_URID find (LV2_Handle instance)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto it = types.find (instance);
        return it != types.end() ? it->second : 0;
    }

private:
    std::mutex mutex;
    std::unordered_map<LV2_Handle, LV2_URID> types;
};

LV2_URID mapStringType (const LV2_Feature* const* features)
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
    {
        if (std::strcmp ((*f)->URI, LV2_URID__map) == 0 && (*f)->data != nullptr)
        {
            const auto* map = static_cast<const LV2_URID_Map*> ((*f)->data);
            return map->map (map->handle, LV2_ATOM__String);
        }
    }
    return 0;
}

LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features)
{
    try
    {
        auto* instance = juceDescriptor().instantiate (&juceDescriptor(), rate, bundle, features);
        if (instance != nullptr)
            StringTypes::get().add (instance, mapStringType (features));
        return instance;
    }
    catch (...)
    {
        return nullptr;
    }
}

void cleanup (LV2_Handle instance)
{
    StringTypes::get().remove (instance);
    juceDescriptor().cleanup (instance);
}

const LV2_State_Interface* juceState()
{
    static const auto* s = static_cast<const LV2_State_Interface*> (juceDescriptor().extension_data (LV2_STATE__interface));
    return s;
}

LV2_State_Status save (LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t flags, const LV2_Feature* const* features)
{
    try
    {
        return juceState()->save (instance, store, handle, flags, features);
    }
    catch (...)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

/** The host's retrieve function, and whether a text was withheld from JUCE. */
struct CheckedRetrieve
{
    LV2_State_Retrieve_Function retrieve;
    LV2_State_Handle handle;
    LV2_URID stringType; ///< 0: unknown, every value is checked as text
    bool withheld = false;

    static const void* call (LV2_State_Handle self, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        auto& c = *static_cast<CheckedRetrieve*> (self);
        size_t n = 0;
        uint32_t t = 0, f = 0;
        const void* value = c.retrieve (c.handle, key, &n, &t, &f);
        if (value != nullptr && (c.stringType == 0 || t == c.stringType)
            && ! lumenoid::WrapperStateCheck::isIntactLv2Text (static_cast<const char*> (value), n))
        {
            c.withheld = true;
            value = nullptr;
        }
        if (size != nullptr)
            *size = value != nullptr ? n : 0;
        if (type != nullptr)
            *type = value != nullptr ? t : 0;
        if (flags != nullptr)
            *flags = value != nullptr ? f : 0;
        return value;
    }
};

LV2_State_Status restore (LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t flags, const LV2_Feature* const* features)
{
    if (retrieve == nullptr)
        return LV2_STATE_ERR_UNKNOWN;
    CheckedRetrieve checked { retrieve, handle, StringTypes::get().find (instance) };
    try
    {
        const auto status = juceState()->restore (instance, &CheckedRetrieve::call, &checked, flags, features);
        return checked.withheld ? LV2_STATE_ERR_UNKNOWN : status;
    }
    catch (...)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

const void* extensionData (const char* uri)
{
    if (uri != nullptr && std::strcmp (uri, LV2_STATE__interface) == 0 && juceState() != nullptr)
    {
        static const LV2_State_Interface guarded { &save, &restore };
        return &guarded;
    }
    return juceDescriptor().extension_data (uri);
}
} // namespace

extern "C" __attribute__ ((visibility ("default"))) const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    if (index != 0 || lumenoidJuceLv2Descriptor (0) == nullptr)
        return nullptr;
    static const LV2_Descriptor guarded = [] {
        auto d = juceDescriptor();
        d.instantiate = &instantiate;
        d.cleanup = &cleanup;
        d.extension_data = &extensionData;
        return d;
    }();
    return &guarded;
}
