#pragma once

#include "layers/aggregator/logic/MeasurementScenarioTypes.h"
#include "layers/aggregator/logic/ScenarioReadoutEngine.h"
#include "plugin/hub/MeasurementStripProbe.h"

#include <mutex>

namespace lumenoid
{
/** The process-wide copy of what the measurement strip shows, for the read-only probe a built
    binary exports: the strip writes its model, preferences and "copied" state into it whenever
    they change. It outlives every strip (it is never destroyed), so the probe never reads a
    strip that is going away. [writers: the message thread; read: any thread] */
class MeasurementReadoutStripProbe
{
public:
    static MeasurementReadoutStripProbe& get();

    /** A strip was made (true) or is going (false; the copy is emptied). */
    void setStrip (bool exists);
    void publishModel (const MeasurementReadoutModel& model, int preferredHeight);
    void publishPrefs (const AggregatorMeasurementPrefs& prefs);
    void publishCopied (bool copied);

    /** A copy of the state; returns hasStrip. */
    int read (LumenoidStripProbeState& out) const;

private:
    MeasurementReadoutStripProbe() = default;

    mutable std::mutex mutex;
    LumenoidStripProbeState state {}; // guarded by mutex
};
} // namespace lumenoid
