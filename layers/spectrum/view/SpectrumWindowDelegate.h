#pragma once

namespace lumenoid
{
class SpectrumWindowController;

/** Receives the Spectrum window's resize, move and close notifications and passes them to its
    controller: a resize re-lays the panel, the GPU area and the overlay; a move (possibly to a
    screen of another scale) prepares the labels for the window's scale; the close button only
    hides the window. Its only state is a non-owning pointer back to the controller, cleared by
    the controller's destructor before the window goes. [message thread] */
class SpectrumWindowDelegate
{
public:
    explicit SpectrumWindowDelegate (SpectrumWindowController* owner) noexcept : controller (owner) {}

    void windowDidResize();
    void windowDidChangeScreen();
    /** Hides the window; the answer is always false (the window is never closed). */
    bool windowShouldClose();

    SpectrumWindowController* controller = nullptr;
};
} // namespace lumenoid
