// The built bundles carry The Gate's presets where the loaded plug-in looks for them: the loader
// names each format's binary, the bundle folder is found from it, and the scan lists every shipped
// preset in order; a bad file added to a copy of a bundle is skipped with its message.
#include "layers/gate/logic/GatePresetManager.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <dlfcn.h>

namespace lumenoid
{
namespace
{
struct BundleCase
{
    const char* name;
    const char* binary;     // the built binary
    const char* entryPoint; // a symbol the binary exports, "" for the running program's own code
    const char* bundle;     // the folder the scan must take as the bundle
    friend void PrintTo (const BundleCase& c, std::ostream* os) { *os << c.name; }
};

const BundleCase bundleCases[] = {
    { "vst3", LUMENOID_VST3_PATH "/Contents/x86_64-linux/Lumenoid.so", "GetPluginFactory", LUMENOID_VST3_PATH },
    { "lv2", LUMENOID_LV2_PATH "/libLumenoid.so", "lv2_descriptor", LUMENOID_LV2_PATH },
    { "standalone", LUMENOID_STANDALONE_PATH, "", "" },
};

std::string idsOf (const GatePresetManager& m)
{
    std::string ids;
    for (const auto& p : m.presets)
        ids += (ids.empty() ? "" : ",") + p.id;
    return ids;
}

const char* const kShippedOrder = "flux,tide,ember,prism,ribbon,contour,burst,triad";

class GatePresetBundles : public ::testing::TestWithParam<BundleCase>
{};

TEST_P (GatePresetBundles, LoadedBinaryFindsItsShippedPresets)
{
    const auto& c = GetParam();
    const juce::File binaryFile (c.binary);
    ASSERT_TRUE (binaryFile.existsAsFile()) << c.binary;

    juce::File binary = binaryFile;
    if (c.entryPoint[0] != 0)
    {
        // What the plug-in's own scan does: ask the loader which file holds its code.
        void* handle = ::dlopen (c.binary, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (handle, nullptr) << ::dlerror();
        void* symbol = ::dlsym (handle, c.entryPoint);
        ASSERT_NE (symbol, nullptr);
        binary = GatePresetManager::binaryContaining (symbol);
        ::dlclose (handle);
        EXPECT_EQ (binary.getFullPathName(), binaryFile.getFullPathName());
    }
    const auto bundle = GatePresetManager::bundleFolderFor (binary);
    EXPECT_EQ (bundle.getFullPathName(), c.bundle[0] != 0 ? juce::File (c.bundle).getFullPathName() : binaryFile.getParentDirectory().getFullPathName());

    GatePresetManager m;
    m.scanPresetsFolder (GatePresetManager::presetsFolderIn (bundle), false);
    EXPECT_EQ (idsOf (m), kShippedOrder);
    EXPECT_TRUE (m.getSkipMessages().empty());
}

INSTANTIATE_TEST_SUITE_P (Formats, GatePresetBundles, ::testing::ValuesIn (bundleCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (GatePresetBundles, BadFileInACopiedBundleIsSkippedWithItsMessage)
{
    const juce::TemporaryFile temp;
    const auto copy = temp.getFile().getChildFile ("Lumenoid.vst3");
    ASSERT_TRUE (juce::File (LUMENOID_VST3_PATH).copyDirectoryTo (copy));
    const auto presets = GatePresetManager::presetsFolderIn (GatePresetManager::bundleFolderFor (copy.getChildFile ("Contents/x86_64-linux/Lumenoid.so")));
    ASSERT_TRUE (presets.getChildFile ("broken").createDirectory());
    ASSERT_TRUE (presets.getChildFile ("broken/broken.params.json").replaceWithText ("{ \"schemaVersion\": 1, "));

    GatePresetManager m;
    m.scanPresetsFolder (presets, false);
    EXPECT_EQ (idsOf (m), kShippedOrder);
    ASSERT_EQ (m.getSkipMessages().size(), 1u);
    EXPECT_NE (m.getSkipMessages()[0].find ("\"broken\""), std::string::npos) << m.getSkipMessages()[0];

    // Nothing good left: the built-in presets stand in.
    for (const auto& folder : presets.findChildFiles (juce::File::findDirectories, false, "*"))
        if (folder.getFileName() != "broken")
            folder.deleteRecursively();
    m.scanPresetsFolder (presets, false);
    EXPECT_EQ (idsOf (m), "flux,tide,ember,prism");
    EXPECT_FALSE (m.presets[0].isFlux) << "the built-in record names no engine";
    copy.getParentDirectory().deleteRecursively();
}
} // namespace
} // namespace lumenoid
