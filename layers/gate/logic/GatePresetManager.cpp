/*
 * Finds the binary this code was loaded from, climbs to its bundle folder and turns each preset
 * folder there into a list entry or one skip message. scanPresets works out the path;
 * scanPresetsFolder does the rest: it reads through GatePresetReader, filters, sorts and falls
 * back to the built-ins. Each scan clears both `presets` and the skip messages first, so
 * references into either do not outlive a rescan. The helpers for paths, messages and order are
 * static and keep no state between calls.
 */
#include "layers/gate/logic/GatePresetManager.h"

#include "layers/gate/logic/GatePresetReader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

namespace lumenoid
{
namespace
{
/** Only its address is used: it lies inside the plug-in binary, which the loader can name. */
void gateBundleAnchor() {}

constexpr std::size_t kMaxShownNameChars = 80;

// Lower ranks list first. Flux ids take 0 to 3 and other Flux presets 4; Lines styles take 10 to
// 13 and other styles 14; a manifest with neither engine gets 100. A fifth Flux id fits before 10,
// but a longer table also needs its loop bound and fallback rank changed.
int rankOf (const GatePresetManifest& m)
{
    if (m.isFlux)
    {
        static const char* const kFluxOrder[] = { "flux", "tide", "ember", "prism" };
        for (int i = 0; i < 4; ++i)
            if (m.id == kFluxOrder[i])
                return i;
        return 4;
    }
    if (m.isLines)
    {
        static const char* const kStyleOrder[] = { "ribbon", "contour", "burst", "triad" };
        for (int i = 0; i < 4; ++i)
            if (m.lineStyle == kStyleOrder[i])
                return 10 + i;
        return 14;
    }
    return 100;
}
} // namespace

juce::File GatePresetManager::bundleFolderFor (const juce::File& binary)
{
    // Starts at the binary's parent and stops at the nearest match: /p/A.vst3/Contents/x/A.so
    // gives /p/A.vst3. The file system root is its own parent, which is what ends the climb when
    // no name matches.
    for (auto folder = binary.getParentDirectory();; folder = folder.getParentDirectory())
    {
        const auto name = folder.getFileName();
        if (name.endsWith (".vst3") || name.endsWith (".lv2"))
            return folder;
        if (folder.getParentDirectory() == folder)
            break;
    }
    return binary.getParentDirectory();
}

juce::File GatePresetManager::presetsFolderIn (const juce::File& bundleFolder)
{
    return bundleFolder.getChildFile ("Contents/Resources/presets");
}

std::string GatePresetManager::skipMessage (const std::string& folderName, const std::string& reason)
{
    std::string shown;
    bool cut = false;
    // Read as unsigned so that a byte such as 0xc3 prints as \xc3; a negative char would be
    // widened to ffffffc3.
    for (const unsigned char c : folderName)
    {
        char unit[5];
        if (c >= 0x20 && c < 0x7f)
            std::snprintf (unit, sizeof (unit), "%c", c);
        else
            std::snprintf (unit, sizeof (unit), "\\x%02x", (unsigned) c);
        // A unit is added whole or not at all, so the cut never splits an escape: with 78
        // characters shown, a four-character \xNN would make 82 and ends the name at 78.
        if (shown.size() + std::strlen (unit) > kMaxShownNameChars)
        {
            cut = true;
            break;
        }
        shown += unit;
    }
    return "Lumenoid: skipped preset folder \"" + shown + (cut ? "\"...: " : "\": ") + reason;
}

bool GatePresetManager::comesBefore (const GatePresetManifest& a, const GatePresetManifest& b)
{
    const int ra = rankOf (a), rb = rankOf (b);
    if (ra != rb)
        return ra < rb;
    return a.id < b.id; // std::string compares bytes as unsigned, shorter prefix first
}

void GatePresetManager::appendBuiltIns (std::vector<GatePresetManifest>& list)
{
    struct BuiltIn
    {
        const char* id;
        const char* name;
        const char* accent;
    };
    static const BuiltIn kBuiltIns[] = {
        { "flux", "FLUX", "#ff6ad5" },
        { "tide", "TIDE", "#33ccbf" },
        { "ember", "EMBER", "#ff7a33" },
        { "prism", "PRISM", "#d24dff" },
    };
    // Table order is list order, because scanPresetsFolder calls this after its sort.
    for (const auto& b : kBuiltIns)
    {
        GatePresetManifest m;
        m.id = b.id;
        m.name = b.name;
        m.accent = b.accent;
        m.author = "Lumenoid";
        list.push_back (std::move (m));
    }
}

bool GatePresetManager::isInMainProgram (const void* address)
{
    struct Search
    {
        std::uintptr_t address = 0;
        bool first = true, inMain = false;
    } search { reinterpret_cast<std::uintptr_t> (address) };

    // The loader lists the main program first; only its loaded segments are looked at.
    ::dl_iterate_phdr (
        [] (dl_phdr_info* info, size_t, void* data) -> int {
            // The lambda captures nothing, as a C callback requires; its state travels through the
            // data pointer. Returning nonzero ends the walk, so the shared objects after the main
            // program are not visited.
            auto& s = *static_cast<Search*> (data);
            if (! s.first)
                return 1;
            s.first = false;
            for (int i = 0; i < info->dlpi_phnum; ++i)
            {
                const auto& segment = info->dlpi_phdr[i];
                // Segment addresses are relative to the load base. The test below subtracts only
                // once address >= start holds, so it cannot wrap: start 0x1000 with size 0x200
                // holds 0x11ff but not 0x1200.
                const auto start = (std::uintptr_t) (info->dlpi_addr + segment.p_vaddr);
                if (segment.p_type == PT_LOAD && s.address >= start && s.address - start < segment.p_memsz)
                    s.inMain = true;
            }
            return 1;
        },
        &search);
    return search.inMain;
}

juce::File GatePresetManager::binaryContaining (const void* address)
{
    Dl_info info {};
    if (::dladdr (address, &info) == 0 || info.dli_fname == nullptr)
        return {};
    // For the main program (the Standalone) the loader names argv[0] as typed: a bare name when
    // it was started through PATH, which says nothing of where the file is. The kernel's link to
    // the running executable names the file itself.
    if (info.dli_fname[0] == 0 || isInMainProgram (address))
    {
        char path[4096] = {};
        // readlink writes no terminating zero, so the returned length bounds the text. If the link
        // cannot be read, JUCE's own lookup is used.
        const auto length = ::readlink ("/proc/self/exe", path, sizeof (path) - 1);
        if (length > 0)
            return juce::File (juce::String::fromUTF8 (path, (int) length));
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    }
    // A relative loader name is resolved against the current directory; getChildFile returns an
    // absolute one unchanged.
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (info.dli_fname));
}

void GatePresetManager::scanPresets (PresetCatalog)
{
    const auto binary = binaryContaining (reinterpret_cast<const void*> (&gateBundleAnchor));
    // An unknown binary passes on an empty File, which makes the scan list the built-ins.
    scanPresetsFolder (binary == juce::File() ? juce::File() : presetsFolderIn (bundleFolderFor (binary)));
}

void GatePresetManager::scanPresetsFolder (const juce::File& presetsFolder, bool writeMessages)
{
    presets.clear();
    skipMessages.clear();

    if (presetsFolder != juce::File() && presetsFolder.isDirectory())
    {
        // Every name, hidden ones included; files beside the folders are not presets.
        for (const auto& folder : presetsFolder.findChildFiles (juce::File::findDirectories, false, "*"))
        {
            const auto folderName = folder.getFileName().toStdString();
            const auto baseName = folder.getFileNameWithoutExtension();
            const auto presetFile = folder.getChildFile (baseName + ".params.json");
            const auto skip = [&] (const std::string& reason) { skipMessages.push_back (skipMessage (folderName, reason)); };

            std::string bytes;
            auto result = GatePresetReader::readFileBytes (presetFile, bytes);
            if (! result.ok)
            {
                skip (result.reason);
                continue;
            }
            // Fresh for each folder: the reader fills the record as it goes and appends to its
            // lists, so a rejected file can leave it half filled.
            GatePresetManifest manifest;
            result = GatePresetReader::readText (bytes.data(), bytes.size(), presetFile, manifest);
            if (! result.ok)
                skip (result.reason);
            else if (manifest.id != baseName.toStdString())
                skip ("id mismatch");
            else if (! manifest.showInGate)
                skip ("hidden");
            else if (! manifest.isFlux && ! manifest.isLines)
                skip ("no engine");
            else
                presets.push_back (std::move (manifest));
        }
        // Directory listings come in no promised order; sorting makes the catalogue the same on
        // each scan.
        std::sort (presets.begin(), presets.end(), comesBefore);
    }

    if (presets.empty())
        appendBuiltIns (presets);

    if (writeMessages && ! skipMessages.empty())
    {
        // Joined first so that the messages go out in a single write call to the stream.
        std::string all;
        for (const auto& m : skipMessages)
            all += m + "\n";
        std::fputs (all.c_str(), stderr);
        std::fflush (stderr);
    }
}
} // namespace lumenoid
