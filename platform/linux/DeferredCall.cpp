/*
 * Posts calls to the message thread that run only if their token still counts as alive when their
 * turn comes.
 */
#include "platform/DeferredCall.h"

#include <juce_events/juce_events.h>

namespace lumenoid
{
AliveToken makeAliveToken() { return std::make_shared<std::atomic<bool>> (true); }

bool callAsyncWhileAlive (const AliveToken& alive, std::function<void()> call)
{
    if (! isAlive (alive) || call == nullptr)
        return false;

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->hasStopMessageBeenSent())
        return false;

    return juce::MessageManager::callAsync ([alive, fn = std::move (call)] {
        // Checked again because the token may change between posting and running.
        if (isAlive (alive))
            fn();
    });
}
} // namespace lumenoid
