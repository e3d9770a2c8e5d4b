#include "layers/aggregator/logic/ScopeTimebaseView.h"

#include "layers/aggregator/logic/AggregatorLayout.h"

namespace lumenoid
{
namespace
{
constexpr PlotInsets kInsets = AggregatorLayout::kPlotInsets;
constexpr float kMinPlotSize = 4.0f;
} // namespace

void fillScopePlotLayout (ScopeTimebaseView& view, float width, float height) noexcept
{
    view.plotLeft = kInsets.left;
    view.plotRight = width - kInsets.right;
    view.plotTop = kInsets.top;
    view.plotBottom = height - kInsets.bottom;
    view.plotWidth = width - kInsets.horizontal();
    view.plotHeight = height - kInsets.vertical();
    view.plotValid = view.plotWidth >= kMinPlotSize && view.plotHeight >= kMinPlotSize;
    view.laneHeight = (view.plotValid && view.mode == 1 && view.laneCount > 0)
                          ? view.plotHeight / (float) view.laneCount
                          : view.plotHeight;
}
} // namespace lumenoid
