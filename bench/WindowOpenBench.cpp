// Opening and closing the five windows as a user does, measured on the message thread, and the
// process's memory over many openings.
// Needs an X display: xvfb-run -a -s "-screen 0 1920x1080x24" lumenoid_bench --benchmark_filter=WindowOpen
// Run it beside a load generator (stress-ng --cpu 0 --timeout 600) to see a musician's busy machine.
//
// BM_WindowOpenStall/<window>: per opening, the click's own call (open_ms), the longest turn of
// the message loop from the click until the first frame (open_turn_ms), the time to that frame
// (first_frame_ms, not a stall: the message thread is free meanwhile), the longest turn over the
// next 500 ms while the window just draws (steady_turn_ms: what every turn may cost on the
// machine at the time, for comparison with open_turn_ms), the click that hides the
// window (hide_ms), the time from that click until the window is off the screen (gone_ms: at
// once for the layer windows, after its fade for The Gate) with the longest turn of the loop
// meanwhile (gone_turn_ms), and the release of the window with its frame thread (release_ms).
// Each counter is the largest of the iterations. Beside each longest turn, the message thread's own
// CPU time in that turn (open_turn_cpu_ms, steady_turn_cpu_ms, gone_turn_cpu_ms) and the most CPU
// any one turn took (open_cpu_max_ms, gone_cpu_max_ms): a turn far longer than its CPU time waited
// (for a processor the machine did not give it, the X server or a lock); a turn whose CPU time is
// as long did that much work. open_cpu_ms and release_cpu_ms are the CPU time of those calls.
// With LUMENOID_STALL_TRACE_MS=<ms> set, a watchdog samples the message thread's stack every few
// milliseconds while a turn (or a click) runs longer than that, and after the run prints, per
// window and phase, the functions found most often in those samples (on standard error).
// BM_WindowCyclesRss: the resident memory before and after 20 and 200 cycles of opening the five
// windows (each GPU window to its first frame) and releasing them (rss_growth_mb). Run it again
// with MALLOC_ARENA_MAX=1 to see how much of the growth is glibc's per-thread arenas.

#include "BenchGui.h"
#include "layers/gate/GateLauncher.h"
#include "layers/gate/view/GateWindowController.h"
#include "layers/aggregator/view/AggregatorWindowController.h"
#include "layers/aggregator/view/LayerAggregator.h"
#include "layers/cube/LayerCube.h"
#include "layers/cube/view/CubeWindowController.h"
#include "layers/spectrum/LayerSpectrum.h"
#include "layers/spectrum/view/SpectrumWindowController.h"
#include "layers/vectorscope/LayerVectorscope.h"
#include "platform/GpuView.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <execinfo.h>
#include <dlfcn.h>
#include <functional>
#include <map>
#include <pthread.h>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using namespace lumenoid;
using bench::ensureGui;
using Clock = std::chrono::steady_clock;

constexpr int kFirstFrameLimitMs = 120000; // however loaded the machine: a limit, not a goal
constexpr int kRssCycles = 200;

double msSince (Clock::time_point t) { return std::chrono::duration<double, std::milli> (Clock::now() - t).count(); }

/** The calling thread's own CPU time (user and system), in ms. */
double threadCpuMs()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec * 1000.0 + (double) ts.tv_nsec / 1.0e6;
}

/** A stretch of the message thread: its wall time and the thread's CPU time in it. */
struct Span
{
    double wallMs = 0.0, cpuMs = 0.0;
};

/** Times a stretch of the calling thread, wall and CPU. */
struct SpanTimer
{
    Clock::time_point wall = Clock::now();
    double cpu = threadCpuMs();
    Span elapsed() const { return { msSince (wall), threadCpuMs() - cpu }; }
};

/** The turns of a stretch of the message loop: the longest one (wall, with its CPU time) and
    the most CPU time any one turn took. */
struct Turns
{
    Span longest;
    double mostCpuMs = 0.0;

    void add (const Span& turn)
    {
        if (turn.wallMs > longest.wallMs)
            longest = turn;
        mostCpuMs = std::max (mostCpuMs, turn.cpuMs);
    }
    void add (const Turns& other)
    {
        add (other.longest);
        mostCpuMs = std::max (mostCpuMs, other.mostCpuMs);
    }
};

//==============================================================================
/** Where a long turn spends its time: while the message thread is inside a watched stretch for
    longer than the threshold, a watchdog thread signals it every kPeriodMs and the signal handler
    records the thread's stack. After the run the samples are named and counted per label.
    For this benchmark only (LUMENOID_STALL_TRACE_MS). */
class StallSampler
{
public:
    static StallSampler& get()
    {
        static StallSampler sampler;
        return sampler;
    }

    bool enabled() const noexcept { return thresholdMs > 0; }

    /** [message thread] */
    void begin (const char* label)
    {
        if (! enabled())
            return;
        if (! watchdog.joinable())
            startWatchdog();
        currentLabel = label;
        firstSample = (int) std::min<std::size_t> (used.load(), kCapacity);
        startCpuMs = threadCpuMs();
        startedNs.store (nowNs(), std::memory_order_release);
    }

    /** Keeps the samples of the stretch only when it was long. [message thread] */
    void end (double wallMs)
    {
        if (! enabled())
            return;
        startedNs.store (0, std::memory_order_release);
        const int last = (int) std::min<std::size_t> (used.load(), kCapacity);
        if (wallMs >= thresholdMs)
        {
            auto& kept = byLabel[currentLabel];
            ++kept.turns;
            // Each sample stands for the CPU time the thread used since the one before.
            double before = startCpuMs;
            for (int i = firstSample; i < last; ++i)
            {
                kept.samples.push_back ({ i, std::max (0.0, samples[(size_t) i].cpuMs - before) });
                before = samples[(size_t) i].cpuMs;
            }
        }
    }

    /** Names the sampled frames and prints the functions seen most often, per label; then starts
        afresh. [message thread] */
    void report()
    {
        if (! enabled() || byLabel.empty())
            return;
        std::map<void*, std::string> names = nameFrames();
        for (const auto& [label, kept] : byLabel)
        {
            std::map<std::string, Weight> inclusive, leaf;
            double cpuMs = 0.0;
            for (const auto& [i, cpu] : kept.samples)
            {
                const auto& s = samples[(size_t) i];
                std::set<std::string> seen;
                bool first = true;
                cpuMs += cpu;
                for (int f = kSkipFrames; f < s.depth; ++f)
                {
                    const auto& name = names[s.frames[f]];
                    if (first)
                        leaf[name].add (cpu);
                    first = false;
                    if (seen.insert (name).second)
                        inclusive[name].add (cpu);
                }
            }
            std::fprintf (stderr, "\n== stalls %s: %d turns over %.0f ms, %zu samples (every %d ms), %.1f ms CPU in them\n",
                          label.c_str(), kept.turns, thresholdMs, kept.samples.size(), kPeriodMs, cpuMs);
            print ("innermost", leaf, kept.samples.size(), 12);
            print ("anywhere on the stack", inclusive, kept.samples.size(), 45);
        }
        byLabel.clear();
        used.store (0); // no stretch is watched now: the watchdog sends nothing
    }

private:
    static constexpr std::size_t kCapacity = 20000;
    static constexpr int kDepth = 64;
    static constexpr int kPeriodMs = 2;
    static constexpr int kSkipFrames = 2; // the handler and the signal's return frame

    struct Sample
    {
        void* frames[kDepth];
        int depth;
        double cpuMs; // the thread's CPU time when it was taken
    };
    struct Kept
    {
        int turns = 0;
        std::vector<std::pair<int, double>> samples; // index, CPU time it stands for
    };
    struct Weight
    {
        int samples = 0;
        double cpuMs = 0.0;
        void add (double cpu)
        {
            ++samples;
            cpuMs += cpu;
        }
    };

    StallSampler()
    {
        if (const char* env = std::getenv ("LUMENOID_STALL_TRACE_MS"))
            thresholdMs = std::atof (env);
        if (enabled())
            samples.resize (kCapacity);
    }

    ~StallSampler()
    {
        stopping = true;
        if (watchdog.joinable())
            watchdog.join();
    }

    static std::int64_t nowNs()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now().time_since_epoch()).count();
    }

    static void onSignal (int)
    {
        auto& s = get();
        const auto i = s.used.fetch_add (1);
        if (i < kCapacity)
        {
            s.samples[i].depth = backtrace (s.samples[i].frames, kDepth);
            s.samples[i].cpuMs = threadCpuMs(); // clock_gettime is async-signal-safe
        }
        s.taken.store (true, std::memory_order_release);
    }

    void startWatchdog()
    {
        void* warm[4];
        (void) backtrace (warm, 4); // loads the unwinder outside the signal handler
        struct sigaction action
        {};
        action.sa_handler = &StallSampler::onSignal;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction (SIGPROF, &action, nullptr);
        const pthread_t target = pthread_self();
        watchdog = std::thread ([this, target] {
            while (! stopping)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (kPeriodMs));
                const auto started = startedNs.load (std::memory_order_acquire);
                if (started != 0 && (double) (nowNs() - started) / 1.0e6 > thresholdMs && used.load() < kCapacity)
                {
                    taken.store (false, std::memory_order_release);
                    pthread_kill (target, SIGPROF);
                    // One sample at a time: the next waits until the thread took this one.
                    for (int i = 0; i < 2000 && ! taken.load (std::memory_order_acquire) && ! stopping; ++i)
                        std::this_thread::sleep_for (std::chrono::microseconds (100));
                }
            }
        });
    }

    /** Function names for every sampled return address: the dynamic symbol where there is one,
        else the program's own symbol table through addr2line. */
    std::map<void*, std::string> nameFrames()
    {
        std::map<void*, std::string> names;
        std::vector<std::pair<void*, std::uintptr_t>> inProgram;
        const auto count = std::min<std::size_t> (used.load(), kCapacity);
        for (std::size_t i = 0; i < count; ++i)
            for (int f = 0; f < samples[i].depth; ++f)
            {
                void* pc = samples[i].frames[f];
                if (names.count (pc) != 0)
                    continue;
                Dl_info info {};
                std::string name = "?";
                if (dladdr (pc, &info) != 0)
                {
                    const std::string object = info.dli_fname != nullptr ? info.dli_fname : "?";
                    const auto slash = object.rfind ('/');
                    const auto file = slash == std::string::npos ? object : object.substr (slash + 1);
                    if (info.dli_sname != nullptr)
                        name = file + ":" + info.dli_sname;
                    else if (file.rfind ("lumenoid_bench", 0) == 0)
                        inProgram.push_back ({ pc, (std::uintptr_t) pc - (std::uintptr_t) info.dli_fbase - 1 });
                    else
                        name = file;
                }
                names[pc] = name;
            }
        if (! inProgram.empty())
        {
            char list[] = "/tmp/lumenoid_stall_XXXXXX";
            const int fd = mkstemp (list);
            if (fd >= 0)
            {
                if (auto* f = fdopen (fd, "w"))
                {
                    for (const auto& p : inProgram)
                        std::fprintf (f, "0x%zx\n", (std::size_t) p.second);
                    std::fclose (f);
                    const std::string command = std::string ("addr2line -C -f -e /proc/") + std::to_string (getpid())
                                                + "/exe < " + list;
                    if (auto* out = popen (command.c_str(), "r"))
                    {
                        char line[4096];
                        for (const auto& p : inProgram)
                        {
                            if (std::fgets (line, sizeof (line), out) == nullptr)
                                break;
                            std::string name (line);
                            while (! name.empty() && name.back() == '\n')
                                name.pop_back();
                            // Arguments make one function many names.
                            if (const auto paren = name.find ('('); paren != std::string::npos && paren > 0)
                                name = name.substr (0, paren);
                            names[p.first] = name;
                            (void) std::fgets (line, sizeof (line), out); // file:line
                        }
                        pclose (out);
                    }
                }
                std::remove (list);
            }
        }
        return names;
    }

    /** The functions seen most often (share of the samples, i.e. of the wall time) with the CPU
        time the thread used in them. */
    static void print (const char* title, const std::map<std::string, Weight>& counts, std::size_t total, int rows)
    {
        std::vector<std::pair<Weight, std::string>> sorted;
        for (const auto& [name, w] : counts)
            sorted.push_back ({ w, name });
        std::sort (sorted.begin(), sorted.end(), [] (const auto& a, const auto& b) { return a.first.samples > b.first.samples; });
        std::fprintf (stderr, "-- %s (share of wall, ms of CPU)\n", title);
        for (int i = 0; i < (int) sorted.size() && i < rows; ++i)
            std::fprintf (stderr, "%5.1f%% %7.1f  %s\n",
                          100.0 * sorted[(size_t) i].first.samples / (double) std::max<std::size_t> (1, total),
                          sorted[(size_t) i].first.cpuMs, sorted[(size_t) i].second.substr (0, 200).c_str());
    }

    double thresholdMs = 0.0;
    std::vector<Sample> samples;
    std::atomic<std::size_t> used { 0 };
    std::atomic<bool> taken { false };
    std::atomic<std::int64_t> startedNs { 0 };
    std::atomic<bool> stopping { false };
    std::thread watchdog;
    std::string currentLabel;
    int firstSample = 0;
    double startCpuMs = 0.0;
    std::map<std::string, Kept> byLabel;
};

/** Runs `call` as one watched stretch of the message thread. */
Span watched (const std::string& label, const std::function<void()>& call)
{
    StallSampler::get().begin (label.c_str());
    const SpanTimer timer;
    call();
    const auto span = timer.elapsed();
    StallSampler::get().end (span.wallMs);
    return span;
}

/** One window as a user opens, hides and closes it. `view` is null for the Vectorscope (no GL). */
struct BenchWindow
{
    const char* name;
    std::function<void()> click;
    std::function<GpuView*()> view;
    std::function<bool()> open;
    std::function<void()> release;
};

const std::vector<BenchWindow>& windows()
{
    static const std::vector<BenchWindow> all {
        { "Aggregator", [] { LayerAggregator::get().toggleVisibility(); },
          [] { auto* c = LayerAggregator::get().controller.get(); return c != nullptr ? c->getGpuView() : nullptr; },
          [] { return LayerAggregator::get().isVisible(); }, [] { LayerAggregator::get().releaseWindow(); } },
        { "Spectrum", [] { LayerSpectrum::get().toggleVisibility(); },
          [] { auto* c = LayerSpectrum::get().controller.get(); return c != nullptr ? c->getGpuView() : nullptr; },
          [] { return LayerSpectrum::get().isVisible(); }, [] { LayerSpectrum::get().releaseWindow(); } },
        { "Cube", [] { LayerCube::get().toggleVisibility(); },
          [] { auto* c = LayerCube::get().getController(); return c != nullptr ? c->getGpuView() : nullptr; },
          [] { return LayerCube::get().isVisible(); }, [] { LayerCube::get().releaseWindow(); } },
        { "Vectorscope", [] { LayerVectorscope::get().toggleVisibility (nullptr); }, [] { return (GpuView*) nullptr; },
          [] { return LayerVectorscope::get().isVisible(); }, [] { LayerVectorscope::get().releaseWindow(); } },
        { "Gate", [] { GateLauncher::get().toggle (nullptr); }, [] { return GateLauncher::get().getController().getView(); },
          [] { return GateLauncher::get().getController().hasWindow(); }, [] { GateLauncher::get().releaseNow(); } },
    };
    return all;
}

/** Runs the message loop until `done` or the limit; returns its turns (each turn waits at most
    1 ms for a message, so a turn much longer than that is a stall). */
Turns pumpUntil (const std::function<bool()>& done, int limitMs, bool& arrived, const std::string& label = {})
{
    Turns turns;
    const auto start = Clock::now();
    while (! (arrived = done()) && msSince (start) < limitMs)
        turns.add (watched (label, [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (1); }));
    return turns;
}

/** Until the window drew its first frame (GPU windows) or shows (the Vectorscope). */
bool waitForFirstFrame (const BenchWindow& w, Turns& turns, double& firstFrameMs, const std::string& label = {})
{
    const auto start = Clock::now();
    bool arrived = false;
    turns = pumpUntil ([&w] {
        auto* v = w.view();
        return w.view() == nullptr ? w.open() : (v->getFramesDrawn() > 0 || v->hasFailed());
    },
                       kFirstFrameLimitMs, arrived, label);
    firstFrameMs = msSince (start);
    return arrived && (w.view() == nullptr || ! w.view()->hasFailed());
}

bool waitForFirstFrame (const BenchWindow& w, double& longestTurnMs, double& firstFrameMs)
{
    Turns turns;
    const bool ok = waitForFirstFrame (w, turns, firstFrameMs);
    longestTurnMs = turns.longest.wallMs;
    return ok;
}

void BM_WindowOpenStall (benchmark::State& state)
{
    if (! ensureGui())
    {
        state.SkipWithError ("no X display");
        return;
    }
    const auto& w = windows()[(size_t) state.range (0)];
    state.SetLabel (w.name);
    w.release();

    const std::string name (w.name);
    Span open, hide, release;
    Turns openTurns, steadyTurns, goneTurns;
    double firstFrameMs = 0, goneMs = 0;
    const auto keepLonger = [] (Span& kept, const Span& s) {
        if (s.wallMs > kept.wallMs)
            kept = s;
    };
    for (auto _ : state)
    {
        keepLonger (open, watched (name + " click to open", w.click));

        Turns turns;
        double first = 0;
        if (! waitForFirstFrame (w, turns, first, name + " open, until the first frame"))
        {
            state.SkipWithError ((name + ": no first frame").c_str());
            w.release();
            return;
        }
        openTurns.add (turns);
        firstFrameMs = std::max (firstFrameMs, first);

        // The same measure while the window just draws, for comparison: what the machine and the
        // X server cost every turn, opening or not.
        bool never = false;
        steadyTurns.add (pumpUntil ([] { return false; }, 500, never, name + " drawing"));

        // The click that takes the window away: a hide for the layer windows, the fade-out's start
        // for The Gate.
        const auto t = Clock::now();
        keepLonger (hide, watched (name + " click to hide", w.click));
        bool gone = false;
        goneTurns.add (pumpUntil ([&w] { return ! w.open(); }, kFirstFrameLimitMs, gone, name + " hide, until gone"));
        goneMs = std::max (goneMs, msSince (t));
        if (! gone)
        {
            state.SkipWithError ((name + ": still on screen after the click that closes it").c_str());
            w.release();
            return;
        }
        bench::pumpMessages (50);

        keepLonger (release, watched (name + " release", w.release));
        bench::pumpMessages (20);
    }
    state.counters["open_ms"] = open.wallMs;
    state.counters["open_cpu_ms"] = open.cpuMs;
    state.counters["open_turn_ms"] = openTurns.longest.wallMs;
    state.counters["open_turn_cpu_ms"] = openTurns.longest.cpuMs;
    state.counters["open_cpu_max_ms"] = openTurns.mostCpuMs;
    state.counters["first_frame_ms"] = firstFrameMs;
    state.counters["steady_turn_ms"] = steadyTurns.longest.wallMs;
    state.counters["steady_turn_cpu_ms"] = steadyTurns.longest.cpuMs;
    state.counters["hide_ms"] = hide.wallMs;
    state.counters["gone_ms"] = goneMs;
    state.counters["gone_turn_ms"] = goneTurns.longest.wallMs;
    state.counters["gone_turn_cpu_ms"] = goneTurns.longest.cpuMs;
    state.counters["gone_cpu_max_ms"] = goneTurns.mostCpuMs;
    state.counters["release_ms"] = release.wallMs;
    state.counters["release_cpu_ms"] = release.cpuMs;
    StallSampler::get().report();
}
BENCHMARK (BM_WindowOpenStall)->DenseRange (0, 4)->Iterations (5)->Unit (benchmark::kMillisecond);

double residentMb()
{
    long pages = 0, resident = 0;
    if (auto* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

/** Opens the five windows, each GPU window to its first frame, then releases them all. */
bool openAndReleaseAll()
{
    bool ok = true;
    for (const auto& w : windows())
    {
        w.click();
        double turn = 0, first = 0;
        ok = waitForFirstFrame (w, turn, first) && ok;
    }
    bench::pumpMessages (30);
    for (const auto& w : windows())
        w.release();
    bench::pumpMessages (10);
    return ok;
}

void BM_WindowCyclesRss (benchmark::State& state)
{
    if (! ensureGui())
    {
        state.SkipWithError ("no X display");
        return;
    }
    for (const auto& w : windows())
        w.release();
    const int cycles = (int) state.range (0);
    double before = 0, after = 0, peak = 0;
    for (auto _ : state)
    {
        // One cycle first: fonts, shaders' caches and the like that any first opening loads once.
        if (! openAndReleaseAll())
        {
            state.SkipWithError ("a window drew no frame");
            return;
        }
        before = residentMb();
        for (int i = 0; i < cycles; ++i)
        {
            if (! openAndReleaseAll())
            {
                state.SkipWithError ("a window drew no frame");
                return;
            }
            peak = std::max (peak, residentMb());
        }
        after = residentMb();
    }
    state.counters["rss_before_mb"] = before;
    state.counters["rss_after_mb"] = after;
    state.counters["rss_peak_mb"] = peak;
    state.counters["rss_growth_mb"] = after - before;
}
BENCHMARK (BM_WindowCyclesRss)->Arg (20)->Arg (kRssCycles)->Iterations (1)->Unit (benchmark::kSecond);
} // namespace
