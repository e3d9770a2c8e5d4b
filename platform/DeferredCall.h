#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace lumenoid
{
/** A window controller's shared alive flag. The controller clears it first thing in its destructor;
    every frame and every deferred call checks it before touching the controller. */
using AliveToken = std::shared_ptr<std::atomic<bool>>;

/** A fresh token that reads true. */
AliveToken makeAliveToken();

/** True when the token exists and has not been cleared. [any thread] */
inline bool isAlive (const AliveToken& token) noexcept
{
    return token != nullptr && token->load (std::memory_order_acquire);
}

/** Posts `call` to the message thread, carrying a copy of `alive`; the call runs only if the token
    still reads true when it is delivered. Dropped (returns false) when the message manager does not
    exist or is shutting down, or the token is already cleared. [any thread] */
bool callAsyncWhileAlive (const AliveToken& alive, std::function<void()> call);
} // namespace lumenoid
