/*
 * Opens a plug-in's editor through the CLAP GUI extension and drives it from the calling thread.
 * The constructor runs the opening steps in order and throws at the first refusal. Once create
 * succeeds, `open` is set, so close, called from the catch or the destructor, calls destroy only
 * once. runUntil is the loop the other methods use: fire the host's timers, handle the window's
 * events, test the condition, sleep. Resize requests reach the host window through a host callback
 * that is cleared on the way out.
 */
#include "EmbeddedEditor.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace velmora::testhost
{

EmbeddedEditor::EmbeddedEditor (PluginInstance& pluginInstance, double scale) : instance (pluginInstance)
{
    guiExtension = instance.extension<clap_plugin_gui> (CLAP_EXT_GUI);

    if (guiExtension == nullptr)
        throw std::runtime_error ("the plug-in offers no GUI extension");

    if (! HostWindow::displayAvailable())
        throw std::runtime_error ("no X display with XTest (is DISPLAY set? try xvfb-run)");

    const auto* p = plugin();

    if (! guiExtension->is_api_supported (p, CLAP_WINDOW_API_X11, false))
        throw std::runtime_error ("the plug-in does not support embedding in an X11 window");

    if (! guiExtension->create (p, CLAP_WINDOW_API_X11, false))
        throw std::runtime_error ("the plug-in refused to create its editor");

    // Set before any step that can throw, so that close in the catch destroys the GUI that was
    // just created.
    open = true;

    try
    {
        // The window follows the sizes the plug-in asks for.
        instance.host().onResizeRequest = [this] (uint32_t width, uint32_t height)
        {
            if (hostWindow != nullptr)
                hostWindow->resize (width, height);
        };

        if (scale > 0.0 && ! guiExtension->set_scale (p, scale))
            throw std::runtime_error ("the plug-in refused the scale");

        const auto [width, height] = size();
        // A plug-in that reports a zero size still gets a window at least 1 by 1.
        hostWindow = std::make_unique<HostWindow> (std::max (width, 1u), std::max (height, 1u));
        const auto parent = hostWindow->clapWindow();

        if (! guiExtension->set_parent (p, &parent))
            throw std::runtime_error ("the plug-in refused the host's window");

        guiExtension->show (p);
    }
    catch (...)
    {
        close();
        instance.host().onResizeRequest = nullptr;
        throw;
    }
}

EmbeddedEditor::~EmbeddedEditor()
{
    close();
    instance.host().onResizeRequest = nullptr;
}

std::pair<uint32_t, uint32_t> EmbeddedEditor::size() const
{
    uint32_t width = 0, height = 0;
    guiExtension->get_size (plugin(), &width, &height);
    return { width, height };
}

void EmbeddedEditor::run (int milliseconds)
{
    runUntil ([] { return false; }, milliseconds);
}

bool EmbeddedEditor::runUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    auto& host = instance.host();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMilliseconds);

    // A do-while, so one round runs even with a timeout of 0 or less.
    do
    {
        // The sleep is the shortest timer period, capped at 10 ms. Timers at 16 and 30 ms give 10;
        // a timer at 0 ms counts as 1 and gives 1.
        uint32_t period = 10;

        for (const auto& timer : host.timers())
            period = std::min (period, std::max (timer.periodMs, 1u));

        host.fireTimers();

        if (hostWindow != nullptr)
            hostWindow->processEvents();

        if (condition())
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (period));
    } while (std::chrono::steady_clock::now() < end);

    return false;
}

bool EmbeddedEditor::waitUntilShown (int timeoutMilliseconds)
{
    return runUntil ([this]
    {
        const auto windows = hostWindow->children();
        return std::any_of (windows.begin(), windows.end(), [] (const HostWindow::Geometry& w) { return w.mapped; });
    },
    timeoutMilliseconds);
}

void EmbeddedEditor::click (int x, int y)
{
    // Press, 60 ms of running, release, 120 ms of running, so that the editor's timers and event
    // handling see each step.
    waitUntilShown();
    hostWindow->pressButton (x, y);
    run (60);
    hostWindow->releaseButton (x, y);
    run (120);
}

void EmbeddedEditor::close()
{
    // Makes close safe to call again, which the destructor relies on.
    if (! open)
        return;

    guiExtension->destroy (plugin());
    open = false;
}

} // namespace velmora::testhost
