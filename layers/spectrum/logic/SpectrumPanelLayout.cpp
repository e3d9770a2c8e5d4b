/*
 * Computes the Spectrum panel's boxes and keeps the state behind its buttons. forPanel() hands the
 * height out from the top, then gives the meter its share, and the track list takes what remains.
 * A click that changes the sub-zone setting returns true, because the meter's height and so the
 * list's depend on it. The meter texts and the freeze key test are independent helpers.
 */
#include "layers/spectrum/logic/SpectrumPanelLayout.h"

#include <algorithm>
#include <cstdio>

namespace lumenoid
{
namespace
{
SpectrumPanelRect layoutBox (int x, int y, int width, int height) noexcept
{
    return { (float) x, (float) y, (float) width, (float) height };
}
} // namespace

SpectrumPanelLayout SpectrumPanelLayout::forPanel (int w, int h, bool subZone, int numRows) noexcept
{
    SpectrumPanelLayout l;
    l.headerHeight = std::min (h, 36);
    // Each section takes at most its full height from `rest`, so a short panel shrinks the lower
    // sections to zero first instead of overlapping them.
    int rest = h - l.headerHeight;

    l.modeHeight = std::min (rest, 52);
    rest -= l.modeHeight;
    const int innerW = std::max (w - 24, 0);
    const int inner = std::max (l.modeHeight - 8, 0);
    const int btnH = std::min (inner, 28);
    const int btnY = l.headerHeight + inner - btnH + 4;
    // The division's remainder goes to the peak button. At width 260 innerW is 236 and third 78:
    // live is 78 wide at x 12, RMS 76 at x 91, peak 78 at x 169.
    const int third = innerW / 3;
    const int r = std::min (innerW - third, third);
    l.live = layoutBox (12, btnY, third, btnH);
    l.rms = layoutBox (13 + third, btnY, std::max (r - 2, 0), btnH);
    l.peak = layoutBox (13 + third + r, btnY, std::max (innerW - third - r - 2, 0), btnH);

    l.optionHeight = std::min (rest, 72);
    rest -= l.optionHeight;
    const int o = std::max (l.optionHeight - 4, 0);
    const int row1 = std::min (o, 30);
    l.peakHold = layoutBox (12, l.headerHeight + l.modeHeight + 4, innerW, std::max (row1 - 4, 0));
    // The floor of 4 cancels the final minus 4, so the height never goes negative. With the full
    // 72-pixel section, o is 68 and row1 30, which gives a height of 26.
    l.subZone = layoutBox (12, l.headerHeight + l.modeHeight + row1 + 4, innerW, std::min (std::max (o - row1, 4), 30) - 4);

    l.labelHeight = std::min (rest, 22);
    const int ctrlH = l.modeHeight + l.optionHeight;
    const int listTop = l.headerHeight + ctrlH + l.labelHeight;
    rest -= l.labelHeight;
    l.label = layoutBox (14, l.headerHeight + ctrlH, std::max (w - 28, 0), l.labelHeight);
    if (w > 0)
        l.rule = layoutBox (0, listTop - 1, w, 1);

    // The meter is served before the list: at height 640 the list gets 458 pixels without it and
    // 382 with it.
    l.meterHeight = subZone ? std::min (rest, 76) : 0;
    rest -= l.meterHeight;

    l.freeze = layoutBox (w - 78, 8, 66, 22);
    l.viewport = layoutBox (0, listTop, w, rest);
    l.rowWidth = std::max (w, kMinRowWidth);
    l.rowListHeight = std::max (kRowHeight * std::max (numRows, 0), rest);

    if (subZone)
    {
        const int boxH = std::max (l.meterHeight - 12, 0);
        const int boxY = h - l.meterHeight + 6;
        l.meterBox = layoutBox (10, boxY, std::max (w - 20, 0), boxH);
        const int textW = std::max (w - 36, 0);
        // Title, value and status share the box in that order, and the status takes the remainder:
        // a 64-pixel box splits into 14, 24 and 26.
        const int t = std::min (boxH, 14);
        const int v = std::max (std::min (boxH - t, 24), 0);
        l.meterTitle = layoutBox (18, boxY, textW, t);
        l.meterValue = layoutBox (18, boxY + t, textW, v);
        l.meterStatus = layoutBox (18, boxY + t + v, textW, boxH - t - v);
    }
    return l;
}

//==============================================================================
SpectrumSubZoneTexts SpectrumSubZoneTexts::forLevel (float db, bool valid) noexcept
{
    SpectrumSubZoneTexts t;
    if (valid)
        std::snprintf (t.valueText, sizeof (t.valueText), "%.1f dB", (double) db);
    else
        std::snprintf (t.valueText, sizeof (t.valueText), "%s", "\xe2\x80\x94"); // em dash
    t.value = t.valueText;
    const bool hot = valid && db > kHotAboveDb;
    t.status = hot ? "hot \xe2\x80\x94 watch headroom" : "headroom ok";
    t.statusColour = hot ? kHotColour : kOkColour;
    return t;
}

//==============================================================================
bool SpectrumPanelButtons::click (Button button, bool toggledOn) noexcept
{
    // The three lit flags are all derived from the one mode, so exactly one is on after a mode
    // click.
    auto selectMode = [this] (SpectrumEnergyMode mode) {
        settings.energyMode = mode;
        liveOn = mode == SpectrumEnergyMode::Live;
        rmsOn = mode == SpectrumEnergyMode::Rms;
        peakOn = mode == SpectrumEnergyMode::Peak;
    };
    switch (button)
    {
        case Button::Live: selectMode (SpectrumEnergyMode::Live); break;
        case Button::Rms: selectMode (SpectrumEnergyMode::Rms); break;
        case Button::Peak: selectMode (SpectrumEnergyMode::Peak); break;
        case Button::PeakHold: settings.peakHold = toggledOn; break;
        case Button::SubZone: settings.subZone = toggledOn; return true;
        case Button::Freeze: frozen = toggledOn; break;
    }
    return false;
}

//==============================================================================
bool isSpectrumFreezeKey (int keyCode, std::uint32_t textCharacter, bool alt, bool shift) noexcept
{
    if (! alt)
        return false;
    // A printable character decides alone, whatever the key code, so 'F' typed with Shift is
    // refused here. Only 0 and control characters reach the key code test.
    if (textCharacter >= 0x20)
        return textCharacter == 'f';
    // None, or the control character X11 gives with Control held: the key decides.
    return ! shift && (keyCode == 'F' || keyCode == 'f');
}
} // namespace lumenoid
