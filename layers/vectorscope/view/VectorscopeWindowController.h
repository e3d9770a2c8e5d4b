#pragma once

#include "layers/vectorscope/view/VectorscopePanelComponent.h"
#include "platform/LayerWindow.h"

#include <functional>
#include <memory>

namespace lumenoid
{
/** The Vectorscope's window: a layer window titled "Lumenoid · VECT" (560 x 640, at least
    420 x 480) whose whole content is the panel, centred on the screen of the parent component's
    window (the main screen without one). The close button only reports. [message thread] */
class VectorscopeWindowController
{
public:
    /** Builds the panel and the window and shows it in front. */
    explicit VectorscopeWindowController (juce::Component* parent);

    /** The window goes first, then the panel. */
    ~VectorscopeWindowController();

    static constexpr int kWidth = 560, kHeight = 640, kMinWidth = 420, kMinHeight = 480;

    bool isWindowVisible() const { return window != nullptr && window->isShowing(); }
    void show();
    void hide();

    LayerWindow& getWindow() noexcept { return *window; }
    VectorscopePanelComponent& getPanel() noexcept { return *panel; }

    /** The window's close button. */
    std::function<void()> onCloseButton;

private:
    std::unique_ptr<VectorscopePanelComponent> panel;
    std::unique_ptr<LayerWindow> window;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VectorscopeWindowController)
};

/** The screens in placement order: the display holding `parent`'s window first (the main one
    when there is no parent or it is not on the desktop), then the others. [message thread] */
std::vector<PlacementRect> screensStartingWith (const juce::Component* parent);
} // namespace lumenoid
