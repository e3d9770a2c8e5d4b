#include "layers/aggregator/logic/ScopeTimebaseView.h"

namespace lumenoid
{
namespace
{
constexpr float kInsetLeft = 12.0f, kInsetRight = 12.0f, kInsetTop = 46.0f, kInsetBottom = 10.0f;
constexpr float kMinPlotSize = 4.0f;
} // namespace

void fillScopePlotLayout (ScopeTimebaseView& view, float width, float height) noexcept
{
    view.plotLeft = kInsetLeft;
    view.plotRight = width - kInsetRight;
    view.plotTop = kInsetTop;
    view.plotBottom = height - kInsetBottom;
    view.plotWidth = width - (kInsetLeft + kInsetRight);
    view.plotHeight = height - (kInsetTop + kInsetBottom);
    view.plotValid = view.plotWidth >= kMinPlotSize && view.plotHeight >= kMinPlotSize;
    view.laneHeight = (view.plotValid && view.mode == 1 && view.laneCount > 0)
                          ? view.plotHeight / (float) view.laneCount
                          : view.plotHeight;
}
} // namespace lumenoid
