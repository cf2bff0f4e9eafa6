// The built plug-in's editor inside an X11 window of the test host, as a Linux host shows it: the
// window the plug-in puts into the host's, what it draws there, how it follows the host's scale
// and sizes, how it asks for sizes of its own, and mouse clicks that play it. These need an X
// display with XTest; ctest runs them under xvfb-run as clap_gui_window_tests, and without a
// display they skip. Screenshots are left in <build>/screenshots.
#include "BinaryFixture.h"

#include "EmbeddedEditor.h"
#include "Events.h"
#include "HostWindow.h"
#include "Image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace velmora::test
{
namespace
{

using namespace testhost;
using Size = std::pair<uint32_t, uint32_t>;

std::string screenshotPath (const std::string& name)
{
    const std::filesystem::path folder (VELMORA_SCREENSHOT_DIR);
    std::filesystem::create_directories (folder);
    return (folder / name).string();
}

int channel (uint32_t colour, int shift)
{
    return static_cast<int> ((colour >> shift) & 0xff);
}

bool near (uint32_t a, uint32_t b, int tolerance)
{
    for (const int shift : { 16, 8, 0 })
        if (std::abs (channel (a, shift) - channel (b, shift)) > tolerance)
            return false;

    return true;
}

// The header band of the editor: a vertical gradient from 0xff221a14 at the top to 0xff15100c 60
// design units down.
uint32_t headerColour (double designY)
{
    const double t = std::clamp (designY / 60.0, 0.0, 1.0);
    uint32_t colour = 0xff000000u;

    for (const int shift : { 16, 8, 0 })
    {
        const double value = channel (0xff221a14u, shift) + t * (channel (0xff15100cu, shift) - channel (0xff221a14u, shift));
        colour |= static_cast<uint32_t> (std::lround (value)) << shift;
    }

    return colour;
}

// Rows of the header that do not show its gradient, down a column where the header shows nothing
// else (between the preset pill and the version text, at design x 750), for an editor drawn at
// the scale; the whole band when the picture is too small for it.
int headerMismatches (const Image& shot, double scale)
{
    const auto x = static_cast<uint32_t> (std::lround (750.0 * scale));
    const auto rows = static_cast<uint32_t> (std::floor (60.0 * scale));

    if (x >= shot.width || rows > shot.height || rows < 2)
        return static_cast<int> (rows);

    int mismatches = 0;

    for (uint32_t y = 0; y < rows; ++y)
        if (! near (shot.at (x, y), headerColour ((y + 0.5) / scale), 3))
            ++mismatches;

    // The top and the bottom of the band really differ: this is the gradient, not a flat fill.
    if (near (shot.at (x, 0), shot.at (x, rows - 1), 6))
        ++mismatches;

    return mismatches;
}

// The host component behind the editor is red; none of it may show.
int redPixels (const Image& shot)
{
    return static_cast<int> (std::count_if (shot.pixels.begin(), shot.pixels.end(), [] (uint32_t p)
    {
        return channel (p, 16) > 200 && channel (p, 8) < 60 && channel (p, 0) < 60;
    }));
}

struct GuiWindow : Santoor
{
    void SetUp() override
    {
        if (! HostWindow::displayAvailable())
            GTEST_SKIP() << "needs an X display with XTest (ctest runs these under xvfb-run as clap_gui_window_tests)";

        ASSERT_TRUE (instance.init());
    }

    // Waits until the host's window holds exactly one window of the plug-in, shown at the origin
    // with the size; whether it came.
    static bool pluginWindowShownAt (EmbeddedEditor& editor, Size size)
    {
        return editor.runUntil ([&]
        {
            const auto windows = editor.window().children();
            return windows.size() == 1 && windows[0].mapped && windows[0].x == 0 && windows[0].y == 0
                && Size { windows[0].width, windows[0].height } == size;
        });
    }

    // What the window shows once the editor has drawn its header at the scale, with nothing of
    // the red host component showing (a busy machine may take a while for the first paint); the
    // last picture taken when that never comes.
    static Image drawnWindow (EmbeddedEditor& editor, double scale)
    {
        Image shot;
        editor.runUntil ([&]
        {
            shot = editor.window().capture();
            return headerMismatches (shot, scale) == 0 && redPixels (shot) == 0;
        });
        return shot;
    }

    // Moves the pointer off the editor, so that no hover bubble shows in a screenshot.
    static void pointerAway (EmbeddedEditor& editor)
    {
        editor.window().moveMouse (4000, 4000);
        editor.run (100);
    }

    float renderPeak (int blocks) { return listen (instance, blocks).peak; }
};

TEST_F (GuiWindow, TheEditorLivesInTheHostsWindowAndDrawsItsHeader)
{
    EmbeddedEditor editor (instance);
    EXPECT_EQ (editor.size(), (Size { 800, 608 }));
    EXPECT_TRUE (editor.gui().show (plugin()));
    EXPECT_FALSE (editor.gui().hide (plugin()));

    pointerAway (editor);
    EXPECT_TRUE (pluginWindowShownAt (editor, { 800, 608 }));

    const auto shot = drawnWindow (editor, 0.8);
    ASSERT_EQ ((Size { shot.width, shot.height }), (Size { 800, 608 }));
    EXPECT_EQ (headerMismatches (shot, 0.8), 0);
    EXPECT_EQ (redPixels (shot), 0);

    const auto path = screenshotPath ("embedded-800x608.png");
    ASSERT_TRUE (writePng (shot, path));
    const auto reread = readPng (path);
    ASSERT_TRUE (reread.has_value());
    EXPECT_EQ (reread->pixels, shot.pixels);

    EXPECT_TRUE (host.resizeRequests().empty());
    EXPECT_TRUE (host.logMessages().empty());
}

TEST_F (GuiWindow, TheHostsSizesReachTheEditorsWindowAndNoRequestComesBack)
{
    EmbeddedEditor editor (instance);
    const auto& gui = editor.gui();

    uint32_t width = 1000, height = 700;
    ASSERT_TRUE (gui.adjust_size (plugin(), &width, &height));
    EXPECT_EQ ((Size { width, height }), (Size { 921, 700 }));
    width = 5000;
    height = 100;
    ASSERT_TRUE (gui.adjust_size (plugin(), &width, &height));
    EXPECT_EQ ((Size { width, height }), (Size { 750, 570 }));

    // The host resizes its window, then tells the plug-in.
    editor.window().resize (921, 700);
    ASSERT_TRUE (gui.set_size (plugin(), 921, 700));
    pointerAway (editor);

    EXPECT_EQ (editor.size(), (Size { 921, 700 }));
    EXPECT_TRUE (pluginWindowShownAt (editor, { 921, 700 }));
    EXPECT_TRUE (host.resizeRequests().empty());

    const auto shot = drawnWindow (editor, 0.921);
    EXPECT_EQ (headerMismatches (shot, 0.921), 0);
    EXPECT_EQ (redPixels (shot), 0);
    EXPECT_TRUE (host.logMessages().empty());
}

TEST_F (GuiWindow, TheHostsScaleGivesOneResizeRequestAndOutlivesTheEditor)
{
    {
        EmbeddedEditor editor (instance);
        ASSERT_TRUE (editor.gui().set_scale (plugin(), 1.25));
        EXPECT_EQ (host.resizeRequests(), (std::vector<Size> { { 1000, 760 } }));

        pointerAway (editor);
        EXPECT_TRUE (pluginWindowShownAt (editor, { 1000, 760 }));
        EXPECT_EQ ((Size { editor.window().geometry().width, editor.window().geometry().height }), (Size { 1000, 760 }))
            << "the host's window followed the request";

        const auto shot = drawnWindow (editor, 1.0);
        EXPECT_EQ (headerMismatches (shot, 1.0), 0);
        EXPECT_EQ (redPixels (shot), 0);
        EXPECT_TRUE (writePng (shot, screenshotPath ("embedded-scale-1.25.png")));
    }

    // Destroyed and created again, the editor comes back at the host's scale.
    EmbeddedEditor again (instance);
    EXPECT_EQ (again.size(), (Size { 1000, 760 }));
    EXPECT_TRUE (pluginWindowShownAt (again, { 1000, 760 }));
    EXPECT_EQ (host.resizeRequests().size(), 1u);
    EXPECT_TRUE (host.logMessages().empty());
}

TEST_F (GuiWindow, ClickingTheSettingsButtonThenAKeyPlaysANote)
{
    ASSERT_TRUE (instance.activate (48000.0, 1, 512));
    ASSERT_TRUE (instance.startProcessing());

    EmbeddedEditor editor (instance);
    pointerAway (editor);
    EXPECT_LT (renderPeak (20), 1.0e-6f) << "silent before anything is played";

    // The gear at design (958, 30); then the sixth white key of the keyboard (E3), low on the key.
    editor.click (766, 24);
    editor.click (183, 432);

    // The events reach the editor at the host timer's pace; the note plays at the next block after.
    float peak = 0.0f;
    editor.runUntil ([&]
    {
        peak = std::max (peak, renderPeak (4));
        return peak > 1.0e-3f;
    });
    EXPECT_GT (peak, 1.0e-3f);

    EXPECT_TRUE (writePng (drawnWindow (editor, 0.8), screenshotPath ("embedded-settings.png")));
    EXPECT_TRUE (host.logMessages().empty());
}

TEST_F (GuiWindow, DraggingTheCornerGripAsksTheHostForTheEditorsNewSize)
{
    EmbeddedEditor editor (instance);
    ASSERT_TRUE (pluginWindowShownAt (editor, { 800, 608 }));

    // The grip fills the editor's bottom-right corner.
    auto& window = editor.window();
    window.pressButton (794, 602);
    editor.run (60);

    for (int step = 1; step <= 10; ++step)
    {
        window.moveMouse (794 + 20 * step, 602 + 15 * step);
        editor.run (30);
    }

    window.releaseButton (994, 752);

    // Every change of the editor's size reaches the host; the last is the size it keeps.
    EXPECT_TRUE (editor.runUntil ([&] { return ! host.resizeRequests().empty() && editor.size().first >= 990; }));
    editor.run (100);
    const auto requests = host.resizeRequests();
    ASSERT_FALSE (requests.empty());
    const auto final = editor.size();
    EXPECT_GT (final.first, 800u);
    EXPECT_EQ (requests.back(), final);
    EXPECT_TRUE (pluginWindowShownAt (editor, final));

    // Every size asked for keeps the editor's proportions.
    for (const auto& [w, h] : requests)
        EXPECT_NEAR (static_cast<double> (w) / h, 1000.0 / 760.0, 0.003) << w << " x " << h;
}

TEST_F (GuiWindow, TheCommandLineHostKeepsAScreenshot)
{
    const auto path = screenshotPath ("command-line-scale-1.25.png");
    std::filesystem::remove (path);
    const auto text = run (quoted (hostPath) + " --scale 1.25 --run 1000 --click 958,30 " + quoted (pluginPath) + " gui " + quoted (path));

    EXPECT_NE (text.find ("editor: 1000 x 760\n"), std::string::npos) << text;
    EXPECT_NE (text.find ("clicked at 958,30\n"), std::string::npos) << text;
    EXPECT_NE (text.find ("resize request: 1000 x 760\n"), std::string::npos) << text;
    EXPECT_NE (text.find ("screenshot 1000 x 760 to "), std::string::npos) << text;

    const auto shot = readPng (path);
    ASSERT_TRUE (shot.has_value());
    ASSERT_EQ ((Size { shot->width, shot->height }), (Size { 1000, 760 }));
    EXPECT_EQ (headerMismatches (*shot, 1.0), 0);
}

// A desktop that scales its windows by two, announced before the plug-in's toolkit starts.
struct HiDpiDesktop
{
    HiDpiDesktop() : scale (HostWindow::displayAvailable() ? std::make_unique<DesktopScale> (2) : nullptr) {}

    std::unique_ptr<DesktopScale> scale;
};

struct GuiWindowOnAHiDpiDesktop : HiDpiDesktop, GuiWindow {};

TEST_F (GuiWindowOnAHiDpiDesktop, TheEditorsWindowHasTheSizeTheHostWasGiven)
{
    // The host's sizes are the window system's pixels, and its scale comes through set_scale;
    // the desktop's own factor must not enlarge the editor a second time.
    EmbeddedEditor editor (instance);
    EXPECT_EQ (editor.size(), (Size { 800, 608 }));
    pointerAway (editor);
    EXPECT_TRUE (pluginWindowShownAt (editor, { 800, 608 }));

    const auto shot = drawnWindow (editor, 0.8);
    EXPECT_EQ (headerMismatches (shot, 0.8), 0);
    EXPECT_EQ (redPixels (shot), 0);

    ASSERT_TRUE (editor.gui().set_scale (plugin(), 2.0));
    EXPECT_TRUE (pluginWindowShownAt (editor, { 1600, 1216 }));
    EXPECT_EQ (host.resizeRequests(), (std::vector<Size> { { 1600, 1216 } }));
}

} // namespace
} // namespace velmora::test
