#include "plugin/LumenoidAudioProcessor.h"

#include "platform/FrameClock.h"
#include "platform/WindowLifetime.h"
#include "platform/Realtime.h"
#include "plugin/BlockScan.h"
#include "plugin/LumenoidWindows.h"
#include "plugin/editor/LumenoidAudioProcessorEditor.h"
#include "plugin/hub/LumenoidInstanceHub.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lumenoid
{
std::atomic<std::int32_t> gInstanceCounter { 0 };
}

using lumenoid::LumenoidInstanceHub;

namespace
{
constexpr int kStagingSamples = 4096;
constexpr double kTwoPiTimes85Hz = 534.0707511102648;
constexpr double kFallbackRate = 44100.0;
constexpr double kMinMeterRate = 8000.0;
constexpr float kPeakHoldSeconds = 0x1.800002p+0f; // one float step above 1.5 s
constexpr float kHeldPeakFallSeconds = 0.3f;

std::atomic<int> gTeardownRuns { 0 };

// The bar line at or before a song position, counting bars of the given metre from the song's
// start; the position itself when it is not finite.
double barStartAtOrBefore (double ppq, int numerator, int denominator) noexcept
{
    const double beatsPerBar = (numerator > 0 ? 4.0 * numerator : 16.0) / (denominator > 0 ? denominator : 4);
    if (! std::isfinite (ppq) || ! (beatsPerBar > 0.0))
        return ppq;
    return std::floor (ppq / beatsPerBar + 1e-9) * beatsPerBar;
}

void updatePeakHold (float peak, float dt, float& held, float& remaining) noexcept
{
    if (peak >= held)
    {
        held = peak;
        remaining = kPeakHoldSeconds;
    }
    else if (remaining > 0.0f)
    {
        remaining = std::max (remaining - dt, 0.0f);
    }
    else
    {
        held += (peak - held) * std::min (dt / kHeldPeakFallSeconds, 1.0f);
    }
}

//==============================================================================
/** Tears the process-wide windows down while JUCE still exists. JUCE deletes this object
    during its own shutdown, before the message manager goes; the posted last-instance
    message may never run then, and static destructors come too late for windows. */
class WindowTeardownAtShutdown : public juce::DeletedAtShutdown
{
public:
    static void ensureRegistered()
    {
        const juce::SpinLock::ScopedLockType lock (registrationLock());
        if (instance == nullptr)
        {
            ensureTimerThreadExists();
            instance = new WindowTeardownAtShutdown();
            lumenoid::setTopLevelWindowHook (&renew);
        }
    }

    /** A window came onto the desktop: JUCE's windowing objects (its X connection, the cursors
        the windows hold) exist now and may be newer than this object. Made again, it is newest
        and takes the windows down while they all still exist; freed after them, the windows'
        cursors would go to a new X connection that never made them. [message thread] */
    static void renew()
    {
        WindowTeardownAtShutdown* old = nullptr;
        {
            const juce::SpinLock::ScopedLockType lock (registrationLock());
            if (instance == nullptr)
                return;
            old = instance;
            old->armed = false;
            instance = new WindowTeardownAtShutdown();
        }
        delete old;
    }

    ~WindowTeardownAtShutdown() override
    {
        {
            const juce::SpinLock::ScopedLockType lock (registrationLock());
            if (instance == this)
                instance = nullptr;
        }
        if (! armed)
            return;
        // JUCE is about to go: every window goes at once (The Gate's cannot wait for its fade-out).
        for (const auto& window : lumenoid::lumenoidWindows())
            window.releaseNow();
        // Frame threads still leaving the GL driver end here, while the library is whole and the
        // dynamic loader free: once an unload has begun they could no longer finish.
        if (! lumenoid::FrameClock::finishLeftThreads (kLeavingFrameThreadsMs))
            std::fputs ("Lumenoid: a window's frame thread had not ended when the plug-in shut down\n", stderr);
    }

private:
    /** JUCE deletes its shutdown objects newest first. The windows' components stop their
        timers as they go, and a window losing focus starts one; had the timer thread gone
        first, that start makes a fresh timer thread whose queue the older timers do not
        know, and their stop walks off its end. Making sure the timer thread exists before
        this object keeps it alive until the windows are gone. */
    static void ensureTimerThreadExists()
    {
        if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
            return;

        struct Primer final : juce::Timer
        {
            void timerCallback() override {}
        } primer;
        primer.startTimer (1000);
        primer.stopTimer();
    }

    static juce::SpinLock& registrationLock()
    {
        static juce::SpinLock lock;
        return lock;
    }
    /** How long shutdown waits for frame threads still leaving the driver (a loaded machine under
        a sanitizer can take seconds). */
    static constexpr int kLeavingFrameThreadsMs = 30000;
    static inline WindowTeardownAtShutdown* instance = nullptr;
    bool armed = true; ///< false for one that renew() replaced: the new one does the work
};
} // namespace

//==============================================================================
LumenoidAudioProcessor::LumenoidAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    layerWindow.setAttribute ("x", "-1");
    layerWindow.setAttribute ("y", "-1");
    layerWindow.setAttribute ("w", "220");
    layerWindow.setAttribute ("h", "480");

    instanceSerial = lumenoid::gInstanceCounter.fetch_add (1, std::memory_order_acq_rel) + 1;
    hubSlot = LumenoidInstanceHub::get().claimSlot ("Track " + std::to_string (instanceSerial));

    staging.left.assign (kStagingSamples, 0.0f);
    staging.right.assign (kStagingSamples, 0.0f);

    WindowTeardownAtShutdown::ensureRegistered();
}

LumenoidAudioProcessor::~LumenoidAudioProcessor()
{
    const int remaining = LumenoidInstanceHub::get().releaseSlot (hubSlot);
    if (remaining == 0)
        juce::MessageManager::callAsync ([] { runLastInstanceTeardown(); });
}

void LumenoidAudioProcessor::runLastInstanceTeardown()
{
    if (LumenoidInstanceHub::get().activeCount.load (std::memory_order_acquire) != 0)
        return;
    gTeardownRuns.fetch_add (1, std::memory_order_relaxed);
    releaseAllWindows();
}

void LumenoidAudioProcessor::releaseAllWindows()
{
    for (const auto& window : lumenoid::lumenoidWindows())
        window.release();
}

int LumenoidAudioProcessor::lastInstanceTeardownCount() noexcept
{
    return gTeardownRuns.load (std::memory_order_relaxed);
}

//==============================================================================
const juce::String LumenoidAudioProcessor::getName() const { return "Lumenoid"; }
double LumenoidAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool LumenoidAudioProcessor::acceptsMidi() const { return false; }
bool LumenoidAudioProcessor::producesMidi() const { return false; }
bool LumenoidAudioProcessor::isMidiEffect() const { return false; }
bool LumenoidAudioProcessor::hasEditor() const { return true; }
juce::AudioProcessorEditor* LumenoidAudioProcessor::createEditor() { return new LumenoidAudioProcessorEditor (*this); }
int LumenoidAudioProcessor::getNumPrograms() { return 1; }
int LumenoidAudioProcessor::getCurrentProgram() { return 0; }
void LumenoidAudioProcessor::setCurrentProgram (int) {}
const juce::String LumenoidAudioProcessor::getProgramName (int) { return {}; }
void LumenoidAudioProcessor::changeProgramName (int, const juce::String&) {}

bool LumenoidAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

void LumenoidAudioProcessor::prepareToPlay (double sampleRate, int)
{
    hostSampleRate = sampleRate;
    const double r = sampleRate > 0.0 ? sampleRate : kFallbackRate;
    lowEndCoeff = (float) (1.0 - std::exp (-kTwoPiTimes85Hz / r));
    lowEndLp = lowEndEnv = 0.0f;
    lowEndCounter = lowEndHitSample = 0;
    lowEndHit = false;

    meter.prepare (std::max (sampleRate, kMinMeterRate));
    meter.reset();

    heldPeakL = holdRemainingL = heldPeakR = holdRemainingR = 0.0f;
    lastPeakL = lastPeakR = lastPeakHoldL = lastPeakHoldR = 0.0f;
}

void LumenoidAudioProcessor::releaseResources()
{
    lowEndLp = lowEndEnv = 0.0f;
    lowEndCounter = lowEndHitSample = 0;
    lowEndHit = false;
    meter.reset();
    heldPeakL = holdRemainingL = heldPeakR = holdRemainingR = 0.0f;
}

void LumenoidAudioProcessor::updateTrackProperties (const TrackProperties& properties)
{
    if (hubSlot < 0)
        return;

    const bool nameCounts = properties.name.isNotEmpty();
    // JUCE 7 hands over a default (fully transparent, zero) colour when the host gave none.
    const auto hostArgb = (std::uint32_t) properties.colour.getARGB();
    const bool colourCounts = hostArgb != 0;

    auto& hub = LumenoidInstanceHub::get();
    const juce::ScopedLock lock (hub.mutex);
    if (! LumenoidInstanceHub::isValidIndex (hubSlot))
        return;
    auto& slot = hub.slots[(size_t) hubSlot];
    if (! slot.active.load (std::memory_order_acquire))
        return;

    if (nameCounts && ! slot.nameOverridden)
        LumenoidInstanceHub::copyName (slot.name, properties.name.toStdString());
    if (colourCounts && ! slot.colourOverridden)
        slot.colour = hostArgb;
}

//==============================================================================
void LumenoidAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const lumenoid::rt::ScopedFlushDenormals noDenormals;

    if (auto* head = getPlayHead())
    {
        if (const auto pos = head->getPosition())
        {
            if (const auto b = pos->getBpm())
                bpm = *b;
            if (const auto p = pos->getPpqPosition())
                ppqPosition = *p;
            if (const auto p = pos->getPpqPositionOfLastBarStart())
                ppqOfLastBarStart = *p;
            if (const auto ts = pos->getTimeSignature())
            {
                timeSigNumerator = ts->numerator;
                timeSigDenominator = ts->denominator;
            }
            // JUCE's LV2 wrapper passes the song position but never the bar start: without it the
            // scope's bar anchor would stay at the song's start for good.
            if (! pos->getPpqPositionOfLastBarStart() && pos->getPpqPosition())
                ppqOfLastBarStart = barStartAtOrBefore (ppqPosition, timeSigNumerator, timeSigDenominator);
            isPlaying = pos->getIsPlaying();
        }
    }

    // Never index past the channels the host really handed over. Outputs beyond the inputs hold
    // whatever the host left there: clear them even when there is no input at all.
    const int numIn = std::min (getTotalNumInputChannels(), buffer.getNumChannels());
    const int numOut = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
    for (int ch = std::max (numIn, 0); ch < numOut; ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    if (numIn <= 0)
        return;

    const float* left = buffer.getReadPointer (0);
    const float* right = numIn == 1 ? left : buffer.getReadPointer (1);
    const int n = buffer.getNumSamples();
    const int stagingSize = (int) std::min (staging.left.size(), staging.right.size());
    const bool measure = hostSampleRate > 0.0 && n > 0;

    // Analysis must not be poisoned by a NaN or an infinity the host hands us, while the audio
    // itself passes untouched: it reads sanitised copies in `staging` (see scanBlock).
    auto copyToStaging = [&] (int from, int count) noexcept {
        float unusedL = 0.0f, unusedR = 0.0f;
        lumenoid::copyFiniteTrackingPeak (staging.left.data(), left + from, count, unusedL);
        lumenoid::copyFiniteTrackingPeak (staging.right.data(), right + from, count, unusedR);
        staging.numSamples = count;
    };
    const auto levels = lumenoid::scanBlock (*this, left, right, n, measure);
    const float peakL = levels.peakL, peakR = levels.peakR;
    const auto& sums = levels.sums;

    if (measure)
    {
        const float rmsL = (float) std::sqrt (sums.left / n);
        const float rmsR = (float) std::sqrt (sums.right / n);
        const float dt = (float) (n / hostSampleRate);

        updatePeakHold (peakL, dt, heldPeakL, holdRemainingL);
        updatePeakHold (peakR, dt, heldPeakR, holdRemainingR);

        lastPeakL = peakL;
        lastPeakR = peakR;
        lastPeakHoldL = heldPeakL;
        lastPeakHoldR = heldPeakR;
        lastRmsL = rmsL;
        lastRmsR = rmsR;
        lastMomentaryLufs = meter.momentaryLufs;
        lastShortTermLufs = meter.shortTermLufs;
        lastIntegratedLufs = meter.integratedLufs;
    }

    if (hubSlot < 0)
        return;

    // The whole block goes to the freeze rings first (a block longer than `staging` in pieces), so
    // that a reader who sees the snapshot finds every sample of it in the rings; the snapshot then
    // shows the block's first samples, and the hub pairs it with the rings' new write count.
    const int m = std::min (n, stagingSize);
    auto& hub = LumenoidInstanceHub::get();
    if (n > stagingSize)
    {
        for (int from = 0; from < n; from += stagingSize)
        {
            copyToStaging (from, std::min (stagingSize, n - from));
            hub.appendFreeze (hubSlot, staging);
        }
        copyToStaging (0, m); // staging holds the block's last piece: publish its first one
    }
    else
    {
        staging.numSamples = m; // staging holds the whole block (nothing of an empty one)
        hub.appendFreeze (hubSlot, staging);
    }

    staging.numSamples = m;
    staging.sampleRate = hostSampleRate;
    staging.lowEndHit = lowEndHit;
    staging.lowEndHitSample = lowEndHitSample;
    staging.transientIndex = -1;
    staging.peakL = lastPeakL;
    staging.peakR = lastPeakR;
    staging.peakHoldL = lastPeakHoldL;
    staging.peakHoldR = lastPeakHoldR;
    staging.rmsL = lastRmsL;
    staging.rmsR = lastRmsR;
    staging.momentaryLufs = lastMomentaryLufs;
    staging.shortTermLufs = lastShortTermLufs;
    staging.integratedLufs = lastIntegratedLufs;
    staging.bpm = bpm;
    staging.ppqPosition = ppqPosition;
    staging.ppqOfLastBarStart = ppqOfLastBarStart;
    staging.timeSigNumerator = timeSigNumerator;
    staging.timeSigDenominator = timeSigDenominator;
    staging.isPlaying = isPlaying;

    hub.publishSnapshot (hubSlot, staging);
}
