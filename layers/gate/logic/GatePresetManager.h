#pragma once

#include "layers/gate/logic/GatePresetManifest.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace lumenoid
{
/** Which catalogue a scan builds; the system has one. */
enum class PresetCatalog
{
    Gate
};

//==============================================================================
/** The ordered list of presets The Gate offers, rebuilt from the plug-in bundle at each opening.

    Bundle folder: the nearest ancestor of the plug-in binary whose name ends in ".vst3" or ".lv2",
    else the binary's own folder (the Standalone); presets lie in its "Contents/Resources/presets",
    one folder per preset holding "<folder name without extension>.params.json".
    A preset is listed when its file reads as valid, its id equals that base name, it is shown in
    The Gate and it has an engine; the list is sorted by engine, style and id. When nothing
    qualifies the four built-in presets are listed instead.

    Each skipped folder leaves one message: the folder name (escaped, at most 80 characters) and
    the reason, never the file's content. The messages of a scan are kept and written to standard
    error once, together. [message thread] */
class GatePresetManager
{
public:
    /** Replaces the list from the bundle that holds this code. */
    void scanPresets (PresetCatalog catalog);

    /** Replaces the list from the given presets folder (a missing folder lists the built-ins).
        `writeMessages` sends the skip messages to standard error. */
    void scanPresetsFolder (const juce::File& presetsFolder, bool writeMessages = true);

    /** The skip messages of the last scan, in listing order. */
    const std::vector<std::string>& getSkipMessages() const noexcept { return skipMessages; }

    /** The file of the executable or shared object that holds the code at `address`: for a
        shared object as the dynamic loader names it, for the main program (the Standalone) the
        running executable's real path, however the program was started; an empty File when the
        address lies in no loaded file. */
    static juce::File binaryContaining (const void* address);

    /** True when `address` lies in a loaded segment of the main program, not in a shared object. */
    static bool isInMainProgram (const void* address);

    /** The bundle folder for a plug-in binary (see the class comment). */
    static juce::File bundleFolderFor (const juce::File& binary);

    /** The presets folder inside a bundle folder. */
    static juce::File presetsFolderIn (const juce::File& bundleFolder);

    /** "Lumenoid: skipped preset folder \"<name>\": <reason>", the name escaped (printable ASCII
        but quote and backslash as they are, every other byte as \xNN) and cut to 80 characters. */
    static std::string skipMessage (const std::string& folderName, const std::string& reason);

    /** The catalogue order: a before b by rank (Flux ids, then Lines styles), then by id. */
    static bool comesBefore (const GatePresetManifest& a, const GatePresetManifest& b);

    /** Appends the four built-in presets: flux, tide, ember, prism. */
    static void appendBuiltIns (std::vector<GatePresetManifest>& list);

    std::vector<GatePresetManifest> presets;

private:
    std::vector<std::string> skipMessages;
};
} // namespace lumenoid
