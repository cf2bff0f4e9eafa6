// A plug-in's editor inside a window of the host, opened the way a Linux host opens it: create for
// X11, the host's scale, a window of the size the plug-in asks for, set_parent and show. While it
// is open the host runs the plug-in's timers, follows its resize requests and can click into it.
#pragma once

#include "HostWindow.h"
#include "PluginInstance.h"

#include <functional>
#include <memory>

namespace velmora::testhost
{

class EmbeddedEditor
{
public:
    // Throws std::runtime_error when the plug-in has no GUI extension or refuses a step, or when
    // there is no display. A scale of 0 leaves the plug-in's scale as it is.
    explicit EmbeddedEditor (PluginInstance& instance, double scale = 0.0);
    ~EmbeddedEditor(); // closes the editor unless that was done already

    EmbeddedEditor (const EmbeddedEditor&) = delete;
    EmbeddedEditor& operator= (const EmbeddedEditor&) = delete;

    const clap_plugin_gui& gui() const noexcept { return *guiExtension; }
    const clap_plugin* plugin() const noexcept { return instance.plugin(); }
    HostWindow& window() noexcept { return *hostWindow; }
    bool isOpen() const noexcept { return open; }

    // The size the plug-in gives for its editor.
    std::pair<uint32_t, uint32_t> size() const;

    // Lets the editor run for a while: the host's timers fire at their period and the host's
    // window handles its events.
    void run (int milliseconds);

    // Lets the editor run until the condition holds, asked after every round of timers, or until
    // the time is up; whether it held.
    bool runUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 5000);

    // Runs until the plug-in's window inside the host's is shown; whether it came in time.
    bool waitUntilShown (int timeoutMilliseconds = 5000);

    // A left click at a point in the window once the plug-in's window is shown (before, the
    // click would land in the host's window): press, a moment, release, a moment.
    void click (int x, int y);

    // gui.destroy; the window stays.
    void close();

private:
    PluginInstance& instance;
    const clap_plugin_gui* guiExtension = nullptr;
    std::unique_ptr<HostWindow> hostWindow;
    bool open = false;
};

} // namespace velmora::testhost
