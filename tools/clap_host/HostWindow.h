// The host's own X11 window that a plug-in's editor is embedded in, with the means to look at it
// (a screenshot of the window and the plug-in's windows inside it) and to use it (mouse events
// sent through the XTest extension, as if a user moved and clicked the mouse).
#pragma once

#include "ClapAbi.h"
#include "Image.h"

#include <cstdint>
#include <vector>

typedef struct _XDisplay Display;

namespace velmora::testhost
{

class HostWindow
{
public:
    // Whether the display named by DISPLAY can be opened and offers XTest.
    static bool displayAvailable();

    // Opens the display and maps a top-level window of the size at the screen's origin; throws
    // std::runtime_error without a display. Installs the host's X error handler, which counts
    // errors and goes on (Xlib's default ends the process).
    HostWindow (uint32_t width, uint32_t height);
    ~HostWindow();

    HostWindow (const HostWindow&) = delete;
    HostWindow& operator= (const HostWindow&) = delete;

    // The window as set_parent receives it.
    clap_window clapWindow() const noexcept;
    unsigned long windowId() const noexcept { return window; }

    struct Geometry
    {
        int x = 0;
        int y = 0;
        uint32_t width = 0;
        uint32_t height = 0;
        bool mapped = false;
    };

    void resize (uint32_t width, uint32_t height);
    Geometry geometry() const;
    std::vector<Geometry> children() const; // the windows inside this one, bottom first

    // Handles the events of the host's own connection (the window has nothing to draw).
    void processEvents();

    // The window's pixels, the plug-in's windows inside it included.
    Image capture() const;

    // Mouse events at a point in the window, through the server as a user's would come.
    void moveMouse (int x, int y);
    void pressButton (int x, int y);
    void releaseButton (int x, int y);

    // X errors the host's handler has seen in this process.
    static int errorCount() noexcept;

private:
    void flush() const;

    Display* display = nullptr;
    unsigned long window = 0;
};

// A desktop scale factor announced to the X clients that start while it lives, the way a HiDPI
// desktop's settings daemon announces it (the XSETTINGS value "Gdk/WindowScalingFactor").
class DesktopScale
{
public:
    explicit DesktopScale (int factor); // throws std::runtime_error without a display
    ~DesktopScale();

    DesktopScale (const DesktopScale&) = delete;
    DesktopScale& operator= (const DesktopScale&) = delete;

private:
    Display* display = nullptr;
    unsigned long owner = 0;
};

} // namespace velmora::testhost
