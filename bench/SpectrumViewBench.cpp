// The Spectrum's message-thread views: the hover readout painted with a pick at 840 x 640 and
// published as the overlay snapshot the frame thread blends (what one pointer move costs), and
// one panel tick with 128 active slots painting the 260 x 640 panel.
//
// Goals: each at most 3 ms median, a tenth of the 33 ms tick the editors share.
// Measured on the 8-core build VM beside other builds (load average 13; median of 5 repetitions):
//   readout paint with a pick and its snapshot, 840 x 640:  1.26 ms
//   panel tick with 128 rows, painting 260 x 640:           1.71 ms

#include "BenchToneHub.h"
#include "layers/spectrum/logic/SpectrumFrame.h"
#include "layers/spectrum/view/SpectrumHoverOverlay.h"
#include "layers/spectrum/view/SpectrumPanelComponent.h"
#include "platform/OverlaySnapshot.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
using namespace lumenoid;

void spectrumOverlayPaintWithPick (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    auto hub = bench::toneHub (16);
    auto frame = std::make_unique<SpectrumFrame>();
    SpectrumViewState view;
    for (int i = 0; i < 8; ++i)
        frame->compute (*hub, view);
    std::mutex hoverMutex;
    auto published = std::make_unique<SpectrumHoverSnapshot> (frame->getHoverSnapshot());

    SpectrumHoverOverlay overlay;
    overlay.setSize (840, 640);
    overlay.snapshotSource = [&] {
        const std::lock_guard<std::mutex> lock (hoverMutex);
        return *published;
    };
    // Over track 1's tone (350 Hz).
    const auto plot = SpectrumHoverGeometry::forOverlay (840.0f, 640.0f);
    const juce::Point<float> at (SpectrumHoverGeometry::kPlotLeft + plot.plotWidth * (float) std::log10 (350.0 / 20.0) / 3.0f, 300.0f);
    overlay.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys(), 0.0f, 0.0f, 0.0f,
                                         0.0f, 0.0f, &overlay, &overlay, juce::Time(), at, juce::Time(), 1, false));
    OverlaySnapshot snapshot;
    for (auto _ : state)
    {
        auto picture = overlay.createComponentSnapshot (overlay.getLocalBounds(), false, 1.0f);
        const juce::Image::BitmapData bits (picture, juce::Image::BitmapData::readOnly);
        snapshot.publish (reinterpret_cast<const std::uint32_t*> (bits.data), bits.width, bits.height, bits.lineStride);
        benchmark::DoNotOptimize (overlay.getLastPick().valid);
    }
    if (! overlay.getLastPick().valid)
        state.SkipWithError ("no pick");
    overlay.snapshotSource = nullptr;
}
BENCHMARK (spectrumOverlayPaintWithPick)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);

void spectrumPanelTick128 (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    auto hub = bench::toneHub (128);
    SpectrumPanelComponent panel (*hub);
    panel.setSize (260, 640);
    panel.subZoneButton.setToggleState (true, juce::sendNotificationSync);
    panel.subZoneValid = true;
    panel.subZoneDb = -7.0f;
    juce::Image picture (juce::Image::ARGB, 260, 640, true);
    for (auto _ : state)
    {
        panel.tick();
        juce::Graphics g (picture);
        panel.paintEntireComponent (g, true);
    }
    if (panel.getRows().size() != 128)
        state.SkipWithError ("rows missing");
}
BENCHMARK (spectrumPanelTick128)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);
} // namespace
