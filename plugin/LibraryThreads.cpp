// The plug-in binaries join every thread their JUCE detaches before the library unloads.
//
// JUCE starts its threads (the timer thread, the LV2 wrapper's message thread) detached. Stopping
// one waits until the thread has marked itself ended; the thread then still returns through
// JUCE's code in this library before the system lets it go. A host that unloads the library right
// after the last instance's JUCE shutdown can unmap that code under a thread that was preempted
// in those last instructions, which then crashes the host. The binaries are linked with
// --wrap=pthread_detach (cmake/LumenoidFormatGuards.cmake): a thread the library would detach is
// kept joinable and recorded here instead; finished ones are joined at each later detach, and
// the rest when the library goes.
#include <juce_events/juce_events.h>

#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <vector>

extern "C" int __real_pthread_detach (pthread_t thread);

namespace
{
class DetachedThreads
{
public:
    /** Joins the recorded threads once JUCE has shut down: each was asked to stop and is
        leaving. While JUCE still runs (a host ending its process without releasing the plug-in)
        its threads were never asked to stop, and nothing waits for them. */
    ~DetachedThreads()
    {
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            return;
        // A thread that has not ended after this long was never asked to stop (it would crash
        // after the unload whatever the wait): say so rather than hold the host forever.
        constexpr std::time_t kLeavingLimitSeconds = 30;
        const std::lock_guard<std::mutex> lock (mutex);
        timespec deadline {};
        clock_gettime (CLOCK_REALTIME, &deadline);
        deadline.tv_sec += kLeavingLimitSeconds;
        for (const auto thread : threads)
            if (pthread_timedjoin_np (thread, nullptr, &deadline) == ETIMEDOUT)
                std::fputs ("Lumenoid: a thread of the plug-in did not end before its library unloaded\n", stderr);
        threads.clear();
    }

    void add (pthread_t thread)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        for (auto it = threads.begin(); it != threads.end();)
            it = pthread_tryjoin_np (*it, nullptr) != EBUSY ? threads.erase (it) : it + 1;
        threads.push_back (thread);
    }

private:
    std::mutex mutex;
    std::vector<pthread_t> threads;
};

// Built when the library loads, before any thread starts: it goes after every object that
// could stop a thread.
DetachedThreads detachedThreads;
} // namespace

extern "C" int __wrap_pthread_detach (pthread_t thread)
{
    if (pthread_equal (thread, pthread_self()))
        return __real_pthread_detach (thread); // a thread cannot join itself
    detachedThreads.add (thread);
    return 0;
}
