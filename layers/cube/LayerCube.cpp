/*
 * Runs the one shared Cube window: toggling builds, shows or hides it, and a timer drives its
 * panel while it is visible. A tick measures the time since the last one, hands it to the panel
 * with a hub reader, then publishes a snapshot to the probe board. Showing, hiding and releasing
 * publish too, so the board need not wait for a tick. Hiding keeps the controller and its panel;
 * releasing destroys them.
 */
#include "layers/cube/LayerCube.h"

#include "layers/cube/view/CubePanelComponent.h"
#include "layers/cube/view/CubeWindowController.h"
#include "platform/LayerController.h"
#include "plugin/hub/HubReader.h"
#include "plugin/hub/LayerProbeBoard.h"

#include "ui/LayerTickTimer.h"

#include <algorithm>

namespace lumenoid
{

LayerCube& LayerCube::get()
{
    static LayerCube layer;
    return layer;
}

LayerCube::~LayerCube()
{
    // Off the message thread (JUCE gone) only the frame thread stops; nothing of JUCE is touched.
    layer_controller::releaseAtExit (controller, [this] { releaseWindow(); });
    layer_controller::releaseAtExit (timer);
}

void LayerCube::toggleVisibility()
{
    // A window that cannot draw is closed, not hidden; the next opening tries a new one.
    if (hasFailed())
    {
        // Read before the release, which clears the controller and would make isVisible() false. A
        // visible failed window is just closed by this toggle; a hidden one is replaced at once.
        const bool wasVisible = isVisible();
        releaseWindow();
        if (wasVisible)
            return;
    }
    if (isVisible())
    {
        hide();
        return;
    }
    if (controller == nullptr)
    {
        controller = std::make_unique<CubeWindowController>();
        if (! controller->open())
        {
            controller.reset(); // no display: the next toggle tries again
            return;
        }
        controller->onCloseButton = [this] { hide(); };
        // These counters reach into the window's GPU view, so releaseWindow clears them before it
        // destroys the controller.
        LayerProbeBoard::get().setCubeFrameCounter ([view = controller->getGpuView()] { return view->getFramesDrawn(); },
                                                    [view = controller->getGpuView()] { return view->getLastFrameMs(); });
    }
    controller->setVisible (true);
    if (timer == nullptr)
        timer = std::make_unique<LayerTickTimer> ([this] { tick(); });
    // Restarted at each showing, so that the time spent hidden does not arrive as one huge first
    // step.
    lastTickSeconds = layerClockSeconds();
    timer->start();
    publishState();
}

void LayerCube::hide()
{
    if (timer != nullptr)
        timer->stopTimer();
    if (controller != nullptr)
        controller->setVisible (false);
    publishState();
}

bool LayerCube::hasFailed() const { return layer_controller::hasFailed (controller); }

bool LayerCube::isVisible() const { return controller != nullptr && controller->isWindowVisible(); }

void LayerCube::releaseWindow()
{
    if (timer != nullptr)
        timer->stopTimer();
    if (controller == nullptr)
        return;
    LayerProbeBoard::get().setCubeFrameCounter ({}, {});
    // Moving the pointer out empties the member first, so code that runs during the destruction
    // finds no controller.
    auto old = std::move (controller);
    old.reset();
    publishState();
}

void LayerCube::tick()
{
    if (! isVisible())
        return;
    const double now = layerClockSeconds();
    const double dt = now - lastTickSeconds;
    lastTickSeconds = now;
    // The step is at least 1 ms, even if the clock reads the same twice.
    if (auto* panel = controller->getPanel())
        panel->tick (HubReader (LumenoidInstanceHub::get()), (float) std::max (dt, 0.001));
    publishState();
}

void LayerCube::publishState()
{
    LayerProbeBoard::get().update ([this] (LumenoidLayerProbeState& s) {
        s.cubeOpen = controller != nullptr ? 1 : 0;
        s.cubeVisible = isVisible() ? 1 : 0;
        auto* panel = controller != nullptr ? controller->getPanel() : nullptr;
        // Without a panel only the two window flags are written; the other cube fields are not
        // touched here.
        if (panel == nullptr)
            return;
        const auto& engine = panel->getEngine();
        s.cubePalette = panel->getPaletteIndex();
        s.cubeAngle = engine.getAngle();
        s.cubePulse = engine.getPulse();
        s.cubeEnergy = engine.getEnergy();
        const auto& row = engine.getNewestRow();
        std::copy (row.begin(), row.end(), s.cubeNewestRow);
        s.cubeRowsAppended = engine.getRowsAppended();
        s.cubeTicks = panel->getTickCount();
    });
}
} // namespace lumenoid
