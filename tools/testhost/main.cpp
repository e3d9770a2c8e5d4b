// lumenoid_testhost: loads the BUILT plug-in (VST3 or LV2) into this process through JUCE's
// hosting classes and drives it without an audio device. See printHelp() for the modes.
#include "testhost/GateRun.h"
#include "testhost/PassthroughCheck.h"
#include "testhost/RenderThread.h"
#include "testhost/TestHost.h"
#include "testhost/TrackThreads.h"
#include "testhost/XDisplayCheck.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>

using namespace lumenoid;

namespace
{
// An LV2 URI is an identifier that is looked up among the installed bundles; nothing is fetched
// from it.
constexpr const char* kX42EbuR128Uri = "http://gareus.org/oss/lv2/meters#EBUr128";

// The raw string is split in one place so that the list of signal names comes from SignalGenerator
// and follows its changes.
void printHelp()
{
    std::cout <<
        R"(lumenoid_testhost: runs the built Lumenoid plug-in (or another plug-in) in a host of the project's own.

usage: lumenoid_testhost <mode> [options]

modes:
  demo         Four generated tracks (kick on every beat, bass line, pad, hats) at 120 BPM,
               transport playing, one plug-in instance per track. With a display (DISPLAY set)
               the first instance's editor opens in a window and audio runs in real time until
               the window is closed or --seconds pass (default: until closed). Without a display
               it renders --seconds of audio (default 3) as fast as it can. Either way it then
               prints one line per track read back from the plug-in's hub: slot, name, colour,
               the peak held over the run, momentary and integrated loudness (track N holds
               slot N-1 with the palette's colour in both formats). With --lead-blocks every track renders
               on its own thread, as in a host that renders tracks in parallel, and the track
               --lead-track (default 1, the second) runs that many blocks ahead of the others
               (negative: behind), so the layer windows read the tracks at different positions.
               With --track, the tracks are the ones named instead (one instance each, in order).
  bench        Times --blocks blocks (default 2000) of --block frames (default 512), stereo, at
               --rate Hz (default 48000) for each plug-in named with --lv2 URI or --vst3 BUNDLE
               (any plug-in, several allowed, in order) and prints microseconds per block: the
               plug-ins take turns in 9 rounds and the median round counts, in wall-clock and
               in thread CPU time, with the CPU time as a multiple of the plug-in named last.
               With no plug-in named: Lumenoid VST3, Lumenoid LV2 and the x42 EBU R128 meter.
  describe     Prints the loaded plug-in's description as XML (JUCE's PluginDescription), so
               another process can create instances without scanning (a VST3 scan makes and
               destroys one instance, which uses up an instance number).
  gate         Tracks playing the --track signals in real time (needs a display and the plug-in's
               test variant, --plugin): opens The Gate through the plug-in's control, chooses
               --preset, enters full screen with --fullscreen, runs --seconds (default 3) and until
               The Gate has faded in and drawn two more frames, prints the Gate probe (window,
               preset, frames, audio features, the hub mix), writes
               --screenshot of the Gate window and closes The Gate again.
  passthrough  Feeds a signal through one instance and checks that every output sample equals
               its input bit for bit. Exit status 0 when bit-exact, 1 when not, 2 on errors.

options:
  --format vst3|lv2    plug-in format of Lumenoid (default vst3)
  --plugin BUNDLE      Lumenoid bundle to load (default: the built one beside this program)
  --seconds S          audio seconds (demo, passthrough; default 3 headless, 2 for passthrough)
  --rate HZ            sample rate (default 48000)
  --block N            frames per block (default 512; passthrough allows more than 4096)
  --channels 1|2       mono or stereo (passthrough; default 2)
  --signal NAME        passthrough signal: )"
              << SignalGenerator::kindNames().toStdString() << R"(
                       (default noise)
  --wav FILE           passthrough a WAV file instead of a generated signal
  --preset ID          gate: the preset to choose
  --fullscreen         gate: full screen
  --screenshot FILE    gate: PNG of the Gate window
  --lv2 URI            bench an LV2 plug-in by URI (searched in ~/.lv2, /usr/lib/lv2,
                       /usr/local/lib/lv2, LV2_PATH and beside the built Lumenoid bundle)
  --vst3 BUNDLE        bench a VST3 plug-in bundle
  --blocks N           bench block count (default 2000)
  --lead-blocks N      demo: one thread per track, one track N blocks ahead (negative: behind)
  --lead-track N       demo: the track (0-based) that leads or lags (default 1)
  --track SIGNAL       demo, gate: one track playing SIGNAL, repeatable: a signal name above,
                       sine:HZ:DBFS (e.g. sine:1000:-6), dc:LEVEL or wav:FILE
  --name NAME          demo: the host's name for the next track (UTF-8), repeatable, in track
                       order; the VST3 hands it to the plug-in (LV2 has no track names)
  --help               this text
)";
}

//==============================================================================
struct Options
{
    juce::String mode;
    TestHost::Format format = TestHost::Format::vst3;
    // A relative path counts from the working directory. Without --plugin this stays an empty
    // File, which is handed on as it is.
    juce::File bundle;
    // Zero or less means "not given": each mode then puts in its own default, and the demo with a
    // window runs until that is closed.
    double seconds = -1.0;
    double rate = 48000.0;
    int block = 512;
    int channels = 2;
    juce::String signal = "noise";
    // When set, passthrough reads this file and ignores `signal`.
    juce::File wav;
    int blocks = 2000;
    // Kept apart from leadBlocks because --lead-blocks 0 is a valid choice: a thread for each
    // track with no offset between them.
    bool parallel = false;
    int leadTrack = 1, leadBlocks = 0;
    juce::StringArray tracks; // demo: one signal per track
    juce::StringArray names;  // demo: the host's track names, in track order
    struct BenchTarget
    {
        // Tells how to read `id`: the plug-in's URI when true, else the full path of a VST3
        // bundle. The path is made absolute while parsing, since runBench builds a juce::File
        // straight from it.
        bool lv2;
        juce::String id;
    };
    std::vector<BenchTarget> benchTargets;
    juce::String preset;
    bool fullScreen = false;
    juce::File screenshot;
};

// Reads the mode and then the options from left to right, stopping at the first error. The mode is
// taken as any word here; main() rejects the ones it does not know.
bool parseOptions (int argc, char** argv, Options& o, juce::String& error)
{
    if (argc < 2)
    {
        error = "no mode given";
        return false;
    }
    o.mode = argv[1];
    for (int i = 2; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // Takes the argument after the option and moves `i` past it, so a branch must call it once
        // only. With nothing left it sets `error` and returns an empty string; the branch still
        // finishes, and the check at the end of the loop stops the parse.
        auto value = [&]() -> juce::String {
            if (i + 1 >= argc)
            {
                error = arg + " needs a value";
                return {};
            }
            return juce::String (argv[++i]);
        };

        if (arg == "--format")
        {
            const auto v = value();
            if (v == "vst3")
                o.format = TestHost::Format::vst3;
            else if (v == "lv2")
                o.format = TestHost::Format::lv2;
            else
                error = "unknown format " + v;
        }
        else if (arg == "--plugin")
            o.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (value());
        else if (arg == "--seconds")
            o.seconds = value().getDoubleValue();
        else if (arg == "--rate")
            o.rate = value().getDoubleValue();
        else if (arg == "--block")
            o.block = value().getIntValue();
        else if (arg == "--channels")
            o.channels = value().getIntValue();
        else if (arg == "--signal")
            o.signal = value();
        else if (arg == "--wav")
            o.wav = juce::File::getCurrentWorkingDirectory().getChildFile (value());
        else if (arg == "--blocks")
            o.blocks = value().getIntValue();
        else if (arg == "--lead-blocks")
        {
            o.parallel = true;
            o.leadBlocks = value().getIntValue();
        }
        else if (arg == "--track" && i + 1 < argc)
        {
            o.tracks.add (argv[++i]);
            // The generator is thrown away: it is built only to reject a wrong signal here, before
            // a plug-in is loaded. runDemo builds it again from the same text and relies on this
            // check.
            SignalGenerator check;
            if (! SignalGenerator::fromTrackSpec (o.tracks[o.tracks.size() - 1], check, error))
                return false;
        }
        else if (arg == "--name" && i + 1 < argc)
            o.names.add (juce::String::fromUTF8 (argv[++i]));
        else if (arg == "--lead-track")
            o.leadTrack = value().getIntValue();
        else if (arg == "--preset")
            o.preset = value();
        else if (arg == "--fullscreen")
            o.fullScreen = true;
        else if (arg == "--screenshot")
            o.screenshot = juce::File::getCurrentWorkingDirectory().getChildFile (value());
        else if (arg == "--lv2")
            o.benchTargets.push_back ({ true, value() });
        else if (arg == "--vst3")
            o.benchTargets.push_back ({ false, juce::File::getCurrentWorkingDirectory().getChildFile (value()).getFullPathName() });
        else
            error = "unknown option " + arg;

        if (error.isNotEmpty())
            return false;
    }
    // Checked once after the loop, so the order of the options does not matter. Text that is not a
    // number reads as 0 and fails here for the rate, block, block count and channels; the length
    // in seconds is not checked, as 0 has a meaning there.
    if (o.rate < 8000.0 || o.rate > 384000.0 || o.block < 1 || o.block > 65536 || o.blocks < 1 || (o.channels != 1 && o.channels != 2))
    {
        error = "an option is out of range";
        return false;
    }
    return true;
}

bool haveDisplay() { return xDisplayAccepts(); }

// X errors that reach the host's handler are reported and fail the run (exit status 3), as a
// strict host's would: the plug-in must trap the errors of its own connections. A bare X server
// (no window manager) lacks the atoms a desktop session has and JUCE then names atom 0 in its
// requests (BadAtom): they are interned first, as a window manager would. libX11 is loaded by
// JUCE at run time.
std::atomic<int> xErrorsReachingHost { 0 };

void strictXErrors()
{
    // The handle is never closed, because the handler and the connection opened below stay in use
    // until the process ends.
    auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    if (x11 == nullptr)
        return;
    using Handler = int (*) (Display*, XErrorEvent*);
    auto setHandler = reinterpret_cast<Handler (*) (Handler)> (dlsym (x11, "XSetErrorHandler"));
    auto openDisplay = reinterpret_cast<decltype (&XOpenDisplay)> (dlsym (x11, "XOpenDisplay"));
    auto internAtom = reinterpret_cast<decltype (&XInternAtom)> (dlsym (x11, "XInternAtom"));
    if (setHandler == nullptr || openDisplay == nullptr || internAtom == nullptr)
        return;
    // Xlib has one error handler for the whole process, and its default one ends the program. This
    // one counts the error and returns, so the run goes on and withXErrorCheck turns the count
    // into the exit status. The counter is atomic because the handler runs on whichever thread
    // meets the error.
    setHandler ([] (Display*, XErrorEvent* e) {
        std::fprintf (stderr, "lumenoid_testhost: X error reached the host's handler: code %d, request %d.%d\n",
                      (int) e->error_code, (int) e->request_code, (int) e->minor_code);
        xErrorsReachingHost.fetch_add (1);
        return 0;
    });
    // A null name makes Xlib use DISPLAY. Without a display the atoms are skipped, but the handler
    // above stays installed.
    if (auto* display = openDisplay (nullptr)) // stays open: the server keeps the atoms
        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                                  "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                                  "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                  "_NET_WM_STATE_FULLSCREEN", "_NET_WM_ALLOWED_ACTIONS", "_NET_FRAME_EXTENTS",
                                  "_NET_WORKAREA", "_MOTIF_WM_HINTS", "_WIN_HINTS", "KWM_WIN_DECORATION",
                                  "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE" })
            internAtom (display, name, False);
}

// Replaces only a success: 0 becomes 3 after an X error, while a 1 or 2 from the mode itself
// stays. The mode has finished by the time this runs, as its status is the argument, so errors
// from closing its windows count as well.
int withXErrorCheck (int status)
{
    if (xErrorsReachingHost.load() > 0 && status == 0)
        return 3;
    return status;
}

// Writes the colour without and with its alpha byte: 0xff0033aa gives "#0033aa (0xff0033aa)". The
// padding restores leading zeros, which toHexString drops.
juce::String colourText (std::uint32_t argb)
{
    return "#" + juce::String::toHexString ((int) (argb & 0xffffffu)).paddedLeft ('0', 6) + " (0x"
           + juce::String::toHexString ((int) argb).paddedLeft ('0', 8) + ")";
}

// Loudness is logarithmic, so silence has no finite value; a value that is not finite is printed
// as "-inf LUFS".
juce::String lufsText (double lufs)
{
    return std::isfinite (lufs) ? juce::String (lufs, 1) + " LUFS" : juce::String ("-inf LUFS");
}

/** The highest sample peak each hub slot published over a run, read after every block. */
struct HeldPeaks
{
    /** Reads every slot's last block. [render thread] */
    void update (const PluginHubProbe& probe)
    {
        // A slot that cannot be read keeps the peak it had, so a track that goes away during the
        // run does not lose its value.
        for (int slot = 0; slot < (int) peaks.size(); ++slot)
        {
            LumenoidHubProbeSlot s {};
            if (probe.readSlot (slot, s))
                peaks[(size_t) slot] = juce::jmax (peaks[(size_t) slot], s.peakL, s.peakR);
        }
    }

    // Indexed by hub slot. printHubTracks walks the same 128 slots and uses the index unchecked,
    // so the two sizes must change together.
    std::array<float, 128> peaks {};
};

// Loudness, name and colour are read from the hub now, at the end of the run, while the peak comes
// from the values collected during it. A slot that cannot be read gets no line.
void printHubTracks (const PluginHubProbe& probe, const HeldPeaks& held)
{
    for (int slot = 0; slot < 128; ++slot)
    {
        LumenoidHubProbeSlot s {};
        if (! probe.readSlot (slot, s))
            continue;
        std::cout << "slot " << slot << "  " << juce::String::fromUTF8 (s.name).paddedRight (' ', 10) << "  colour " << colourText (s.colour)
                  << "  peak " << juce::String (held.peaks[(size_t) slot], 3) << "  momentary " << lufsText (s.momentaryLufs)
                  << "  integrated " << lufsText (s.integratedLufs) << "\n";
    }
}

/** Prepares the demo's tracks so that track N holds hub slot N-1 in either format. JUCE's LV2
    hosting replaces the plug-in instance on every prepareToPlay and carries its state (the
    track's name and colour) over to the new one, which is made while the old one still holds
    its slot: it takes the lowest free slot, above the other tracks, and the old slot comes free.
    A second prepare of the same track, before the next one's, moves it back to that slot. */
bool prepareDemoTracks (TestHost& host, const Options& o)
{
    if (o.format == TestHost::Format::vst3)
        return host.prepareAll (o.rate, o.block, 2);
    // prepareAll is not used for LV2, so the transport gets its rate here; it needs it to turn
    // samples into beats.
    host.getTransport().setSampleRate (o.rate);
    // With four tracks in slots 0 to 3, the first prepare moves track 1 to slot 4 and the second
    // brings it back to 0. The passes must be the inner loop: two rounds over all tracks would
    // leave them in slots 3, 4, 0 and 1.
    for (int i = 0; i < host.getNumTracks(); ++i)
        for (int pass = 0; pass < 2; ++pass)
            if (! host.getTrack (i).prepare (o.rate, o.block, 2))
                return false;
    return true;
}

//==============================================================================
int runDemo (const Options& o)
{
    TestHost host;
    juce::String error;
    // Scanning apart keeps the track names at "Track 1" to "Track 4".
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    if (! host.loadLumenoidScannedApart (o.format, self, error, o.bundle))
    {
        std::cerr << error << "\n";
        return 2;
    }

    // Tempo and playing flag are set before the TrackThreads objects below are made, because those
    // copy the transport when constructed.
    host.getTransport().setTempo (120.0);
    host.getTransport().setPlaying (true);
    std::vector<SignalGenerator> signals;
    for (const auto& spec : o.tracks)
    {
        SignalGenerator g;
        SignalGenerator::fromTrackSpec (spec, g, error); // checked when parsed
        signals.push_back (std::move (g));
    }
    // The four generated tracks are used only when no --track was given; they are not added to the
    // named ones.
    if (signals.empty())
        for (auto kind : { SignalGenerator::Kind::kick, SignalGenerator::Kind::bass, SignalGenerator::Kind::pad, SignalGenerator::Kind::hats })
            signals.emplace_back (kind);
    for (const auto& signal : signals)
    {
        if (host.addTrack (signal, error) == nullptr)
        {
            std::cerr << error << "\n";
            return 2;
        }
    }
    if (! prepareDemoTracks (host, o))
    {
        std::cerr << "the plug-in refused a stereo layout\n";
        return 2;
    }
    // Not an error: the plug-in still runs and renders, only the lines read back from the hub are
    // missing.
    if (! host.getProbe().isAttached())
        std::cerr << "note: the plug-in's hub probe was not found; no per-track lines\n";
    // Names beyond the number of tracks are ignored. Name i belongs to track i, and the wait at
    // the end looks for it in slot i, which holds because prepareDemoTracks put the tracks in that
    // order.
    for (int i = 0; i < juce::jmin (o.names.size(), host.getNumTracks()); ++i)
    {
        juce::AudioProcessor::TrackProperties properties;
        properties.name = o.names[i];
        host.getTrack (i).getInstance().updateTrackProperties (properties);
    }

    HeldPeaks held;
    if (haveDisplay())
    {
        auto& first = host.getTrack (0);
        if (! first.openEditor())
        {
            std::cerr << "the editor could not be opened\n";
            return 2;
        }
        // The callback only sets a flag. The loop below then ends and stops the audio first, so
        // the editor is closed while nothing renders.
        bool closed = false;
        first.getEditorWindow()->onClose = [&closed] { closed = true; };

        RenderThread audio (host, o.rate, o.block);
        // Both drivers are built but only one is started, since they must not render the same
        // tracks at once. The TrackThreads object starts no thread by itself, and its stop() does
        // nothing if start() was not called.
        TrackThreads parallel (host, o.block, o.leadTrack, o.leadBlocks);
        // Set before the thread starts, so the first block is read too.
        audio.onBlockRendered = [&] { held.update (host.getProbe()); };
        if (o.parallel)
            parallel.start();
        else
            audio.startThread (juce::Thread::Priority::high);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        while (! closed && (o.seconds <= 0 || juce::Time::getMillisecondCounterHiRes() - start < o.seconds * 1000.0))
        {
            // The editor and the plug-in's messages need this thread, so it runs the message loop
            // in slices of 50 ms and looks at the end conditions in between. In the parallel demo
            // a slice spans between four and five blocks of 512 frames at 48 kHz, so the held peak
            // comes from a part of the blocks.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            if (o.parallel) // no block hook on the track threads: read the hub as often as the loop runs
                held.update (host.getProbe());
        }
        audio.stopThread (2000);
        parallel.stop();
        first.closeEditor();
    }
    else
    {
        // Without a window nothing could end an open run, so a length that was not given becomes 3
        // s.
        const double seconds = o.seconds > 0 ? o.seconds : 3.0;
        const auto total = (std::int64_t) (seconds * o.rate);
        if (o.parallel)
        {
            TrackThreads parallel (host, o.block, o.leadTrack, o.leadBlocks);
            // Moves the song one block at a time so that the hub is read after each step. The last
            // target is cut to the total: 1200 samples in blocks of 512 give the targets 512, 1024
            // and 1200.
            for (std::int64_t done = o.block; done < total + o.block; done += o.block)
            {
                parallel.runTo (std::min (done, total));
                held.update (host.getProbe());
            }
            parallel.stop();
        }
        else
        {
            // Whole blocks only, unlike the parallel branch: 1200 samples in blocks of 512 render
            // three blocks, or 1536 samples.
            for (std::int64_t done = 0; done < total; done += o.block)
            {
                host.renderBlock (o.block);
                held.update (host.getProbe());
            }
        }
    }

    // The plug-in takes a host's track name on its own message thread: the lines wait for it.
    for (int i = 0; i < juce::jmin (o.names.size(), host.getNumTracks()); ++i)
        if (! host.getProbe().waitForSlot (
                i, [&] (const auto& s) { return juce::String::fromUTF8 (s.name) == o.names[i]; }, 20000))
            std::cerr << "note: the name of track " << (i + 1) << " did not reach the plug-in\n";
    printHubTracks (host.getProbe(), held);
    return 0;
}

//==============================================================================
int runBench (Options o)
{
    // The options come in by value, so the default list can be added here. The order matters: the
    // x42 meter goes last because the last plug-in is the one the others are compared with.
    if (o.benchTargets.empty())
    {
        o.benchTargets.push_back ({ false, TestHost::findBuiltBundle (TestHost::Format::vst3).getFullPathName() });
        o.benchTargets.push_back ({ true, TestHost::kLumenoidLv2Uri });
        o.benchTargets.push_back ({ true, kX42EbuR128Uri });
    }

    // The folder of the built bundle comes first. LV2_PATH separates folders with colons and
    // JUCE's search paths use semicolons, so "/a:/b" is added as ";/a;/b".
    juce::String lv2Path = TestHost::findBuiltBundle (TestHost::Format::lv2).getParentDirectory().getFullPathName();
    if (const char* env = std::getenv ("LV2_PATH"))
        lv2Path << ";" << juce::String (env).replaceCharacter (':', ';');

    // Audio-like input, made once so that generating it is not timed.
    juce::AudioBuffer<float> source (2, o.block), work (2, o.block);
    SignalGenerator (SignalGenerator::Kind::noise).render (source, 0, o.block, 0);

    struct Bench
    {
        // Each plug-in has a host of its own. `track` points into that host, and it stays valid
        // when a Bench is moved into the vector because the unique_ptr moves and the host stays
        // where it is.
        std::unique_ptr<TestHost> host;
        HostTrack* track = nullptr;
        juce::String label, id;
        std::vector<double> usPerBlock, cpuUsPerBlock;
    };
    std::vector<Bench> benches;
    int failures = 0;
    for (const auto& target : o.benchTargets)
    {
        Bench b;
        b.host = std::make_unique<TestHost>();
        b.id = target.id;
        juce::String error;
        // A plug-in that fails to load, or below refuses stereo, is reported and left out. The
        // others are still measured, and the exit status becomes 2 at the end.
        const bool ok = target.lv2 ? b.host->loadLv2 (target.id, lv2Path, error) : b.host->loadVst3 (juce::File (target.id), error);
        auto instance = ok ? b.host->createInstance (error, o.rate, o.block) : nullptr;
        if (instance == nullptr)
        {
            std::cout << target.id << ": " << error << "\n";
            ++failures;
            continue;
        }
        // The signal given here is not what gets measured: runBlocks passes process() a buffer
        // that is already filled.
        b.track = &b.host->addTrack (std::move (instance), SignalGenerator (SignalGenerator::Kind::noise));
        if (! b.track->prepare (o.rate, o.block, 2))
        {
            std::cout << target.id << ": refuses a stereo layout\n";
            ++failures;
            continue;
        }
        b.label = b.host->getDescription().name + " (" + b.host->getDescription().pluginFormatName + ")";
        benches.push_back (std::move (b));
    }

    // The input is copied afresh for each block because process() works in place and may change
    // the buffer. The copy lies inside the timed span and costs the same for each plug-in.
    auto runBlocks = [&] (Bench& b, int count) {
        for (int i = 0; i < count; ++i)
        {
            for (int ch = 0; ch < 2; ++ch)
                work.copyFrom (ch, 0, source, ch, 0, o.block);
            b.track->process (work);
            b.host->getTransport().advance (o.block);
        }
    };

    // Rounds take turns, so a busy moment of the machine hits every plug-in alike; the median
    // round is reported, in wall-clock time and in this thread's CPU time (which leaves out the
    // time the thread was not running on a loaded machine). The ratio compares CPU times with the
    // plug-in named last (the x42 meter when none is named).
    constexpr int kRounds = 9;
    // The count is rounded to whole rounds: 2000 blocks give 222 per round and 1998 in all, while
    // 5 blocks still give one per round and 9 in all. The line printed next shows the number
    // really run.
    const int perRound = juce::jmax (1, o.blocks / kRounds);
    std::cout << "bench: " << perRound * kRounds << " blocks of " << o.block << " frames, stereo, " << o.rate << " Hz, median of " << kRounds
              << " rounds\n";
    // Counts the CPU time of the calling thread only, in microseconds. Work a plug-in does on
    // threads of its own shows up in neither this figure nor the ratio.
    auto threadCpuUs = [] {
        timespec ts {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
        return (double) ts.tv_sec * 1e6 + (double) ts.tv_nsec * 1e-3;
    };
    // These blocks are not recorded, so first-use costs such as cold caches stay out of the first
    // round.
    for (auto& b : benches)
        runBlocks (b, juce::jmin (200, perRound)); // warm-up
    for (int round = 0; round < kRounds; ++round)
    {
        for (auto& b : benches)
        {
            // The CPU clock is read outside the wall-clock pair, so reading it does not add to the
            // wall-clock time.
            const auto c0 = threadCpuUs();
            const auto t0 = std::chrono::steady_clock::now();
            runBlocks (b, perRound);
            const auto t1 = std::chrono::steady_clock::now();
            const auto c1 = threadCpuUs();
            b.usPerBlock.push_back (std::chrono::duration<double, std::micro> (t1 - t0).count() / perRound);
            b.cpuUsPerBlock.push_back ((c1 - c0) / perRound);
        }
    }
    // Takes a copy because it sorts. With 9 rounds it returns the fifth value; the list must not
    // be empty, which the fixed number of rounds ensures for each plug-in that got this far.
    auto median = [] (std::vector<double> v) {
        std::sort (v.begin(), v.end());
        return v[v.size() / 2];
    };
    // The reference is the last plug-in that could be loaded and prepared, and its own line shows
    // 1.00. Without a positive reference the ratio is printed as 0.00.
    const double referenceCpu = benches.empty() ? 0.0 : median (benches.back().cpuUsPerBlock);
    for (auto& b : benches)
    {
        const double cpu = median (b.cpuUsPerBlock);
        std::cout << b.label.paddedRight (' ', 34) << juce::String (median (b.usPerBlock), 2).paddedLeft (' ', 9) << " us per block   cpu "
                  << juce::String (cpu, 2).paddedLeft (' ', 6) << " us" << juce::String (referenceCpu > 0 ? cpu / referenceCpu : 0.0, 2).paddedLeft (' ', 7)
                  << " x last   " << b.id << "\n";
    }
    return failures == 0 ? 0 : 2;
}

//==============================================================================
int runPassthrough (const Options& o)
{
    // Exit status 2 stands for a check that could not be made: an unreadable file, an unknown
    // signal, a plug-in that did not load or a refused layout. A check that ran gives 0 or 1.
    SignalGenerator generator;
    if (o.wav != juce::File())
    {
        if (! generator.loadFile (o.wav))
        {
            std::cerr << "cannot read " << o.wav.getFullPathName() << "\n";
            return 2;
        }
    }
    else
    {
        // Left unset until kindFromName fills it; the failing branch returns before it is read.
        SignalGenerator::Kind kind;
        if (! SignalGenerator::kindFromName (o.signal, kind))
        {
            std::cerr << "unknown signal " << o.signal << "\n";
            return 2;
        }
        generator = SignalGenerator (kind);
    }
    // Set after the choice above, which replaces the whole generator, and before addTrack, so that
    // the track and the check both get a signal at the chosen rate.
    generator.setSampleRate (o.rate);

    TestHost host;
    juce::String error;
    // A null track stands for either failure, loading or adding; `error` holds the message of the
    // step that failed.
    auto* track = host.loadLumenoid (o.format, error, o.bundle) ? host.addTrack (generator, error) : nullptr;
    if (track == nullptr)
    {
        std::cerr << error << "\n";
        return 2;
    }
    if (! track->prepare (o.rate, o.block, o.channels))
    {
        std::cerr << "the plug-in refused the layout\n";
        return 2;
    }
    const double seconds = o.seconds > 0 ? o.seconds : 2.0;
    // The length is passed in samples: 2 s at 48000 Hz are 96000.
    const auto result = PassthroughCheck::run (*track, generator, o.block, (std::int64_t) (seconds * o.rate));
    std::cout << host.getDescription().pluginFormatName << " " << o.signal << ": " << result.describe() << "\n";
    return result.bitExact ? 0 : 1;
}
//==============================================================================
int runDescribe (const Options& o)
{
    TestHost host;
    juce::String error;
    if (! host.loadLumenoid (o.format, error, o.bundle))
    {
        std::cerr << error << "\n";
        return 2;
    }
    // Written as a single line, and the only thing this mode sends to standard output, since
    // errors go to standard error. A calling process can therefore read the output as it is.
    std::cout << host.getDescription().createXml()->toString (juce::XmlElement::TextFormat().singleLine()) << "\n";
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    juce::String error;
    // Tested before parseOptions, which would take the word for a mode. Only the first argument
    // counts as a request for help.
    if (argc >= 2 && (juce::String (argv[1]) == "--help" || juce::String (argv[1]) == "-h" || juce::String (argv[1]) == "help"))
    {
        printHelp();
        return 0;
    }
    if (! parseOptions (argc, argv, options, error))
    {
        std::cerr << error << "\n\n";
        printHelp();
        return 2;
    }

    // Comes before JUCE starts, so that the atoms exist when JUCE asks for them.
    strictXErrors();
    // Lives until main() returns. The hosts and windows are local to the mode functions, so they
    // are gone before JUCE shuts down.
    const juce::ScopedJuceInitialiser_GUI juce;

    if (options.mode == "demo")
        return withXErrorCheck (runDemo (options));
    if (options.mode == "bench")
        return withXErrorCheck (runBench (options));
    if (options.mode == "passthrough")
        return withXErrorCheck (runPassthrough (options));
    if (options.mode == "describe")
        return withXErrorCheck (runDescribe (options));
    if (options.mode == "gate")
    {
        // Only the options this mode uses are handed over. A length that was not given becomes 3 s
        // here, as runGateMode gets no mark for "not given".
        GateRunOptions g;
        g.format = options.format;
        g.bundle = options.bundle;
        g.signals = options.tracks;
        g.seconds = options.seconds > 0 ? options.seconds : 3.0;
        g.rate = options.rate;
        g.block = options.block;
        g.preset = options.preset;
        g.fullScreen = options.fullScreen;
        g.screenshot = options.screenshot;
        return withXErrorCheck (runGateMode (g, std::cout));
    }

    // Reached only by a mode that matched none of the tests above. It is noticed this late because
    // parseOptions accepts any word as the mode.
    std::cerr << "unknown mode " << options.mode << "\n\n";
    printHelp();
    return 2;
}
