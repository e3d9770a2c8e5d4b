/*
 * Finds the places in the spectrum where visible traces are loud at the same time. One pass over
 * the clash range collects the hot columns in ascending order, a second merges near neighbours
 * into groups, and a last one picks the strongest groups as markers. Nothing is kept between calls
 * except the range's two end columns, worked out on first use.
 */
#include "layers/spectrum/logic/LayerSpectrumRenderer.h"

#include <array>

namespace lumenoid
{
namespace
{
struct HotBin
{
    std::int32_t column;
    float level;
};

struct Group
{
    std::int32_t peakColumn;
    std::int32_t lastColumn;
    float peakLevel;
};
} // namespace

int LayerSpectrumRenderer::firstClashColumn() noexcept
{
    static const int first = SpectrumColumns::firstColumnFrom (kClashLowestHz);
    return first;
}

int LayerSpectrumRenderer::lastClashColumn() noexcept
{
    static const int last = SpectrumColumns::lastColumnUpTo (kClashHighestHz);
    return last;
}

void LayerSpectrumRenderer::detectClashes (const std::vector<TraceSpectrum>& traces, std::vector<ClashMarker>& out) const noexcept
{
    // Cleared before the early returns, so a frame without clashes leaves no old markers behind.
    out.clear();
    int visibleCount = 0;
    for (const auto& t : traces)
        visibleCount += t.visible ? 1 : 0;
    if (visibleCount < 2)
        return;

    const int first = firstClashColumn(), last = lastClashColumn();
    if (first > last)
        return;

    // At most one hot column and one group per column of the range: fixed scratch on the stack.
    std::array<HotBin, SpectrumColumns::kColumns> hot;
    int hotCount = 0;
    for (int i = first; i <= last; ++i)
    {
        int loud = 0;
        float sum = 0.0f;
        for (const auto& t : traces)
        {
            if (! t.visible)
                continue;
            const float level = t.levels[0][i];
            // Levels span 120 dB from -114 dB, so the -42 dB threshold is level 0.6.
            if (SpectrumColumns::dbOfLevel (level) >= kClashThresholdDb)
            {
                ++loud;
                sum += level;
            }
        }
        // Quiet traces don't dilute the mean: levels 0.7, 0.8 and 0.2 give 0.75.
        if (loud >= 2)
            hot[(size_t) hotCount++] = { i, sum / (float) loud };
    }
    if (hotCount == 0)
        return;

    std::array<Group, SpectrumColumns::kColumns> groups;
    int groupCount = 0;
    for (int h = 0; h < hotCount; ++h)
    {
        const auto& bin = hot[(size_t) h];
        // Measured from the group's last column, not its peak: hot columns 40, 42 and 45 give the
        // groups 40..42 and 45. This relies on the ascending order.
        if (groupCount == 0 || bin.column - groups[(size_t) groupCount - 1].lastColumn > kClashJoinColumns)
        {
            groups[(size_t) groupCount++] = { bin.column, bin.column, bin.level };
            continue;
        }
        auto& g = groups[(size_t) groupCount - 1];
        g.lastColumn = bin.column;
        if (bin.level > g.peakLevel)
        {
            g.peakLevel = bin.level;
            g.peakColumn = bin.column;
        }
    }

    // The loudest three groups, loudest first; on equal peaks the lower column comes first.
    std::array<bool, SpectrumColumns::kColumns> taken {};
    for (int m = 0; m < kMaxClashMarkers && m < groupCount; ++m)
    {
        // With m below groupCount an untaken group remains, so best is a valid index after the
        // search.
        int best = -1;
        for (int g = 0; g < groupCount; ++g)
            if (! taken[(size_t) g] && (best < 0 || groups[(size_t) g].peakLevel > groups[(size_t) best].peakLevel))
                best = g;
        taken[(size_t) best] = true;
        const auto column = groups[(size_t) best].peakColumn;
        out.push_back ({ column, (float) SpectrumColumns::centreHz (column), groups[(size_t) best].peakLevel });
    }
}
} // namespace lumenoid
