#include "layers/vectorscope/LayerVectorscope.h"

#include "layers/vectorscope/view/VectorscopeWindowController.h"
#include "plugin/hub/HubReader.h"
#include "plugin/hub/LayerProbeBoard.h"

#include <juce_events/juce_events.h>

namespace lumenoid
{
namespace
{
class AnimationTimer : public juce::Timer
{
public:
    explicit AnimationTimer (LayerVectorscope& l) : layer (l) {}
    void timerCallback() override { layer.tick(); }

private:
    LayerVectorscope& layer;
};

constexpr int kTickMs = 16;
} // namespace

LayerVectorscope& LayerVectorscope::get()
{
    static LayerVectorscope layer;
    return layer;
}

LayerVectorscope::~LayerVectorscope()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && mm->isThisTheMessageThread())
    {
        releaseWindow();
        timer.reset();
    }
    else
    {
        // JUCE has gone (or this is not its thread): nothing of it may be touched any more.
        (void) controller.release();
        (void) timer.release();
    }
}

void LayerVectorscope::toggleVisibility (juce::Component* parent)
{
    if (isVisible())
    {
        hide();
        return;
    }
    if (controller == nullptr)
    {
        controller = std::make_unique<VectorscopeWindowController> (parent);
        controller->onCloseButton = [this] { hide(); };
    }
    controller->show();
    if (timer == nullptr)
        timer = std::make_unique<AnimationTimer> (*this);
    controller->getPanel().restartClock();
    timer->startTimer (kTickMs);
    publishState();
}

void LayerVectorscope::hide()
{
    if (timer != nullptr)
        timer->stopTimer();
    if (controller != nullptr)
        controller->hide();
    publishState();
}

bool LayerVectorscope::isVisible() const { return controller != nullptr && controller->isWindowVisible(); }

void LayerVectorscope::releaseWindow()
{
    if (timer != nullptr)
        timer->stopTimer();
    if (controller == nullptr)
        return;
    auto old = std::move (controller);
    old.reset();
    publishState();
}

void LayerVectorscope::tick()
{
    if (! isVisible())
        return;
    controller->getPanel().tick (HubReader (LumenoidInstanceHub::get()));
    publishState();
}

void LayerVectorscope::publishState()
{
    LayerProbeBoard::get().update ([this] (LumenoidLayerProbeState& s) {
        s.vectOpen = controller != nullptr ? 1 : 0;
        s.vectVisible = isVisible() ? 1 : 0;
        if (controller == nullptr)
            return;
        auto& panel = controller->getPanel();
        s.vectPalette = panel.getPaletteIndex();
        s.vectCorrelation = panel.getEngine().getCorrelation();
        s.vectLevel = panel.getEngine().getLevel();
        s.vectTicks = panel.getTickCount();
        s.vectPaints = panel.getPlot().getPaintCount();
    });
}
} // namespace lumenoid
