/*
 * Owns the window controller and the tick timer, both made on the first show, and keeps them in
 * step: the timer is started after the window is shown and stopped before it is hidden or
 * destroyed. While the window is visible, a tick hands the panel a reader on the instance hub.
 * Showing, hiding, releasing and ticking each end by publishing the panel's figures to the probe
 * board.
 */
#include "layers/vectorscope/LayerVectorscope.h"

#include "layers/vectorscope/view/VectorscopeWindowController.h"
#include "platform/LayerController.h"
#include "plugin/hub/HubReader.h"
#include "plugin/hub/LayerProbeBoard.h"

#include "ui/LayerTickTimer.h"

namespace lumenoid
{

LayerVectorscope& LayerVectorscope::get()
{
    static LayerVectorscope layer;
    return layer;
}

LayerVectorscope::~LayerVectorscope()
{
    // Off the message thread (JUCE gone) nothing of it may be touched any more.
    layer_controller::releaseAtExit (controller, [this] { releaseWindow(); });
    layer_controller::releaseAtExit (timer);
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
        // The close button takes the same path as a toggle, so the timer stops too.
        controller->onCloseButton = [this] { hide(); };
    }
    controller->show();
    if (timer == nullptr)
        timer = std::make_unique<LayerTickTimer> ([this] { tick(); });
    controller->getPanel().restartClock();
    timer->start();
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
    // Moving first leaves the member null, so isVisible() already answers false while the
    // controller is being destroyed.
    auto old = std::move (controller);
    old.reset();
    publishState();
}

void LayerVectorscope::tick()
{
    // This also covers a missing controller, which the next line would dereference.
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
        // Without a controller there is no panel to read, so only the two flags above are written.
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
