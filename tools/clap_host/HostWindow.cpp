#include "HostWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace velmora::testhost
{

namespace
{
std::atomic<int> xErrors { 0 };

// Like most hosts, this one notes X errors and goes on. A bare X server without a window manager
// lacks atoms some toolkits set on their windows, and Xlib's default handler would end the process.
int countXError (Display*, XErrorEvent*)
{
    ++xErrors;
    return 0;
}

struct DisplayCloser
{
    void operator() (Display* display) const noexcept { XCloseDisplay (display); }
};

// Bit position and width of a visual's colour mask.
struct Channel
{
    int shift = 0;
    unsigned long max = 0;

    explicit Channel (unsigned long mask)
    {
        while (mask != 0 && (mask & 1) == 0)
        {
            mask >>= 1;
            ++shift;
        }

        max = mask;
    }

    uint32_t eightBit (unsigned long pixel) const
    {
        return max == 0 ? 0 : static_cast<uint32_t> (((pixel >> shift) & max) * 255 / max);
    }
};

// Opens the display named by DISPLAY. An X server resets when its last client leaves and refuses
// connections while it does, so a refused attempt is tried again for a moment.
Display* openDisplay()
{
    const char* name = std::getenv ("DISPLAY");

    if (name == nullptr || *name == 0)
        return nullptr;

    for (int attempt = 0; attempt < 20; ++attempt)
    {
        if (auto* display = XOpenDisplay (nullptr))
            return display;

        std::this_thread::sleep_for (std::chrono::milliseconds (25));
    }

    return nullptr;
}
} // namespace

bool HostWindow::displayAvailable()
{
    // The first connection that works stays open for as long as the host runs, as a host's own
    // connection would: the server then keeps its state from one editor to the next instead of
    // resetting whenever the last window has gone.
    static std::unique_ptr<Display, DisplayCloser> connection;

    if (connection == nullptr)
        connection.reset (openDisplay());

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    return connection != nullptr && XTestQueryExtension (connection.get(), &eventBase, &errorBase, &major, &minor);
}

int HostWindow::errorCount() noexcept
{
    return xErrors.load();
}

HostWindow::HostWindow (uint32_t width, uint32_t height)
{
    display = openDisplay();

    if (display == nullptr)
        throw std::runtime_error ("cannot open the X display (is DISPLAY set? try xvfb-run)");

    XSetErrorHandler (countXError);

    const int screen = DefaultScreen (display);
    XSetWindowAttributes attributes {};
    attributes.background_pixel = BlackPixel (display, screen);
    attributes.event_mask = StructureNotifyMask | ExposureMask;
    window = XCreateWindow (display, RootWindow (display, screen), 0, 0, width, height, 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    XStoreName (display, window, "Velmora test host");
    XMapWindow (display, window);
    XSync (display, False);
}

HostWindow::~HostWindow()
{
    XDestroyWindow (display, window);
    XSync (display, False);
    XCloseDisplay (display);
}

clap_window HostWindow::clapWindow() const noexcept
{
    clap_window record {};
    record.api = CLAP_WINDOW_API_X11;
    record.x11 = window;
    return record;
}

void HostWindow::flush() const
{
    XSync (display, False);
}

void HostWindow::resize (uint32_t width, uint32_t height)
{
    XResizeWindow (display, window, width, height);
    flush();
}

HostWindow::Geometry HostWindow::geometry() const
{
    XWindowAttributes attributes {};
    XGetWindowAttributes (display, window, &attributes);
    return { attributes.x, attributes.y, static_cast<uint32_t> (attributes.width), static_cast<uint32_t> (attributes.height),
             attributes.map_state == IsViewable };
}

std::vector<HostWindow::Geometry> HostWindow::children() const
{
    Window root = 0, parent = 0;
    Window* list = nullptr;
    unsigned int count = 0;
    std::vector<Geometry> result;

    if (XQueryTree (display, window, &root, &parent, &list, &count) == 0)
        return result;

    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes {};

        if (XGetWindowAttributes (display, list[i], &attributes) != 0)
            result.push_back ({ attributes.x, attributes.y, static_cast<uint32_t> (attributes.width),
                                static_cast<uint32_t> (attributes.height), attributes.map_state == IsViewable });
    }

    if (list != nullptr)
        XFree (list);

    return result;
}

void HostWindow::processEvents()
{
    while (XPending (display) > 0)
    {
        XEvent event;
        XNextEvent (display, &event);
    }
}

Image HostWindow::capture() const
{
    flush();
    const auto size = geometry();
    Image image;
    XImage* shot = XGetImage (display, window, 0, 0, size.width, size.height, AllPlanes, ZPixmap);

    if (shot == nullptr)
        return image;

    const Channel red (shot->red_mask), green (shot->green_mask), blue (shot->blue_mask);
    image.width = size.width;
    image.height = size.height;
    image.pixels.resize (static_cast<size_t> (size.width) * size.height);

    for (uint32_t y = 0; y < size.height; ++y)
    {
        for (uint32_t x = 0; x < size.width; ++x)
        {
            const auto pixel = XGetPixel (shot, static_cast<int> (x), static_cast<int> (y));
            image.pixels[static_cast<size_t> (y) * size.width + x] =
                0xff000000u | (red.eightBit (pixel) << 16) | (green.eightBit (pixel) << 8) | blue.eightBit (pixel);
        }
    }

    XDestroyImage (shot);
    return image;
}

void HostWindow::moveMouse (int x, int y)
{
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates (display, window, DefaultRootWindow (display), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent (display, DefaultScreen (display), rootX, rootY, CurrentTime);
    flush();
}

void HostWindow::pressButton (int x, int y)
{
    moveMouse (x, y);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    flush();
}

void HostWindow::releaseButton (int x, int y)
{
    moveMouse (x, y);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    flush();
}

//==================================================================================================
DesktopScale::DesktopScale (int factor)
{
    display = openDisplay();

    if (display == nullptr)
        throw std::runtime_error ("cannot open the X display (is DISPLAY set? try xvfb-run)");

    // One integer setting, least significant byte first: the header (byte order, padding, serial,
    // number of settings), then type, padding, name length, the name padded to four bytes, the
    // setting's serial and its value.
    const std::string name = "Gdk/WindowScalingFactor";
    std::vector<unsigned char> bytes;
    const auto card16 = [&bytes] (uint32_t v) { bytes.push_back (static_cast<unsigned char> (v)); bytes.push_back (static_cast<unsigned char> (v >> 8)); };
    const auto card32 = [&card16] (uint32_t v) { card16 (v & 0xffff); card16 (v >> 16); };

    bytes.insert (bytes.end(), { LSBFirst, 0, 0, 0 });
    card32 (0);
    card32 (1);
    bytes.insert (bytes.end(), { 0, 0 });
    card16 (static_cast<uint32_t> (name.size()));
    bytes.insert (bytes.end(), name.begin(), name.end());
    bytes.resize ((bytes.size() + 3) & ~size_t { 3 }, 0);
    card32 (0);
    card32 (static_cast<uint32_t> (factor));

    const Atom settings = XInternAtom (display, "_XSETTINGS_SETTINGS", False);
    owner = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
    XChangeProperty (display, owner, settings, settings, 8, PropModeReplace, bytes.data(), static_cast<int> (bytes.size()));
    XSetSelectionOwner (display, XInternAtom (display, "_XSETTINGS_S0", False), owner, CurrentTime);
    XSync (display, False);
}

DesktopScale::~DesktopScale()
{
    XDestroyWindow (display, owner);
    XCloseDisplay (display);
}

} // namespace velmora::testhost
