#include "layers/aggregator/logic/AlignScopeDecor.h"

#include "layers/aggregator/logic/AggregatorLayout.h"
#include "layers/aggregator/logic/ScenarioReadoutEngine.h"
#include "ui/Look.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumenoid
{
namespace
{
// clang-format off
constexpr std::uint32_t kGoldBracket    = Look::kGold; // bracket, its label text, glow and outline
constexpr std::uint32_t kCursorWhite    = 0xffffffff; // a marker whose slot has no lane colour
constexpr std::uint32_t kMarkerLabelBg  = Look::withAlpha (Look::kPanel, 0xe0);
constexpr std::uint32_t kBracketLabelBg = Look::withAlpha (Look::kPanel, 0xd9);
constexpr std::uint8_t  kTextAlpha      = 0xf0;       // handle ring and label texts, on white
constexpr std::uint8_t  kLineAlpha      = 0xf2;
constexpr std::uint8_t  kHandleAlpha    = 0xfa;
constexpr std::uint8_t  kLabelRimAlpha  = 0x8c;
constexpr std::uint8_t  kBracketGlowAlpha      = 0x47;
constexpr std::uint8_t  kBracketRimAlpha = 0x73;
// clang-format on

// Marker geometry, in points.
constexpr float kLineInset = 4.0f, kRingDiameter = 18.0f, kHandleDiameter = 13.0f;
constexpr float kLabelGap = 14.0f, kLabelHeight = 14.0f, kLabelPadding = 10.0f, kLabelFont = 9.0f, kCorner = 4.0f;
constexpr float kTagGap = 9.0f, kTagRise = 18.0f, kTagWidth = 72.0f, kTagHeight = 12.0f;
// Bracket geometry: its feet, label box and the height of its bar when it cannot sit between two lanes.
constexpr float kFootHeight = 9.0f, kBracketLabelW = 92.0f, kBracketLabelH = 16.0f, kBracketLabelRise = 28.0f;
constexpr float kBracketFont = 11.0f, kBracketBarHeight = 0.72f;

std::uint8_t byteOf (float c) noexcept
{
    if (c <= 0.0f)
        return 0;
    if (c >= 1.0f)
        return 255;
    return (std::uint8_t) juce::roundToInt (c * 255.0f);
}

std::uint32_t rgbOf (const AlignScopeDecor& d, int slot) noexcept
{
    for (const auto& l : d.lanes)
        if (l.slot == slot)
            return 0xff000000u | ((std::uint32_t) byteOf (l.red) << 16) | ((std::uint32_t) byteOf (l.green) << 8)
                   | (std::uint32_t) byteOf (l.blue);
    return kCursorWhite;
}

AlignDecorItem line (float x1, float y1, float x2, float y2, float thickness, std::uint32_t colour)
{
    AlignDecorItem i;
    i.kind = AlignDecorItem::Kind::Line;
    i.x = x1;
    i.y = y1;
    i.x2 = x2;
    i.y2 = y2;
    i.thickness = thickness;
    i.colour = colour;
    return i;
}

AlignDecorItem decorBox (AlignDecorItem::Kind kind, float x, float y, float w, float h, std::uint32_t colour,
                         float corner = 0.0f, float thickness = 0.0f)
{
    AlignDecorItem i;
    i.kind = kind;
    i.x = x;
    i.y = y;
    i.w = w;
    i.h = h;
    i.colour = colour;
    i.corner = corner;
    i.thickness = thickness;
    return i;
}

AlignDecorItem text (const juce::String& t, float x, float y, float w, float h, std::uint32_t colour,
                     float fontHeight, bool bold, AlignDecorItem::Justify justify)
{
    auto i = decorBox (AlignDecorItem::Kind::Text, x, y, w, h, colour);
    i.text = t;
    i.fontHeight = fontHeight;
    i.bold = bold;
    i.justify = justify;
    return i;
}
} // namespace

//==============================================================================
AlignScopeDecor buildAlignScopeDecor (const AlignTraceSnapshot& s, const ScopeTimebaseView& tb, const AlignMarkerMap& markers,
                                      const std::function<juce::String (int)>& hubName, float frac)
{
    AlignScopeDecor d;
    d.hoverFraction = frac;
    const int traces = std::clamp<int> (s.traceCount, 0, AlignTraceSnapshot::kMaxTraces);
    if (! s.valid || traces <= 0 || ! tb.frozen)
        return d;

    d.valid = true;
    d.laneCount = traces;
    d.pick = computeManualAlignPick (s, markers);
    d.mode = tb.mode;
    d.lanes.reserve ((size_t) traces);
    d.markers.reserve ((size_t) traces);
    for (int i = 0; i < traces; ++i)
    {
        const int slot = s.slots[(size_t) i];
        const auto colour = s.colours[(size_t) i];
        d.lanes.push_back ({ slot, i, Look::red (colour), Look::green (colour), Look::blue (colour) });

        const auto it = markers.find (slot);
        if (it == markers.end() || ! it->second.set)
            continue;
        AlignMarkerVisual v;
        v.slot = slot;
        v.lane = i;
        v.position = (float) alignFractionOf (s, it->second.sample);
        v.ordinal = (std::int32_t) d.markers.size() + 1;
        v.snapped = it->second.snapped;
        d.markers.push_back (v);
    }

    // Labels that would read the same keep their full names.
    std::vector<juce::String> names;
    for (const auto& v : d.markers)
        names.push_back (hubName ? hubName (v.slot) : juce::String());
    for (size_t k = 0; k < d.markers.size(); ++k)
    {
        auto name = shortTrackName (names[k]);
        for (size_t j = 0; j < d.markers.size(); ++j)
            if (j != k)
                name = keepNamesApart (names[k], names[j], name, shortTrackName (names[j])).first;
        const auto label = utf8Prefix (name, AlignMarkerVisual::kNameBytes - 1);
        auto& v = d.markers[k];
        std::memcpy (v.name, label.data(), label.size());
        v.name[label.size()] = 0;
    }
    d.showBracket = d.pick.status == 2 || d.pick.status == 3;
    return d;
}

AlignDecorPlot alignDecorPlot (const ScopeTimebaseView& tb, float overlayWidth, float overlayHeight) noexcept
{
    if (tb.plotValid)
        return { tb.plotLeft, tb.plotTop, tb.plotRight, tb.plotBottom };
    const auto& in = AggregatorLayout::kPlotInsets;
    return { in.left, in.top, overlayWidth - in.right, overlayHeight - in.bottom };
}

juce::String alignBracketText (const ManualAlignPick& pick)
{
    return juce::String::fromUTF8 (u8"\u0394 ")
           + (pick.status == 3 ? juce::String ("< 0.1 ms") : juce::String (std::fabs (pick.offsetMs), 2) + " ms");
}

std::vector<AlignDecorItem> paintAlignScopeDecor (const AlignScopeDecor& d, const AlignDecorPlot& plot, int tbMode,
                                                  int tbLaneCount, const std::function<float (const juce::String&)>& labelWidth)
{
    using K = AlignDecorItem::Kind;
    using J = AlignDecorItem::Justify;
    std::vector<AlignDecorItem> items;
    if (! d.valid)
        return items;

    const int laneCount = tbLaneCount > 0 ? tbLaneCount : d.laneCount;
    const float pw = plot.width(), ph = plot.height();
    const bool lanesMode = tbMode == 1 && laneCount > 0;
    const float laneH = lanesMode ? ph / (float) laneCount : ph;
    const auto white = Look::withAlpha (0xffffffff, kTextAlpha);

    for (const auto& m : d.markers)
    {
        // A marker the view does not show is still measured; the strip says so.
        if (! alignFractionVisible (m.position))
            continue;
        float yT = plot.top, yB = plot.bottom;
        if (lanesMode && m.lane >= 0 && m.lane < laneCount)
        {
            yT = plot.top + (float) m.lane * laneH;
            yB = yT + laneH;
        }
        const float yM = (yT + yB) * 0.5f;
        const float x = plot.left + m.position * pw;
        const auto rgb = rgbOf (d, m.slot);

        items.push_back (line (x, yT + kLineInset, x, yB - kLineInset, 2.0f, Look::withAlpha (rgb, kLineAlpha)));
        items.push_back (decorBox (K::FillEllipse, x - kRingDiameter * 0.5f, yM - kRingDiameter * 0.5f, kRingDiameter, kRingDiameter, white));
        items.push_back (decorBox (K::FillEllipse, x - kHandleDiameter * 0.5f, yM - kHandleDiameter * 0.5f, kHandleDiameter,
                                   kHandleDiameter, Look::withAlpha (rgb, kHandleAlpha)));

        const juce::String label = m.name[0] != 0 ? juce::String::fromUTF8 (m.name) : juce::String (m.ordinal);
        const float lw = (labelWidth ? labelWidth (label) : 0.0f) + kLabelPadding;
        const float lx = x + kLabelGap, ly = yM - kLabelHeight * 0.5f;
        items.push_back (decorBox (K::FillRoundedRect, lx, ly, lw, kLabelHeight, kMarkerLabelBg, kCorner));
        items.push_back (decorBox (K::StrokeRoundedRect, lx, ly, lw, kLabelHeight, Look::withAlpha (rgb, kLabelRimAlpha), kCorner, 1.0f));
        items.push_back (text (label, lx, ly, lw, kLabelHeight, white, kLabelFont, true, J::Centred));

        if (m.snapped)
            items.push_back (text (juce::String::fromUTF8 (u8"\u2299 snapped"), std::trunc (x) + kTagGap,
                                   std::trunc (yB - kTagRise), kTagWidth, kTagHeight, Look::kAmber, kLabelFont, false,
                                   J::CentredLeft));
    }

    // A bracket whose ends both lie on one side of the view has nothing to span on the plot.
    const bool bothLeft = d.pick.earlierPosition < 0.0f && d.pick.laterPosition < 0.0f;
    const bool bothRight = d.pick.earlierPosition > 1.0f && d.pick.laterPosition > 1.0f;
    if (d.showBracket && ! bothLeft && ! bothRight)
    {
        const float yb = lanesMode && laneCount == 2 ? plot.top + laneH : plot.top + kBracketBarHeight * ph;
        // The part of the bracket the view shows.
        auto onPlot = [&] (float fraction) { return plot.left + std::clamp (fraction, 0.0f, 1.0f) * pw; };
        const float xA = onPlot (d.pick.earlierPosition), xB = onPlot (d.pick.laterPosition);
        for (const auto& [thickness, colour] : { std::pair { 4.0f, Look::withAlpha (kGoldBracket, kBracketGlowAlpha) },
                                                 std::pair { 2.0f, kGoldBracket } })
        {
            items.push_back (line (xA, yb - kFootHeight, xA, yb, thickness, colour));
            items.push_back (line (xA, yb, xB, yb, thickness, colour));
            items.push_back (line (xB, yb - kFootHeight, xB, yb, thickness, colour));
        }
        // Pushed inside the plot; the left and top edges win when the plot is smaller than the box.
        const float bx = std::max (plot.left, std::min ((xA + xB) * 0.5f - kBracketLabelW * 0.5f, plot.right - kBracketLabelW));
        const float by = std::max (plot.top, std::min (yb - kBracketLabelRise, plot.bottom - kBracketLabelH));
        items.push_back (decorBox (K::FillRoundedRect, bx, by, kBracketLabelW, kBracketLabelH, kBracketLabelBg, kCorner));
        items.push_back (decorBox (K::StrokeRoundedRect, bx, by, kBracketLabelW, kBracketLabelH,
                                   Look::withAlpha (kGoldBracket, kBracketRimAlpha), kCorner, 1.0f));
        items.push_back (text (alignBracketText (d.pick), bx, by, kBracketLabelW, kBracketLabelH, kGoldBracket,
                               kBracketFont, true, J::Centred));
    }
    return items;
}
} // namespace lumenoid
