/*
 * Computes the sidebar's geometry, meter motion, gain steps and texts as plain functions of their
 * arguments. Both compute() methods hand out space by subtraction: a part takes at most its fixed
 * size from what is left, so a small size shrinks the later parts to zero instead of making them
 * negative. RowMeterBallistics alone keeps state between calls, moving towards positions such as
 * those rowMeterPosition() gives.
 */
#include "layers/aggregator/logic/SidebarLayout.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lumenoid
{
using std::max;
using std::min;

SidebarLayout SidebarLayout::compute (int W, int H) noexcept
{
    SidebarLayout l;
    const int inner = max (W - 16, 0);

    // Header: the title and VIEW label take the first 44 points, then segment, SUM and buttons.
    const int hh = min (H, kHeaderMax);
    l.headerHeight = hh;
    int y = min (H, 44);
    // Header height still free. At H = 60 it is 16, so the segment row gets 16 of its 32 points
    // and the rows after it none.
    int f = hh - y;

    int h = min (f, 32);
    l.segment = { 8, y + 2, inner, max (h - 4, 0) };
    y += h;
    f -= h;

    h = min (f, 28);
    l.sum = { 8, y + 2, inner, max (h - 4, 0) };
    y += h;
    f -= h;

    h = max (min (f, 28) - 4, 0);
    const int top = y + 2;
    l.freeze = { 8, top, inner / 2, h };
    // The right half takes the odd point and pays for the gap: inner = 201 gives 100 for freeze, 4
    // between and 97 for bars.
    const int gap = min (inner - inner / 2, 4);
    l.bars = { 8 + inner / 2 + gap, top, inner - inner / 2 - gap, h };

    // Below the header: the TRACKS strip, a gap, the list, and the Gate button at the bottom.
    int r = H - hh;
    // The list comes last and gets the remainder: H = 600 leaves 452 below the header, and after
    // strip 20, gap 2, gate 40 and a further 4 the list has 386.
    const int s = min (r, 20);
    l.pickStrip = { 0, hh, W, s };
    r -= s;
    const int t = min (r, 2);
    r -= t;
    const int g = min (r, 40);
    r -= g;
    l.gate = { 8, H - g + 2, inner, max (g - 4, 0) };
    r -= min (r, 4);
    l.list = { 8, hh + s + t, inner, max (r, 0) };
    return l;
}

PtRect SidebarLayout::title (int W, int H) noexcept
{
    return { 8, 2, max (W - 16, 0), max (min (H, 26) - 4, 0) };
}

PtRect SidebarLayout::viewLabel (int W, int H) noexcept
{
    const int hh = min (H, kHeaderMax);
    const int q = min (hh - 26, 4);
    const int v = min (max (hh - 26 - q, 0), 14);
    return { 8, 26 + q, max (W - 16, 0), v };
}

int nextBarsCount (int bars) noexcept
{
    return bars < 8 ? bars * 2 : 1;
}

std::string barsButtonText (int bars)
{
    return std::to_string (bars) + (bars == 1 ? " BAR" : " BARS");
}

std::string pickStripHint (int slotA, int slotB)
{
    if (slotA >= 0 && slotB >= 0)
        return "A \xe2\x86\x94 B"; // A ↔ B
    if (slotA >= 0 || slotB >= 0)
        return "PICK 1 MORE";
    return "PICK 2";
}

//==============================================================================
SidebarRowLayout SidebarRowLayout::compute (int W, int H, bool pickMode) noexcept
{
    SidebarRowLayout l;
    const int w = max (W - 16, 0), h = max (H - 8, 0);
    const int d = min (w, 16);
    l.dotColumn = d;
    int r = w - d; // free width; each part takes its share from the right end at 8 + d + r

    const int p = min (r, 26);
    l.polarity = { 8 + d + r - p + 1, 5, max (p, 2) - 2, max (H - 8, 2) - 2 };
    r -= p;

    // The badge replaces eye, gain and meter, which leaves more for the name: at W = 200 it is 112
    // wide here and 34 otherwise.
    if (pickMode)
    {
        const int b = min (r, 30);
        l.badge = { 8 + d + r - b + 1, 9, max (b, 2) - 2, max (H - 8, 10) - 10 };
        r -= b;
    }
    else
    {
        const int e = min (r, 26);
        l.eye = { 8 + d + r - e + 1, 5, max (e, 2) - 2, max (H - 8, 2) - 2 };
        r -= e;
        const int g = min (r, 38);
        l.gain = { 8 + d + r - g, 4, g, h };
        r -= g;
        r -= min (r, 4);
        const int m = min (r, 34);
        l.meter = { 8 + d + r - m, 4, m, h };
        r -= m;
        r -= min (r, 6);
    }

    l.name = { 8 + d, 4, r, h };
    return l;
}

float rowMeterPosition (float peakL, float peakR) noexcept
{
    const float p = max (peakL, peakR);
    // The negated test also sends a NaN p to 0, and it keeps zero away from the logarithm.
    if (! (p > 1.0e-5f))
        return 0.0f;
    // A peak of 0.5 is about -6 dB, so (-6 + 48) / 48 puts the meter near 0.875.
    return std::clamp ((20.0f * std::log10 (p) + 48.0f) / 48.0f, 0.0f, 1.0f);
}

void RowMeterBallistics::tick (float v) noexcept
{
    if (v >= peakHold)
    {
        peakHold = v;
        holdMs = kHoldMs;
    }
    else
    {
        holdMs -= kTickMs;
        // Once the hold of about 42 ticks has run out, the mark falls by 0.2 dB per tick on the 48
        // dB scale.
        if (holdMs <= 0.0f)
            peakHold = std::clamp ((peakHold * 48.0f - 0.2f) / 48.0f, 0.0f, 1.0f);
    }

    // Rises at once, but falls by 30% of the remaining distance per tick.
    if (level < v)
        level = v;
    else
        level += (v - level) * 0.3f;
}

float wheelGainStep (float g, float dy) noexcept
{
    float next = g * std::exp (1.4f * dy);
    // Opposite signs mean the step jumped over unity: 0.9 with dy = 0.1 would give 1.035 and stops
    // at 1. From exactly 1 the product is 0, so the next step leaves freely.
    if ((g - 1.0f) * (next - 1.0f) < 0.0f)
        next = 1.0f;
    if (! std::isfinite (next))
        next = g;
    return std::clamp (next, 0.25f, 16.0f);
}

std::string gainText (float gain)
{
    char digits[32];
    std::snprintf (digits, sizeof (digits), "%.*f", gain < 10.0f ? 2 : 1, (double) gain);
    return std::string ("\xc3\x97") + digits; // ×
}

bool gainIsAccented (float gain) noexcept
{
    return std::abs (gain - 1.0f) > 0.01f;
}

std::string committedRowName (const std::string& typedUtf8)
{
    auto text = juce::String::fromUTF8 (typedUtf8.data(), (int) typedUtf8.size()).trim();
    if (text.length() > 32)
        text = text.substring (0, 32);
    return text.toStdString();
}

//==============================================================================
ScopeHeaderTexts ScopeHeaderTexts::make (bool hasTraces, bool frozen, double bpm, double visibleBeats,
                                         bool haveSidebar, bool lanes, bool sumOn, int activeSlots, int visibleSlots)
{
    // 4 beats at 120 bpm span 2000 ms; without traces or a usable tempo the title shows 20 ms.
    double spanMs = bpm > 0.0 ? visibleBeats * (60.0 / bpm) * 1000.0 : 20.0;
    if (! hasTraces || ! std::isfinite (spanMs))
        spanMs = 20.0;

    const bool inLanes = haveSidebar && lanes;
    ScopeHeaderTexts t;
    t.title = std::string ("oscilloscope \xc2\xb7 ") + (inLanes ? "lanes" : "overlay") + " \xc2\xb7 "
              + std::to_string ((long long) std::llround (spanMs)) + "ms";
    t.status = std::to_string (visibleSlots) + " / " + std::to_string (activeSlots) + " visible \xc2\xb7 "
               + (frozen ? "frozen" : "live");
    t.showSumChip = haveSidebar && sumOn && ! inLanes;
    return t;
}
} // namespace lumenoid
