/*
 * Turns one plug-in description into instances and renders them as tracks. A load call must
 * succeed before createInstance() will work, and the first instance of a plug-in with a known
 * binary attaches the probe. prepareAll() prepares the tracks present and keeps the rate and block
 * size for instances that addTrack() creates later; addTrack() does not call prepare() itself.
 * tracksLock guards the track list, not the transport, between the message and render threads.
 */
#include "testhost/TestHost.h"

#include <cstdlib>

namespace lumenoid
{
TestHost::TestHost()
{
    // The order matters: loadVst3() asks for format 0, loadLv2() and loadDescription() for format
    // 1.
    formats.addFormat (new juce::VST3PluginFormat());
    formats.addFormat (new juce::LV2PluginFormat());
}

TestHost::~TestHost()
{
    // The instances must go while the probe and the formats, which are members destroyed later,
    // still exist.
    removeAllTracks();
    probe.detach();
}

juce::File TestHost::findBuiltBundle (Format format)
{
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const juce::String leaf = format == Format::vst3 ? "VST3/Lumenoid.vst3" : "LV2/Lumenoid.lv2";

    // The tools and the tests sit one folder below the build folder.
    for (auto dir = exe.getParentDirectory(); dir.exists() && ! dir.isRoot(); dir = dir.getParentDirectory())
    {
        const auto artefacts = dir.getChildFile ("Lumenoid_artefacts");
        if (! artefacts.isDirectory())
            continue;
        // The first match wins, so a Release bundle hides a newer Debug one. If none matches, the
        // search goes on in the parent folder.
        for (const auto& config : { "Release", "RelWithDebInfo", "Debug", "MinSizeRel", "" })
        {
            const auto bundle = artefacts.getChildFile (config).getChildFile (leaf);
            if (bundle.isDirectory())
                return bundle;
        }
    }
    return {};
}

// Takes the first description found. It does not set binary, which loadLumenoid() does beforehand;
// a failure leaves the earlier description in place.
bool TestHost::loadVst3 (const juce::File& bundle, juce::String& error)
{
    auto* format = formats.getFormat (0);
    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, bundle.getFullPathName());
    if (found.isEmpty())
    {
        error = "no VST3 plug-in in " + bundle.getFullPathName();
        return false;
    }
    description = *found.getFirst();
    loaded = true;
    return true;
}

bool TestHost::loadLv2 (const juce::String& uri, const juce::String& searchPath, juce::String& error)
{
    auto* format = formats.getFormat (1);
    // juce::FileSearchPath separates folders with semicolons, LV2_PATH with colons: /a;/b becomes
    // /a:/b. The variable changes for the whole process.
    setenv ("LV2_PATH", searchPath.replaceCharacter (';', ':').toRawUTF8(), 1);
    format->searchPathsForPlugins (juce::FileSearchPath (searchPath), true, false);

    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, uri);
    if (found.isEmpty())
    {
        error = "no LV2 plug-in " + uri + " in " + searchPath;
        return false;
    }
    description = *found.getFirst();
    loaded = true;
    return true;
}

bool TestHost::loadLumenoid (Format format, juce::String& error, const juce::File& bundleIn)
{
    const auto bundle = bundleIn != juce::File() ? bundleIn : findBuiltBundle (format);
    if (! bundle.isDirectory())
    {
        error = "the built plug-in bundle was not found (build the Lumenoid_VST3 and Lumenoid_LV2 targets)";
        return false;
    }
    binary = PluginHubProbe::findBinaryInBundle (bundle);

    if (format == Format::vst3)
        return loadVst3 (bundle, error);
    // LV2 searches the folder that holds the bundle, so LV2/Lumenoid.lv2 is passed as LV2.
    return loadLv2 (kLumenoidLv2Uri, bundle.getParentDirectory().getFullPathName(), error);
}

bool TestHost::loadLumenoidScannedApart (Format format, const juce::File& describer, juce::String& error, const juce::File& bundleIn)
{
    const auto bundle = bundleIn != juce::File() ? bundleIn : findBuiltBundle (format);
    // coreutils' timeout ends a describer that hangs, so reading its output always ends.
    juce::ChildProcess child;
    // The describer is told to end after 60 s and killed 5 s later, so a hung one holds up the
    // read below for about 65 s.
    const juce::StringArray args { "timeout", "-k", "5", "60", describer.getFullPathName(), "describe", "--format",
                                   format == Format::vst3 ? "vst3" : "lv2", "--plugin", bundle.getFullPathName() };
    if (! child.start (args, juce::ChildProcess::wantStdOut))
    {
        error = "cannot start " + describer.getFullPathName();
        return false;
    }
    // Reading comes before waiting: a child blocked on a full pipe would never finish.
    const auto text = child.readAllProcessOutput();
    child.waitForProcessToFinish (30000);

    // Drops anything printed before the element. Without one the text is empty, parsing gives null
    // and the raw output goes into error.
    const auto xml = juce::parseXML (text.fromFirstOccurrenceOf ("<PLUGIN", true, false));
    juce::PluginDescription desc;
    if (xml == nullptr || ! desc.loadFromXml (*xml))
    {
        error = "no plug-in description from " + describer.getFileName() + ": " + text;
        return false;
    }
    loadDescription (desc, PluginHubProbe::findBinaryInBundle (bundle));
    return true;
}

void TestHost::loadDescription (const juce::PluginDescription& desc, const juce::File& binaryForProbe)
{
    description = desc;
    binary = binaryForProbe;
    loaded = true;
    if (desc.pluginFormatName == "LV2")
    {
        // The LV2 world must know the bundle: the description holds only the URI.
        const auto bundleParent = binaryForProbe.getParentDirectory().getParentDirectory().getFullPathName();
        setenv ("LV2_PATH", bundleParent.toRawUTF8(), 1);
        formats.getFormat (1)->searchPathsForPlugins (juce::FileSearchPath (bundleParent), true, false);
    }
}

std::unique_ptr<juce::AudioPluginInstance> TestHost::createInstance (juce::String& error, double sampleRateHz, int blockSize)
{
    if (! loaded)
    {
        error = "no plug-in loaded";
        return nullptr;
    }
    auto instance = formats.createPluginInstance (description, sampleRateHz, blockSize, error);
    // Attaching waits for an instance, as the binary is then loaded in this process; later
    // instances skip it.
    if (instance != nullptr && binary != juce::File() && ! probe.isAttached())
        probe.attach (binary);
    return instance;
}

// The transport's tempo is copied once; later changes are not passed on by this class. Names come
// from the current count, so they can repeat after a removal: with three tracks, removing the
// first makes the next one Track 3 again.
HostTrack& TestHost::addTrack (std::unique_ptr<juce::AudioPluginInstance> instance, const SignalGenerator& generator)
{
    auto track = std::make_unique<HostTrack> (std::move (instance), "Track " + juce::String (getNumTracks() + 1));
    auto g = generator;
    g.setTempo (transport.getTempo());
    track->setGenerator (g);
    track->setPlayHead (&transport);
    auto& ref = *track;
    // The track is fully set up before the lock, so a render waits only for the insertion. The
    // reference outlives vector growth, which moves just the pointers.
    const juce::ScopedLock lock (tracksLock);
    tracks.push_back (std::move (track));
    return ref;
}

HostTrack* TestHost::addTrack (const SignalGenerator& generator, juce::String& error)
{
    auto instance = createInstance (error, sampleRate, maxBlock);
    if (instance == nullptr)
        return nullptr;
    return &addTrack (std::move (instance), generator);
}

// An index out of range is ignored. Later tracks move down by one, which is why removeAllTracks()
// works from the end.
void TestHost::removeTrack (int index)
{
    std::unique_ptr<HostTrack> doomed;
    {
        const juce::ScopedLock lock (tracksLock);
        if (index < 0 || index >= (int) tracks.size())
            return;
        doomed = std::move (tracks[(size_t) index]);
        tracks.erase (tracks.begin() + index);
    }
    doomed.reset(); // outside the lock: a block may be waiting for it
}

void TestHost::removeAllTracks()
{
    while (getNumTracks() > 0)
        removeTrack (getNumTracks() - 1);
}

int TestHost::getNumTracks() const
{
    const juce::ScopedLock lock (tracksLock);
    return (int) tracks.size();
}

// The lock covers only the lookup. The index must be valid, and the reference lasts until that
// track is removed.
HostTrack& TestHost::getTrack (int index) const
{
    const juce::ScopedLock lock (tracksLock);
    return *tracks[(size_t) index];
}

bool TestHost::prepareAll (double sampleRateHz, int blockSize, int numChannels)
{
    sampleRate = sampleRateHz;
    maxBlock = blockSize;
    transport.setSampleRate (sampleRateHz);
    const juce::ScopedLock lock (tracksLock);
    bool ok = true;
    // prepare() stands left of &&, so the remaining tracks are still prepared after one refuses.
    for (auto& t : tracks)
        ok = t->prepare (sampleRateHz, blockSize, numChannels) && ok;
    return ok;
}

void TestHost::renderBlock (int numSamples)
{
    // Read once and advanced only after the loop, so all tracks render the same stretch of time.
    const auto start = transport.getPositionSamples();
    {
        const juce::ScopedLock lock (tracksLock);
        for (auto& t : tracks)
            t->renderNextBlock (start, numSamples);
    }
    transport.advance (numSamples);
}
} // namespace lumenoid
