/*
 * Runs one timed session against a plug-in's Gate: loads the plug-in, starts a track for each
 * signal, toggles the Gate open, lets it draw, prints its probe values and toggles it shut again.
 * The order follows from dependencies: the probe attaches only to a binary that an instance has
 * already loaded, and the screenshot needs the window still on screen. Setup failures return 2 at
 * once, while failures after the first toggle fall through to the shared teardown at the end.
 * Results go to the given stream and diagnostics to standard error.
 */
#include "testhost/GateRun.h"

#include "testhost/PluginGateProbe.h"
#include "testhost/RenderThread.h"
#include "testhost/XDisplayCheck.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <iostream>
#include <ostream>

namespace lumenoid
{
namespace
{
/** Reads a rectangle of the screen through X (libX11 loaded at run time, as JUCE does). The Gate
    window belongs to the plug-in's own JUCE, so the screen is the one place to see it. */
bool grabScreen (juce::Rectangle<int> r, juce::Image& image)
{
    // The handle stays open after the call, so the function pointers looked up below remain valid.
    auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    if (x11 == nullptr)
        return false;
    auto openDisplay = reinterpret_cast<decltype (&XOpenDisplay)> (dlsym (x11, "XOpenDisplay"));
    auto closeDisplay = reinterpret_cast<decltype (&XCloseDisplay)> (dlsym (x11, "XCloseDisplay"));
    auto getImage = reinterpret_cast<decltype (&XGetImage)> (dlsym (x11, "XGetImage"));
    // The root window covers the whole screen, so the rectangle is in screen coordinates, not
    // relative to the Gate window.
    auto defaultRoot = reinterpret_cast<Window (*) (Display*)> (dlsym (x11, "XDefaultRootWindow"));
    auto destroyImage = reinterpret_cast<int (*) (XImage*)> (dlsym (x11, "XDestroyImage"));
    if (openDisplay == nullptr || closeDisplay == nullptr || getImage == nullptr || defaultRoot == nullptr || destroyImage == nullptr)
        return false;
    // A null name makes Xlib use the DISPLAY environment variable.
    auto* display = openDisplay (nullptr);
    if (display == nullptr)
        return false;
    bool ok = false;
    // A null image skips the copy but still reaches closeDisplay below, so the connection is
    // released on both paths.
    if (auto* xi = getImage (display, defaultRoot (display), r.getX(), r.getY(), (unsigned) r.getWidth(), (unsigned) r.getHeight(), AllPlanes, ZPixmap))
    {
        // The false leaves the pixels uncleared, which is enough because the loops write every one
        // of them.
        image = juce::Image (juce::Image::RGB, r.getWidth(), r.getHeight(), false);
        for (int y = 0; y < r.getHeight(); ++y)
            for (int x = 0; x < r.getWidth(); ++x)
            {
                // The pixel is unpacked as 8 bits each of red, green and blue from the top down:
                // 0x336699 gives red 0x33, green 0x66, blue 0x99.
                const auto p = (std::uint32_t) xi->f.get_pixel (xi, x, y);
                image.setPixelAt (x, y, juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff), (juce::uint8) (p & 0xff)));
            }
        destroyImage (xi);
        ok = true;
    }
    closeDisplay (display);
    return ok;
}

// Keeps the host's own message loop running for `ms` milliseconds in slices of 20 ms. The clock is
// checked between slices, so the wait can overrun by about one slice; zero or less returns without
// dispatching.
void pumpFor (double ms)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}
} // namespace

juce::String describeGateProbe (const LumenoidGateProbeState& s)
{
    juce::String t;
    t << "gate open " << s.open << " alpha " << juce::String (s.alpha, 3) << " fadingIn " << s.fadingIn << " fadingOut " << s.fadingOut
      << " fullScreen " << s.fullScreen << " leavingFullScreen " << s.leavingFullScreen << "\n";
    // An empty id prints as "-", so the line keeps the same number of words for whoever splits it
    // at spaces.
    t << "gate preset " << s.activePreset << " " << (s.activePresetId[0] != 0 ? juce::String (s.activePresetId) : juce::String ("-")) << " of "
      << s.presetCount << "\n";
    t << "gate frames " << (juce::int64) s.framesDrawn << " lastFrameMs " << juce::String (s.lastFrameMs, 2) << "\n";
    t << "gate rect " << s.x << " " << s.y << " " << s.width << " " << s.height << "\n";
    t << "gate features rmsOverall " << juce::String (s.rmsOverall, 4) << " bassEnergy " << juce::String (s.bassEnergy, 4) << " midsEnergy "
      << juce::String (s.midsEnergy, 4) << " highsEnergy " << juce::String (s.highsEnergy, 4) << " transient " << juce::String (s.transient, 4)
      << " stereoCorrelation " << juce::String (s.stereoCorrelation, 4) << " level " << juce::String (s.level, 4) << " time "
      << juce::String (s.time, 3) << " idleLevel " << juce::String (s.idleLevel, 4) << "\n";
    t << "gate bands";
    for (float b : s.fftBand)
        t << " " << juce::String (b, 4);
    t << "\n";
    t << "gate mix numSamples " << s.mixNumSamples << " sampleRate " << juce::String (s.mixSampleRate, 1) << " transientIndex "
      << s.mixTransientIndex << " tracks " << s.mixTracks << "\n";
    return t;
}

int runGateMode (const GateRunOptions& o, std::ostream& out)
{
    // Checked before the plug-in is loaded, so a run without a display ends early with a clear
    // message.
    if (! xDisplayAccepts())
    {
        std::cerr << "the gate mode needs an X display\n";
        return 2;
    }
    TestHost host;
    juce::String error;
    if (! host.loadLumenoid (o.format, error, o.bundle))
    {
        std::cerr << error << "\n";
        return 2;
    }
    // An unknown signal or a refused track ends the run, so the tracks that play always match the
    // requested list.
    for (const auto& spec : o.signals)
    {
        SignalGenerator generator;
        if (! SignalGenerator::fromSpec (spec, generator))
        {
            std::cerr << "unknown signal " << spec << "\n";
            return 2;
        }
        if (host.addTrack (generator, error) == nullptr)
        {
            std::cerr << error << "\n";
            return 2;
        }
    }
    // With no signals there is nothing to prepare, and the Gate then runs without audio.
    if (host.getNumTracks() > 0 && ! host.prepareAll (o.rate, o.block, 2))
    {
        std::cerr << "the plug-in refused a stereo layout\n";
        return 2;
    }

    // The binary is loaded once an instance exists (a track, or the one made here).
    std::unique_ptr<juce::AudioPluginInstance> keeper;
    if (host.getNumTracks() == 0)
        keeper = host.createInstance (error, o.rate, o.block);
    // Needs the instance from above: attach() looks up a binary that is already in the process and
    // does not load one. A probe without the control is refused too, since the steps below steer
    // the Gate through it.
    PluginGateProbe gate;
    if (! gate.attach (host.getBinary()) || ! gate.hasControl())
    {
        std::cerr << "the plug-in has no Gate control (load the test variant with --plugin)\n";
        return 2;
    }

    // Renders the host's tracks while this thread waits on the Gate. Without tracks the thread is
    // never started.
    RenderThread audio (host, o.rate, o.block);
    if (host.getNumTracks() > 0)
        audio.startThread (juce::Thread::Priority::high);

    // Collects the outcome so that later failures still reach the teardown. A late frame after the
    // fade-in or an unreadable screen is reported but leaves it at 0.
    int status = 0;
    // Action 0 toggles: the same call opens the Gate here and closes it further down, so it must
    // be sent once for each change.
    gate.control (0);
    // Generous limits: a loaded machine may take seconds for each of these steps. The opening
    // itself is the message thread's business (its GL comes later): a Gate that is not open
    // after 20 s failed to open.
    constexpr int kLimitMs = 60000, kOpenLimitMs = 20000;
    if (! gate.waitFor ([] (const LumenoidGateProbeState& s) { return s.open == 1; }, kOpenLimitMs))
    {
        std::cerr << "The Gate did not open (no GL context?)\n";
        status = 2;
    }
    else if (! gate.waitFor ([] (const LumenoidGateProbeState& st) { return st.framesDrawn > 0; }, kLimitMs))
    {
        // Frames are counted from this run's first opening. Without a GL 3.2 core context the window stays open saying it cannot draw (the plug-in
        // has named it on standard error); it draws no frame. The next toggle closes it at once.
        std::cerr << "The Gate opened but cannot draw: no frame within " << kLimitMs / 1000 << " s (no GL 3.2 core context?)\n";
        gate.control (0);
        if (! gate.waitFor ([] (const LumenoidGateProbeState& st) { return st.open == 0; }, kLimitMs))
            std::cerr << "The Gate did not close\n";
        status = 2;
    }
    else
    {
        // The preset and full-screen requests wait until a first frame has been drawn, so they act
        // on a Gate known to be working.
        if (o.preset.isNotEmpty())
            gate.control (1, 0, o.preset.toRawUTF8());
        if (o.fullScreen)
            gate.control (3, 1);
        // Unlike waitFor(), which sleeps, this dispatches the host's messages while the requested
        // seconds pass.
        pumpFor (o.seconds * 1000.0);
        // What is printed comes from frames drawn after the fade-in, however slowly they come.
        LumenoidGateProbeState s {};
        gate.read (s);
        // Baseline for the wait below: with 180 frames drawn so far, it holds once alpha is 1 and
        // the count has reached 182.
        const auto drawn = s.framesDrawn;
        if (! gate.waitFor ([drawn] (const LumenoidGateProbeState& st) { return st.alpha == 1.0f && st.framesDrawn >= drawn + 2; },
                            kLimitMs))
            std::cerr << "The Gate drew no frame after its fade-in within " << kLimitMs / 1000 << " s\n";
        // Read again because waitFor() tests a copy of its own, so `s` still holds the values from
        // before the wait. The screenshot rectangle comes from this read too.
        gate.read (s);
        out << describeGateProbe (s);
        if (o.screenshot != juce::File())
        {
            juce::Image image;
            if (grabScreen ({ s.x, s.y, s.width, s.height }, image))
            {
                o.screenshot.getParentDirectory().createDirectory();
                // FileOutputStream opens an existing file at its end, so without this a new PNG
                // would be appended to the old one.
                o.screenshot.deleteFile();
                juce::FileOutputStream file (o.screenshot);
                juce::PNGImageFormat().writeImageToStream (image, file);
                out << "gate screenshot " << o.screenshot.getFullPathName() << "\n";
            }
            else
            {
                std::cerr << "no screenshot: the screen could not be read\n";
            }
        }

        gate.control (0);
        if (! gate.waitFor ([] (const LumenoidGateProbeState& st) { return st.open == 0; }, kLimitMs))
        {
            std::cerr << "The Gate did not close\n";
            status = 2;
        }
    }

    // The render thread must stop before the tracks go, as it calls into them. Then the instances
    // are deleted, and the probe lets go of the binary last, which keeps it loaded until their
    // destructors have run.
    audio.stopThread (2000);
    host.removeAllTracks();
    keeper.reset();
    gate.detach();
    return status;
}
} // namespace lumenoid
