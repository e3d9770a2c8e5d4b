#pragma once

namespace lumenoid
{
/** Switches read from the environment. [any thread] */
class LumenoidDebugFlags
{
public:
    /** True when LUMENOID_PERF is set and begins with 1, T, t, Y or y (an empty value is false).
        Read once per process and cached. */
    static bool perfOverlayDefaultOn();

    /** The rule of perfOverlayDefaultOn for a given value; null means "not set". */
    static bool isOnValue (const char* value) noexcept;
};
} // namespace lumenoid
