// The built plug-in's GUI extension, driven through the test host without a window: the state
// machine of create and destroy with the exact report of every refused call, the window systems
// it accepts, sizes, scale and resizing, and the host timer that drives the editor.
#include "BinaryFixture.h"

#include <cmath>
#include <functional>
#include <limits>
#include <utility>

namespace velmora::test
{
namespace
{

using namespace testhost;
using Size = std::pair<uint32_t, uint32_t>;

// Appended to every report of a host timer that cannot be had; all three host cases at the end
// share it.
const auto editorDriveFailure = ", so the editor cannot be driven: it will not repaint, animate or answer input";

// A fixture over the built plug-in that inits it and gives short forms of the GUI calls.
struct SantoorGui : Santoor
{
    SantoorGui() = default;
    // Lets derived fixtures pick host options before the host is built.
    explicit SantoorGui (HostOptions options) : Santoor (options) {}

    void SetUp() override
    {
        // Every test here needs an initialised plugin that offers the GUI extension.
        ASSERT_TRUE (instance.init());
        ASSERT_NE (instance.gui(), nullptr);
    }

    const clap_plugin_gui& gui() const { return *instance.gui(); }
    // The default is an embedded X11 editor, the only kind the plug-in accepts.
    bool create (const char* api = CLAP_WINDOW_API_X11, bool floating = false) const { return gui().create (plugin(), api, floating); }

    // An EXPECT inside means a refused get_size fails the test and returns 0 by 0.
    Size size() const
    {
        uint32_t width = 0, height = 0;
        EXPECT_TRUE (gui().get_size (plugin(), &width, &height));
        return { width, height };
    }

    // adjust_size rewrites the two values in place, and they are returned as the adjusted pair.
    Size adjusted (uint32_t width, uint32_t height) const
    {
        EXPECT_TRUE (gui().adjust_size (plugin(), &width, &height));
        return { width, height };
    }

    // The sizes the plug-in asked the host to resize to, in order.
    std::vector<Size> requests() const { return host.resizeRequests(); }
};

TEST_F (SantoorGui, TheRecordIsComplete)
{
    const auto& g = gui();

    // Casting to const void* lets one list hold all fifteen function pointers of differing types.
    for (const void* function : { (const void*) g.is_api_supported, (const void*) g.get_preferred_api, (const void*) g.create,
                                  (const void*) g.destroy, (const void*) g.set_scale, (const void*) g.get_size,
                                  (const void*) g.can_resize, (const void*) g.get_resize_hints, (const void*) g.adjust_size,
                                  (const void*) g.set_size, (const void*) g.set_parent, (const void*) g.set_transient,
                                  (const void*) g.suggest_title, (const void*) g.show, (const void*) g.hide })
        EXPECT_NE (function, nullptr);
}

TEST_F (SantoorGui, SupportsOnlyEmbeddingInAnX11Window)
{
    // One row: the api string, whether the window floats, and the expected answer.
    struct Case
    {
        const char* api;
        bool floating;
        bool supported;
    };

    // A handle of another window system would be taken for an X11 window id.
    for (const auto& c : { Case { "x11", false, true }, Case { "x11", true, false }, Case { "X11", false, false },
                           Case { "win32", false, false }, Case { "cocoa", false, false }, Case { "wayland", false, false },
                           Case { "x11 ", false, false }, Case { "", false, false } })
        EXPECT_EQ (gui().is_api_supported (plugin(), c.api, c.floating), c.supported) << c.api << " floating " << c.floating;

    // The plug-in has no preferred api and returns false; the two sentinels only show the outputs
    // can be ignored.
    const char* api = "untouched";
    bool floating = true;
    EXPECT_FALSE (gui().get_preferred_api (plugin(), &api, &floating));
    EXPECT_TRUE (host.logMessages().empty());
}

//==================================================================================================
// The state machine: each case's calls, then exactly the reports the host gets.

struct GuiMisuse
{
    // Test instance name for the case.
    const char* label;
    // The calls to make; each checks its own return values.
    std::function<void (SantoorGui&)> steps;
    // Every report the host must hold after the steps, in order.
    Messages reports;
};

class GuiStateMachine : public SantoorGui, public ::testing::WithParamInterface<GuiMisuse> {};

TEST_P (GuiStateMachine, RefusesMisuseWithItsExactReport)
{
    // Each case starts from an initialised plugin with no editor.
    GetParam().steps (*this);
    EXPECT_EQ (hostErrors(), GetParam().reports);
}

// Builds a window record with every field zeroed except the api and the X11 handle.
clap_window window (const char* api, unsigned long id)
{
    clap_window record {};
    record.api = api;
    record.x11 = id;
    return record;
}

// Shared tail of the reports for calls made before any editor exists.
const auto notCreated = " was called without a prior call to clap_plugin_gui.create()";

INSTANTIATE_TEST_SUITE_P (
    EntryPoints, GuiStateMachine,
    ::testing::Values (
        GuiMisuse { "createTwice",
                    [] (SantoorGui& t)
                    {
                        EXPECT_TRUE (t.create());
                        EXPECT_FALSE (t.create());
                        // The second create is refused, and the size shows the first editor is
                        // still there.
                        EXPECT_EQ (t.size(), (Size { 800, 608 })) << "the first editor stays";
                    },
                    { "clap_plugin_gui.create() was called while the plugin gui was already created" } },
        GuiMisuse { "callsBeforeCreate",
                    [] (SantoorGui& t)
                    {
                        const auto& g = t.gui();
                        const auto* p = t.plugin();
                        // Start values 1 and 2 show whether either refused call writes through the
                        // pointers.
                        uint32_t width = 1, height = 2;
                        clap_gui_resize_hints hints {};
                        EXPECT_FALSE (g.set_scale (p, 1.0));
                        EXPECT_FALSE (g.get_size (p, &width, &height));
                        EXPECT_FALSE (g.can_resize (p));
                        EXPECT_FALSE (g.get_resize_hints (p, &hints));
                        EXPECT_FALSE (g.adjust_size (p, &width, &height));
                        EXPECT_FALSE (g.set_size (p, 800, 608));
                        EXPECT_FALSE (g.show (p));
                        EXPECT_FALSE (g.hide (p));
                        // suggest_title returns nothing, yet it is still reported like the calls
                        // that return false.
                        g.suggest_title (p, "Santoor");
                        EXPECT_EQ ((Size { width, height }), (Size { 1, 2 })) << "nothing written";
                    },
                    { std::string ("clap_plugin_gui.set_scale()") + notCreated, std::string ("clap_plugin_gui.size()") + notCreated,
                      std::string ("clap_plugin_gui.can_resize()") + notCreated,
                      std::string ("clap_plugin_gui.get_resize_hints()") + notCreated,
                      std::string ("clap_plugin_gui.adjust_size()") + notCreated,
                      std::string ("clap_plugin_gui.set_size()") + notCreated, std::string ("clap_plugin_gui.show()") + notCreated,
                      std::string ("clap_plugin_gui.hide()") + notCreated,
                      std::string ("clap_plugin_gui.suggest_title()") + notCreated } },
        GuiMisuse { "destroyWithoutCreate",
                    [] (SantoorGui& t)
                    {
                        // The first and last destroy each report, but the one that matches the
                        // create does not, giving two lines.
                        t.gui().destroy (t.plugin());
                        EXPECT_TRUE (t.create());
                        t.gui().destroy (t.plugin());
                        t.gui().destroy (t.plugin());
                    },
                    { "clap_plugin_gui.destroy() was called while the plugin gui not created",
                      "clap_plugin_gui.destroy() was called while the plugin gui not created" } },
        GuiMisuse { "setParentBeforeCreate",
                    [] (SantoorGui& t)
                    {
                        // Any non-zero X11 handle will do; the calls are refused because no editor
                        // exists.
                        const auto parent = window ("x11", 0x400001);
                        EXPECT_FALSE (t.gui().set_parent (t.plugin(), &parent));
                        EXPECT_FALSE (t.gui().set_transient (t.plugin(), &parent));
                    },
                    { "clap_plugin_gui.set_parent() was called while the plugin gui was not created",
                      "clap_plugin_gui.set_transient() was called while the plugin gui was not created" } },
        GuiMisuse { "nullApiEmbedded",
                    [] (SantoorGui& t) { EXPECT_FALSE (t.create (nullptr, false)); },
                    { "clap_plugin_gui.create() was called with a null api and a non floating window" } },
        GuiMisuse { "floatingIsRefusedWithoutAReportAndLeavesNothingCreated",
                    [] (SantoorGui& t)
                    {
                        // A floating window is refused with no report, whatever the api, and
                        // leaves nothing created, so set_parent reports that the gui was not
                        // created.
                        EXPECT_FALSE (t.create (nullptr, true));
                        EXPECT_FALSE (t.create ("x11", true));
                        const auto parent = window ("x11", 0x400001);
                        EXPECT_FALSE (t.gui().set_parent (t.plugin(), &parent));
                        EXPECT_TRUE (t.create()) << "an embedded editor can still be made";
                    },
                    { "clap_plugin_gui.set_parent() was called while the plugin gui was not created" } },
        GuiMisuse { "unsupportedApis",
                    [] (SantoorGui& t)
                    {
                        // Api names must match exactly, so "X11" is refused like the others.
                        EXPECT_FALSE (t.create ("win32"));
                        EXPECT_FALSE (t.create ("cocoa"));
                        EXPECT_FALSE (t.create ("X11"));
                        uint32_t width = 0, height = 0;
                        EXPECT_FALSE (t.gui().get_size (t.plugin(), &width, &height)) << "nothing was created";
                    },
                    { "clap_plugin_gui.create() was called with an api the plugin does not support: win32",
                      "clap_plugin_gui.create() was called with an api the plugin does not support: cocoa",
                      "clap_plugin_gui.create() was called with an api the plugin does not support: X11",
                      std::string ("clap_plugin_gui.size()") + notCreated } },
        GuiMisuse { "nullApiQuestion",
                    [] (SantoorGui& t) { EXPECT_FALSE (t.gui().is_api_supported (t.plugin(), nullptr, false)); },
                    { "clap_plugin_gui.is_api_supported() was called with a null api" } },
        GuiMisuse { "floatingOnlyCallsOnAnEmbeddedEditor",
                    [] (SantoorGui& t)
                    {
                        EXPECT_TRUE (t.create());
                        const auto parent = window ("x11", 0x400001);
                        // set_transient and suggest_title are for floating windows only, so an
                        // embedded editor reports both.
                        EXPECT_FALSE (t.gui().set_transient (t.plugin(), &parent));
                        t.gui().suggest_title (t.plugin(), "Santoor");
                    },
                    { "clap_plugin_gui.set_transient() was called while the plugin gui isn't a floating window, use set_parent() instead",
                      "clap_plugin_gui.suggest_title() but the gui was not created as a floating window" } },
        GuiMisuse { "windowsThatAreNoX11Window",
                    [] (SantoorGui& t)
                    {
                        EXPECT_TRUE (t.create());
                        // A window naming another api is refused, and so is an X11 handle of 0.
                        const auto win32 = window ("win32", 0x400001);
                        const auto empty = window ("x11", 0);
                        EXPECT_FALSE (t.gui().set_parent (t.plugin(), nullptr));
                        EXPECT_FALSE (t.gui().set_parent (t.plugin(), &win32));
                        EXPECT_FALSE (t.gui().set_parent (t.plugin(), &empty));
                        // show fails without a parent but adds no report of its own.
                        EXPECT_FALSE (t.gui().show (t.plugin())) << "not parented";
                    },
                    { "clap_plugin_gui.set_parent() was called with a null window",
                      "clap_plugin_gui.set_parent() was called with a window of an unsupported api: win32",
                      "clap_plugin_gui.set_parent() was called with an empty window handle" } },
        GuiMisuse { "scalesThatAreNoPositiveNumber",
                    [] (SantoorGui& t)
                    {
                        EXPECT_TRUE (t.create());
                        const auto infinity = std::numeric_limits<double>::infinity();

                        // NaN, both infinities, both zeros and a negative value are all refused;
                        // the report prints each, with -0 kept signed.
                        for (const double scale : { std::numeric_limits<double>::quiet_NaN(), infinity, -infinity, 0.0, -0.0, -1.25 })
                            EXPECT_FALSE (t.gui().set_scale (t.plugin(), scale)) << scale;

                        EXPECT_EQ (t.size(), (Size { 800, 608 })) << "the editor keeps its scale";
                        // A refused scale triggers no resize request.
                        EXPECT_TRUE (t.requests().empty());
                    },
                    { "clap_plugin_gui.set_scale() was called with a scale that is not a positive finite number: nan",
                      "clap_plugin_gui.set_scale() was called with a scale that is not a positive finite number: inf",
                      "clap_plugin_gui.set_scale() was called with a scale that is not a positive finite number: -inf",
                      "clap_plugin_gui.set_scale() was called with a scale that is not a positive finite number: 0",
                      "clap_plugin_gui.set_scale() was called with a scale that is not a positive finite number: -0",
                      "clap_plugin_gui.set_scale() was called with a scale that is not a positive finite number: -1.25" } },
        GuiMisuse { "nullSizePointers",
                    [] (SantoorGui& t)
                    {
                        EXPECT_TRUE (t.create());
                        uint32_t value = 0;
                        // A null for either out pointer is refused.
                        EXPECT_FALSE (t.gui().get_size (t.plugin(), nullptr, &value));
                        EXPECT_FALSE (t.gui().adjust_size (t.plugin(), &value, nullptr));
                    },
                    { "clap_plugin_gui.size() was called with a null width or height pointer",
                      "clap_plugin_gui.adjust_size() was called with a null width or height pointer" } },
        GuiMisuse { "sizeNotAdjustedIsReportedAndAppliedAsAsked",
                    [] (SantoorGui& t)
                    {
                        EXPECT_TRUE (t.create());
                        // An unadjusted size is still applied, and the report names the adjusted
                        // one, 1000x700 against 921x700.
                        EXPECT_TRUE (t.gui().set_size (t.plugin(), 1000, 700));
                        EXPECT_EQ (t.size(), (Size { 1000, 700 }));
                        // Applying the host's own size sends no request back to the host.
                        EXPECT_TRUE (t.requests().empty());
                    },
                    { "clap_plugin_gui.set_size() was called with a size which was not adjusted by "
                      "clap_plugin_gui.adjust_size(): 1000x700 vs 921x700" } },
        GuiMisuse { "wrongThread",
                    [] (SantoorGui& t)
                    {
                        // Even the api question carries the main-thread check.
                        t.host.onAudioThread ([&] { EXPECT_TRUE (t.gui().is_api_supported (t.plugin(), "x11", false)); });
                    },
                    { "Host called the method clap_plugin_gui.is_api_supported() on wrong thread! It must be called on main thread!" } }),
    [] (const auto& info) { return std::string (info.param.label); });

//==================================================================================================
// Sizes, scale and resizing

TEST_F (SantoorGui, OpensAt800By608AndIsResizableWithoutHints)
{
    ASSERT_TRUE (create());
    // 800 by 608 is the editor's size at scale 1.
    EXPECT_EQ (size(), (Size { 800, 608 }));
    EXPECT_TRUE (gui().can_resize (plugin()));

    clap_gui_resize_hints hints {};
    // It resizes freely but offers no hints, so get_resize_hints returns false.
    EXPECT_FALSE (gui().get_resize_hints (plugin(), &hints));
    EXPECT_FALSE (gui().show (plugin())) << "nothing to show before set_parent";
    EXPECT_FALSE (gui().hide (plugin()));
    EXPECT_TRUE (requests().empty());
    EXPECT_TRUE (host.logMessages().empty());
}

struct AdjustCase
{
    // Host scale to set before adjusting, or 0 for none.
    double scale; // 0: not set
    // Size the host proposes.
    Size proposed;
    // Size adjust_size must give back.
    Size adjusted;
};

class AdjustSize : public SantoorGui, public ::testing::WithParamInterface<AdjustCase> {};

TEST_P (AdjustSize, HoldsTheLimitsAndTheAspectRatioAtTheHostsScale)
{
    ASSERT_TRUE (create());

    // Only a positive scale is set, because 0 marks the unscaled case.
    if (GetParam().scale > 0.0)
    {
        ASSERT_TRUE (gui().set_scale (plugin(), GetParam().scale));
    }

    EXPECT_EQ (adjusted (GetParam().proposed.first, GetParam().proposed.second), GetParam().adjusted);
    EXPECT_TRUE (hostErrors().empty());
}

// Width follows height at 800:608: 700 times 800/608 is 921.05, so 921. Limits at scale 1 are
// 750x570 to 2000x1520; 5000x100 and 0x0 both clamp to the minimum. At 1.5 they are 1125x855 to
// 3000x2280, and 1000x800 is below that minimum. 150 is taken as 150 percent, so 9000x9000 clamps
// to 3000x2280.
INSTANTIATE_TEST_SUITE_P (
    Sizes, AdjustSize,
    ::testing::Values (AdjustCase { 0.0, { 1000, 700 }, { 921, 700 } }, // the width follows the height
                       AdjustCase { 0.0, { 5000, 100 }, { 750, 570 } },  // the minimum
                       AdjustCase { 0.0, { 1, 99999 }, { 2000, 1520 } }, // the maximum
                       AdjustCase { 0.0, { 800, 608 }, { 800, 608 } },
                       AdjustCase { 0.0, { 0, 0 }, { 750, 570 } },
                       AdjustCase { 1.5, { 1000, 800 }, { 1125, 855 } }, // limits 1125 x 855 to 3000 x 2280
                       AdjustCase { 150.0, { 9000, 9000 }, { 3000, 2280 } },
                       AdjustCase { 1.0005, { 1000, 700 }, { 921, 700 } })); // close enough to 1: unscaled limits

// Scale passed to set_scale.
struct ScaleCase
{
    double scale;
    // Editor size expected after it, which is also the only resize request.
    Size size;
};

class SetScale : public SantoorGui, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P (SetScale, ScalesTheEditorAndAsksTheHostOnceForTheNewSize)
{
    ASSERT_TRUE (create());
    // A changed scale makes the editor ask the host once for its new size.
    ASSERT_TRUE (gui().set_scale (plugin(), GetParam().scale));
    EXPECT_EQ (size(), GetParam().size);
    EXPECT_EQ (requests(), std::vector<Size> { GetParam().size });
    EXPECT_TRUE (host.logMessages().empty());
}

// Sizes are 800x608 times the scale: 1.25 gives 1000x760 and 1.5 gives 1200x912; 150 reads as 1.5.
// Scales clamp to 0.25 to 4, so 50 and 1e12 give 3200x2432, and 1e-9 gives 200x152.
INSTANTIATE_TEST_SUITE_P (
    Scales, SetScale,
    ::testing::Values (ScaleCase { 1.25, { 1000, 760 } }, ScaleCase { 1.5, { 1200, 912 } },
                       ScaleCase { 150.0, { 1200, 912 } }, // a percentage
                       ScaleCase { 1.0, { 800, 608 } },
                       // Absurd scales are taken as the nearest sensible one rather than making a
                       // window of tens of thousands of pixels, or of none.
                       ScaleCase { 50.0, { 3200, 2432 } }, ScaleCase { 1.0e12, { 3200, 2432 } },
                       ScaleCase { 4.0, { 3200, 2432 } }, ScaleCase { 1.0e-9, { 200, 152 } },
                       ScaleCase { 0.25, { 200, 152 } }));

TEST_F (SantoorGui, AHostResizeGoesToTheEditorAndNotBackToTheHost)
{
    ASSERT_TRUE (create());
    // The adjusted size is used so set_size logs nothing.
    ASSERT_EQ (adjusted (1000, 700), (Size { 921, 700 }));
    ASSERT_TRUE (gui().set_size (plugin(), 921, 700));
    EXPECT_EQ (size(), (Size { 921, 700 }));
    // The size came from the host, so nothing is sent back.
    EXPECT_TRUE (requests().empty());
    EXPECT_TRUE (host.logMessages().empty());

    // The editor took it: a new editor opens at the scale it stored, 0.921.
    gui().destroy (plugin());
    ASSERT_TRUE (create());
    EXPECT_EQ (size(), (Size { 921, 700 }));
}

// The host's scale outlives the editor it was set on.
TEST_F (SantoorGui, DestroyThenCreateKeepsTheHostsScale)
{
    ASSERT_TRUE (create());
    ASSERT_TRUE (gui().set_scale (plugin(), 1.25));
    gui().destroy (plugin());

    ASSERT_TRUE (create());
    // The new editor opens at 1.25 straight away.
    EXPECT_EQ (size(), (Size { 1000, 760 }));
    EXPECT_EQ (requests(), (std::vector<Size> { { 1000, 760 } })) << "the new editor asks nothing";
    EXPECT_TRUE (host.logMessages().empty());
}

//==================================================================================================
// Hosts that answer resize requests differently

struct SantoorGuiWithPartialHostGui : SantoorGui
{
    // The host's GUI extension is only partly filled in.
    SantoorGuiWithPartialHostGui() : SantoorGui (options()) {}

    static HostOptions options()
    {
        HostOptions o;
        o.gui = Offer::partial;
        return o;
    }
};

TEST_F (SantoorGuiWithPartialHostGui, IsToldTheExtensionIsIncompleteAndTheEditorTakesItsSizeAnyway)
{
    ASSERT_TRUE (create());
    // With an incomplete host GUI no resize request is sent, yet the editor still takes 1000x760
    // and the gap is reported once.
    ASSERT_TRUE (gui().set_scale (plugin(), 1.25));
    EXPECT_EQ (size(), (Size { 1000, 760 }));
    EXPECT_TRUE (requests().empty());
    EXPECT_EQ (hostErrors(), Messages { "clap_host_gui is partially implemented" });
}

struct SantoorGuiWithRefusingHost : SantoorGui
{
    SantoorGuiWithRefusingHost() : SantoorGui (options()) {}

    static HostOptions options()
    {
        HostOptions o;
        // The host turns down every resize request.
        o.acceptResize = false;
        return o;
    }
};

TEST_F (SantoorGuiWithRefusingHost, KeepsTheSizeTheEditorChose)
{
    ASSERT_TRUE (create());
    ASSERT_TRUE (gui().set_scale (plugin(), 1.25));
    // The request is still made once, and the editor keeps the size it chose even though the host
    // said no.
    EXPECT_EQ (requests(), (std::vector<Size> { { 1000, 760 } }));
    EXPECT_EQ (size(), (Size { 1000, 760 }));
}

//==================================================================================================
// The host timer that drives the editor

TEST_F (SantoorGui, RegistersOneTimerFromInitToDestroy)
{
    // Registered at init, before any editor: JUCE's queue fills whether an editor is open or not.
    const auto timers = host.timers();
    // Exactly one timer with a 10 ms period exists before any editor is created.
    ASSERT_EQ (timers.size(), 1u);
    EXPECT_EQ (timers[0].periodMs, 10u);
    EXPECT_EQ (host.count ("timer_support.register_timer"), 1);

    // Its own timer runs JUCE's work, any other id does nothing; neither says anything.
    EXPECT_EQ (host.fireTimers(), 1);
    // The returned count shows one timer fired; an id one past it belongs to no timer and is
    // ignored without a report.
    instance.timerSupport()->on_timer (plugin(), timers[0].id + 1);

    // An editor neither adds a timer nor takes this one away when it goes.
    ASSERT_TRUE (create());
    gui().destroy (plugin());
    // A refused floating create adds no timer either.
    EXPECT_FALSE (create ("x11", true));
    EXPECT_EQ (host.count ("timer_support.register_timer"), 1);
    EXPECT_EQ (host.count ("timer_support.unregister_timer"), 0);
    ASSERT_EQ (host.timers().size(), 1u);

    instance.destroy();
    // Destroying the plugin removes the timer from the host's list.
    EXPECT_TRUE (host.timers().empty());
    const auto calls = host.calls();
    ASSERT_EQ (host.count ("timer_support.unregister_timer"), 1);
    // The unregister call's detail is the id the timer was registered with; the ASSERT above
    // guarantees find_if finds the call.
    EXPECT_EQ (std::find_if (calls.begin(), calls.end(), [] (const HostCall& c) { return c.function == "timer_support.unregister_timer"; })->detail,
               std::to_string (timers[0].id));
    EXPECT_TRUE (host.logMessages().empty());
}

TEST_F (SantoorGui, AForgottenEditorIsClosedAndItsTimerUnregisteredAtDestroy)
{
    // The editor is left open on purpose before the plugin is destroyed.
    ASSERT_TRUE (create());
    instance.destroy();
    // The forgotten editor is logged at the host-misbehaving level, and the timer is still
    // unregistered.
    EXPECT_EQ (host.logMessages (CLAP_LOG_HOST_MISBEHAVING), Messages { "host forgot to destroy the gui" });
    EXPECT_EQ (host.count ("timer_support.unregister_timer"), 1);
    EXPECT_TRUE (host.timers().empty());
}

struct TimerHostCase
{
    // Test instance name for the host case.
    const char* label;
    // How much of the timer extension the host offers.
    Offer timerSupport;
    // Whether the host turns down the register call.
    bool refuseTimers;
    // Every report expected once the editor is created.
    Messages reports;
};

class HostsWithoutATimer : public SantoorGui, public ::testing::WithParamInterface<TimerHostCase>
{
public:
    // The parameter is read in the constructor, because host options must exist before the base
    // fixture builds the host.
    HostsWithoutATimer() : SantoorGui (options (GetParam())) {}

    static HostOptions options (const TimerHostCase& c)
    {
        HostOptions o;
        o.timerSupport = c.timerSupport;
        o.refuseTimers = c.refuseTimers;
        return o;
    }
};

TEST_P (HostsWithoutATimer, GetTheEditorAndAReportThatItCannotBeDriven)
{
    // Without a working timer the editor is still created at its normal size.
    ASSERT_TRUE (create());
    EXPECT_EQ (size(), (Size { 800, 608 }));
    EXPECT_EQ (hostErrors(), GetParam().reports);

    gui().destroy (plugin());
    // No timer was registered, so destroy has none to unregister.
    EXPECT_EQ (host.count ("timer_support.unregister_timer"), 0);
}

// A partial timer extension is reported and then treated as missing, giving two reports; a
// refusing host gives only the refusal line.
INSTANTIATE_TEST_SUITE_P (
    Hosts, HostsWithoutATimer,
    ::testing::Values (
        TimerHostCase { "none", Offer::none, false,
                        { std::string ("the host offers no clap_host_timer_support") + editorDriveFailure } },
        TimerHostCase { "partial", Offer::partial, false,
                        { "clap_host_timer_support is partially implemented",
                          std::string ("the host offers no clap_host_timer_support") + editorDriveFailure } },
        TimerHostCase { "refusing", Offer::complete, true,
                        { std::string ("the host refused to register the editor's timer") + editorDriveFailure } }),
    [] (const auto& info) { return std::string (info.param.label); });

} // namespace
} // namespace velmora::test
