/*
 * Decides a switch from the first character of its value alone, so "yes" and "10" are on while
 * "on" is off.
 */
#include "plugin/LumenoidDebugFlags.h"

#include <cstdlib>

namespace lumenoid
{
bool LumenoidDebugFlags::isOnValue (const char* value) noexcept
{
    if (value == nullptr)
        return false;
    const char c = value[0];
    return c == '1' || c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

bool LumenoidDebugFlags::perfOverlayDefaultOn()
{
    static const bool on = isOnValue (std::getenv ("LUMENOID_PERF"));
    return on;
}
} // namespace lumenoid
