// The editor through the CLAP bridge, without a window: the host timer's run of JUCE's pending
// work when nothing is waiting (what an open editor costs the host's main thread a hundred times
// a second), opening and closing the editor, and a change of the host's scale.
#include "PluginCreation.h"
#include "PluginDescriptor.h"
#include "VelmoraSantoorProcessor.h"

#include "TestHost.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace velmora::testhost;

std::unique_ptr<juce::AudioProcessor> makeSantoor (const juce::File& dataFolder)
{
    return std::make_unique<velmora::VelmoraSantoorProcessor> (dataFolder);
}

// One initialised instance of the instrument in a host that offers GUI and timer support.
struct GuiRig
{
    GuiRig() : plugin (velmora::createPluginInstance (host.clapHost(), velmora::pluginId, makeSantoor))
    {
        host.attach (plugin);
        plugin->init (plugin);
        gui = static_cast<const clap_plugin_gui*> (plugin->get_extension (plugin, CLAP_EXT_GUI));
        timers = static_cast<const clap_plugin_timer_support*> (plugin->get_extension (plugin, CLAP_EXT_TIMER_SUPPORT));
    }

    ~GuiRig()
    {
        host.attach (nullptr);
        plugin->destroy (plugin);
    }

    bool create() const { return gui->create (plugin, CLAP_WINDOW_API_X11, false); }

    TestHost host;
    const clap_plugin* plugin;
    const clap_plugin_gui* gui = nullptr;
    const clap_plugin_timer_support* timers = nullptr;
};

void BM_GuiTimerWithNothingPending (benchmark::State& state)
{
    GuiRig rig;

    if (! rig.create() || rig.host.timers().size() != 1)
    {
        state.SkipWithError ("no editor or no timer");
        return;
    }

    const auto id = rig.host.timers()[0].id;

    // Lets the editor's start-up work run first.
    for (int i = 0; i < 100; ++i)
        rig.timers->on_timer (rig.plugin, id);

    for (auto _ : state)
        rig.timers->on_timer (rig.plugin, id);

    rig.gui->destroy (rig.plugin);
}
BENCHMARK (BM_GuiTimerWithNothingPending);

void BM_GuiCreateAndDestroy (benchmark::State& state)
{
    GuiRig rig;

    for (auto _ : state)
    {
        if (! rig.create())
        {
            state.SkipWithError ("no editor");
            return;
        }

        rig.gui->destroy (rig.plugin);
    }
}
BENCHMARK (BM_GuiCreateAndDestroy)->Unit (benchmark::kMillisecond);

void BM_GuiSetScale (benchmark::State& state)
{
    GuiRig rig;

    if (! rig.create())
    {
        state.SkipWithError ("no editor");
        return;
    }

    bool large = false;

    for (auto _ : state)
    {
        large = ! large;
        benchmark::DoNotOptimize (rig.gui->set_scale (rig.plugin, large ? 1.25 : 1.0));
    }

    rig.gui->destroy (rig.plugin);
}
BENCHMARK (BM_GuiSetScale)->Unit (benchmark::kMicrosecond);

} // namespace
