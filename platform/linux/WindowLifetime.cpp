/*
 * Keeps one process-wide hook for topLevelWindowPlaced to call; setting another replaces it, and
 * null turns it off.
 */
#include "platform/WindowLifetime.h"

#include <atomic>

namespace lumenoid
{
namespace
{
std::atomic<TopLevelWindowHook> hook { nullptr };
}

void setTopLevelWindowHook (TopLevelWindowHook h) noexcept { hook.store (h, std::memory_order_release); }

void topLevelWindowPlaced()
{
    if (auto h = hook.load (std::memory_order_acquire))
        h();
}
} // namespace lumenoid
