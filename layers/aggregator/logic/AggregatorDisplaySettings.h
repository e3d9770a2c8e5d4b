#pragma once

#include <atomic>
#include <cstdint>

namespace lumenoid
{
/** How the scope lays its traces out: all on one plot, or one lane per trace. */
enum class LayerDisplayMode : std::int32_t
{
    Overlay = 0,
    Lanes = 1
};

/** The four display settings the sidebar writes on the message thread and every scope frame
    reads on its own thread. */
struct AggregatorDisplaySettings
{
    std::atomic<std::int32_t> mode { 0 }; ///< LayerDisplayMode
    std::atomic<bool> sum { false };
    std::atomic<bool> freeze { false };
    std::atomic<std::int32_t> bars { 1 };
};
} // namespace lumenoid
