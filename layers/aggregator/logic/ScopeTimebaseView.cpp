/*
 * Turns a scope area's size in points into the plot rectangle and lane height of a time-base
 * record, leaving its timing fields untouched.
 */
#include "layers/aggregator/logic/ScopeTimebaseView.h"

#include "layers/aggregator/logic/AggregatorLayout.h"

namespace lumenoid
{
namespace
{
constexpr PlotInsets kViewInsets = AggregatorLayout::kPlotInsets;
constexpr float kMinPlotSize = 4.0f;
} // namespace

void fillScopePlotLayout (ScopeTimebaseView& view, float width, float height) noexcept
{
    view.plotLeft = kViewInsets.left;
    view.plotRight = width - kViewInsets.right;
    view.plotTop = kViewInsets.top;
    view.plotBottom = height - kViewInsets.bottom;
    view.plotWidth = width - kViewInsets.horizontal();
    view.plotHeight = height - kViewInsets.vertical();
    view.plotValid = view.plotWidth >= kMinPlotSize && view.plotHeight >= kMinPlotSize;
    // Needs mode and laneCount set beforehand: a 400-point plot with 4 lanes gives 100 per lane,
    // overlay mode the full 400.
    view.laneHeight = (view.plotValid && view.mode == 1 && view.laneCount > 0)
                          ? view.plotHeight / (float) view.laneCount
                          : view.plotHeight;
}
} // namespace lumenoid
