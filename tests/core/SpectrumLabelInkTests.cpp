// The Spectrum keeps its Hz labels apart by an estimate of their texts' widths, made without
// fonts on the frame thread: the labels as the label store rasterises them must never be wider.
#include "layers/spectrum/logic/SpectrumDrawList.h"
#include "layers/spectrum/view/SpectrumLabelStore.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <vector>

namespace lumenoid
{
namespace
{
TEST (SpectrumLabelInk, HzLabelsAreNoWiderThanTheirEstimate)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    for (const float scale : { 1.0f, 1.5f, 2.0f })
    {
        std::vector<SpectrumDrawList::Label> labels;
        SpectrumDrawList::labelsForScale (scale, labels);
        int checked = 0;
        for (const auto& label : labels)
        {
            if (label.entry < 11 || label.entry > 30)
                continue;
            SpectrumLabelImage image;
            ASSERT_TRUE (SpectrumLabelStore::rasterise (label, image)) << label.text;
            int first = image.width, last = -1;
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x)
                    if ((image.argb[(size_t) (y * image.width + x)] >> 24) != 0)
                    {
                        first = std::min (first, x);
                        last = std::max (last, x);
                    }
            ASSERT_GE (last, first) << "\"" << label.text << "\" has ink";
            const float ink = (float) (last - first + 1);
            const float estimate = SpectrumDrawList::hzLabelInkWidth (label.text, scale);
            EXPECT_LE (ink, estimate) << "\"" << label.text << "\" at scale " << scale;
            if (std::string (label.text) == "100")
                std::printf ("[          ] \"100\" at scale %.1f: %.0f px of ink, estimated %.1f\n", (double) scale, (double) ink, (double) estimate);
            ++checked;
        }
        EXPECT_EQ (checked, 20);
    }
}
} // namespace
} // namespace lumenoid
