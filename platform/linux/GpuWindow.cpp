#include "platform/GpuWindow.h"

namespace lumenoid
{
GpuWindow::GpuWindow (GpuViewRenderer& renderer, AliveToken token, std::unique_ptr<juce::Component> c, const Options& o)
    : content (std::move (c)),
      view (std::make_unique<GpuView> (renderer, token, o.framesPerSecond, o.ticksWhileHidden)),
      alive (std::move (token)),
      options (o)
{
    jassert (content != nullptr);
    content->addAndMakeVisible (view->getArea());
}

GpuWindow::~GpuWindow() { release(); }

bool GpuWindow::open (const PlacementRect& saved)
{
    if (window != nullptr || view == nullptr || content == nullptr)
        return false; // once only

    window = std::make_unique<LayerWindow> (options.title, options.background, options.minWidth, options.minHeight);
    window->setContent (content.get());
    window->onCloseButton = [this] {
        if (onCloseButton)
            onCloseButton();
    };
    window->onResized = [this] {
        if (onResized)
            onResized();
    };
    window->onMoved = [this] {
        // Possibly onto a screen with another pixel scale: the GPU area follows.
        if (view != nullptr)
            view->updateGeometry();
        if (onMoved)
            onMoved();
    };
    window->place (saved, options.placement);

    // The window shows its background at once; the frame thread attaches, compiles and then draws.
    window->show();
    view->setName (options.title.toStdString());
    view->onFailure = [this] (const std::string& reason) { showFailure (reason); };
    view->setActive (true);
    if (! view->start (window->getNativeWindowId()))
        showFailure ("the frame thread of an earlier opening is still running");
    return true;
}

void GpuWindow::showFailure (const std::string& reason)
{
    if (view != nullptr && notice == nullptr)
        notice = GpuFailureNotice::showOver (view->getArea(), reason);
}

juce::String GpuWindow::getFailureText() const { return notice != nullptr ? notice->getText() : juce::String(); }

bool GpuWindow::isShowing() const { return window != nullptr && window->isShowing(); }

void GpuWindow::show()
{
    if (window == nullptr)
        return;
    window->show();
    if (view != nullptr)
        view->setActive (true);
}

void GpuWindow::hide()
{
    if (window == nullptr)
        return;
    // The frame thread stops drawing before the window goes, and sleeps until shown.
    if (view != nullptr)
        view->setActive (false);
    window->hide();
    if (view != nullptr)
        view->updateGeometry(); // unmaps the child window
}

void GpuWindow::bringToFront()
{
    if (window != nullptr)
        window->bringToFront();
}

void GpuWindow::release()
{
    // 1. Nothing running later may touch the owner any more.
    if (alive != nullptr)
        alive->store (false, std::memory_order_release);

    // 2. The owner hears nothing more from the window.
    onCloseButton = nullptr;
    onResized = nullptr;
    onMoved = nullptr;
    if (window != nullptr)
    {
        window->onCloseButton = nullptr;
        window->onResized = nullptr;
        window->onMoved = nullptr;
        window->onDidLeaveFullScreen = nullptr;
    }

    // 3. The frame thread ends after the frame under way, releasing the GL objects and its
    //    context and child window on its own thread.
    if (view != nullptr)
    {
        view->onFailure = nullptr;
        view->stop();
    }

    // 4. Then the JUCE window, the GPU area and the content.
    if (window != nullptr)
    {
        window->hide();
        window->setContent (nullptr);
    }
    window.reset();
    notice.reset();
    view.reset(); // removes the GPU area from the content
    content.reset();
}

void GpuWindow::stopFrameThread()
{
    if (alive != nullptr)
        alive->store (false, std::memory_order_release);
    if (view != nullptr)
        view->stop();
}

PlacementRect GpuWindow::getContentRect() const { return window != nullptr ? window->getContentRect() : PlacementRect {}; }
} // namespace lumenoid
