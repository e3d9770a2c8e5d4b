#include "platform/GpuWindow.h"

#include "platform/BorderlessWindow.h"

namespace lumenoid
{
GpuWindow::GpuWindow (GpuViewRenderer& renderer, std::unique_ptr<juce::Component> c, const Options& o)
    : GpuWindow (renderer, makeAliveToken(), std::move (c), o)
{
}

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
    if (hasTopLevel() || view == nullptr || content == nullptr)
        return false; // once only

    if (options.borderless)
    {
        borderlessWindow = std::make_unique<BorderlessWindow> (options.title, options.minWidth, options.minHeight);
        borderlessWindow->setContent (content.get());
    }
    else
    {
        window = std::make_unique<LayerWindow> (options.title, options.background, options.minWidth, options.minHeight);
        window->setContent (content.get());
        window->onCloseButton = [this] {
            if (onCloseButton)
                onCloseButton();
        };
    }
    withTopLevel ([this] (auto& w) {
        w.onResized = [this] {
            if (onResized)
                onResized();
        };
        w.onMoved = [this] {
            // Possibly onto a screen with another pixel scale: the GPU area follows.
            if (view != nullptr)
                view->updateGeometry();
            if (onMoved)
                onMoved();
        };
        w.onDidLeaveFullScreen = [this] {
            if (onDidLeaveFullScreen)
                onDidLeaveFullScreen();
        };
    });
    if (borderlessWindow != nullptr)
        borderlessWindow->place ({ saved.x, saved.y, saved.w, saved.h });
    else
        window->place (saved, options.placement);

    // The window shows its background at once; the frame thread attaches, compiles and then draws.
    withTopLevel ([] (auto& w) { w.show(); });
    if (onShown)
        onShown();
    if (options.frameThreadNice != 0)
        view->setFrameThreadNice (options.frameThreadNice);
    view->setName (options.title.toStdString());
    view->onFailure = [this] (const std::string& reason) { showFailure (reason); };
    view->setActive (true);
    std::uintptr_t nativeId = 0;
    withTopLevel ([&nativeId] (auto& w) { nativeId = w.getNativeWindowId(); });
    if (! view->start (nativeId))
        showFailure ("the frame thread of an earlier opening is still running");
    return true;
}

void GpuWindow::showFailure (const std::string& reason)
{
    if (view != nullptr && notice == nullptr)
        notice = GpuFailureNotice::showOver (view->getArea(), reason);
}

juce::String GpuWindow::getFailureText() const { return notice != nullptr ? notice->getText() : juce::String(); }

bool GpuWindow::isShowing() const
{
    bool showing = false;
    withTopLevel ([&showing] (auto& w) { showing = w.isShowing(); });
    return showing;
}

void GpuWindow::show()
{
    if (! hasTopLevel())
        return;
    withTopLevel ([] (auto& w) { w.show(); });
    if (view != nullptr)
        view->setActive (true);
}

void GpuWindow::hide()
{
    if (! hasTopLevel())
        return;
    // The frame thread stops drawing before the window goes, and sleeps until shown.
    if (view != nullptr)
        view->setActive (false);
    withTopLevel ([] (auto& w) { w.hide(); });
    if (view != nullptr)
        view->updateGeometry(); // unmaps the child window
}

void GpuWindow::bringToFront()
{
    if (window != nullptr)
        window->bringToFront();
}

void GpuWindow::setFullScreen (bool shouldBeFullScreen)
{
    if (! hasTopLevel())
        return;
    withTopLevel ([shouldBeFullScreen] (auto& w) { w.setFullScreen (shouldBeFullScreen); });
    if (view != nullptr)
        view->updateGeometry();
}

bool GpuWindow::isFullScreen() const
{
    bool fullScreen = false;
    withTopLevel ([&fullScreen] (auto& w) { fullScreen = w.isFullScreen(); });
    return fullScreen;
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
    onDidLeaveFullScreen = nullptr;
    onShown = nullptr;
    if (window != nullptr)
        window->onCloseButton = nullptr;
    withTopLevel ([] (auto& w) {
        w.onResized = nullptr;
        w.onMoved = nullptr;
        w.onDidLeaveFullScreen = nullptr;
    });

    // 3. The frame thread ends after the frame under way, releasing the GL objects and its
    //    context and child window on its own thread.
    if (view != nullptr)
    {
        view->onFailure = nullptr;
        view->stop();
    }

    // 4. Then the JUCE window (out of full screen first), the GPU area and the content.
    withTopLevel ([] (auto& w) {
        w.setFullScreen (false);
        w.hide();
        w.setContent (nullptr);
    });
    window.reset();
    borderlessWindow.reset();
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

PlacementRect GpuWindow::getContentRect() const
{
    if (window != nullptr)
        return window->getContentRect();
    if (borderlessWindow != nullptr)
    {
        const auto r = borderlessWindow->getContentRect();
        return { r.getX(), r.getY(), r.getWidth(), r.getHeight() };
    }
    return {};
}
} // namespace lumenoid
