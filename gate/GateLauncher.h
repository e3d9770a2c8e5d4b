#pragma once

namespace juce { class Component; }

namespace lumenoid
{
/** Opens and closes The Gate, the full-window visual, and pulls the mix it draws from the hub.
    This build has no Gate window yet: it stays closed. [message thread] */
class GateLauncher
{
public:
    /** The single launcher, constructed on first use. */
    static GateLauncher& get();

    /** Opens The Gate on the host component's screen, or starts closing it when open. */
    void toggle (juce::Component* host);

    /** Stops the hub pull and closes The Gate when it is open. */
    static void closeIfOpen();

    bool isOpen() const { return open; }

private:
    GateLauncher() = default;
    void stopHubPull() {}
    void requestClose() { open = false; }

    bool open = false;
};
} // namespace lumenoid
