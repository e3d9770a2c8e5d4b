#pragma once

#include <cstdint>

namespace lumenoid
{
/** Which of a trace's three level rows the Spectrum draws and measures. The value is the row
    index; any other value is read as Live. */
enum class SpectrumEnergyMode : std::int32_t
{
    Live = 0, ///< the ballistic live levels
    Rms = 1,  ///< the 7-column average
    Peak = 2  ///< the peak-hold levels
};

/** The row a mode selects: 2 for Peak, 1 for Rms, 0 for Live and any other value. */
constexpr int levelRowFor (SpectrumEnergyMode mode) noexcept
{
    return mode == SpectrumEnergyMode::Peak ? 2 : (mode == SpectrumEnergyMode::Rms ? 1 : 0);
}

/** The Spectrum's view settings, as the panel's buttons set them. */
struct SpectrumV11Settings
{
    SpectrumEnergyMode energyMode = SpectrumEnergyMode::Live;
    bool peakHold = false; ///< "❄ peak hold": the dashed peak-hold curve under Live or RMS
    bool subZone = false;  ///< "sub zone 20—60": the sub-zone tint and meter
};

/** The two freeze slots a capture can fill (the panel's FreezeSlot). */
enum class SpectrumFreezeSlot : std::int32_t
{
    A = 0,
    B = 1
};

//==============================================================================
/** The hand-over between the panel's callbacks on the message thread and the Spectrum frame.
    The controller keeps one under its view-state mutex: the callbacks call the setters, the
    frame calls takeForFrame() once at its start. Plain value: no lock of its own. */
struct SpectrumViewState
{
    SpectrumV11Settings settings; ///< the latest settings
    bool frozen = false;          ///< the latest FREEZE state
    bool clearPeakHold = false;   ///< zero the peak-hold rows before the next frame
    bool rebuildFrozen = false;   ///< rebuild the frozen list before the next frame (when frozen)

    /** The panel's settings changed (or FREEZE was clicked): stores both, and asks for the
        peak-hold rows to be cleared when the energy mode or the peak-hold option changed. A change
        of the sub zone alone clears nothing. [message thread] */
    void applySettings (const SpectrumV11Settings& next, bool nextFrozen) noexcept
    {
        if (next.energyMode != settings.energyMode || next.peakHold != settings.peakHold)
            clearPeakHold = true;
        settings = next;
        frozen = nextFrozen;
    }

    /** A track row was clicked: while frozen, the frozen list follows at the next frame. [message thread] */
    void tracksChanged() noexcept
    {
        if (frozen)
            rebuildFrozen = true;
    }

    /** The freeze slot was chosen: the frozen list is rebuilt at the next frame. [message thread] */
    void freezeSlotChanged() noexcept { rebuildFrozen = true; }

    /** A copy for one frame; the one-shot requests are cleared here. [frame thread, under the mutex] */
    SpectrumViewState takeForFrame() noexcept
    {
        const auto copy = *this;
        clearPeakHold = false;
        rebuildFrozen = false;
        return copy;
    }
};
} // namespace lumenoid
