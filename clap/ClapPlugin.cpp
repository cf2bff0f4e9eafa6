/*
 * Joins the CLAP C entry points to a C++ Plugin object. The constructor fills the clap_plugin
 * record with static functions and stores the object in plugin_data. Each static function resolves
 * the record back to the object, checks the calling thread and the lifecycle flags, and reports
 * host misbehaviour before calling the virtual hook. The flags initialized, active and processing
 * enforce the order: init, then activate, then start_processing, then process. A mutex-guarded
 * queue lets work posted from any thread run on the main thread; it is drained in on_main_thread
 * and in destroy.
 */
#include "ClapPlugin.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <iostream>
#include <sstream>

namespace clap::helpers
{

Plugin::Plugin (const clap_plugin_descriptor* descriptor, const clap_host* host) noexcept
    : hostAccess (host)
{
    plugin.desc = descriptor;
    // The object's address in plugin_data is what resolve reads back on every call.
    plugin.plugin_data = this;
    plugin.init = clapInit;
    plugin.destroy = clapDestroy;
    plugin.activate = clapActivate;
    plugin.deactivate = clapDeactivate;
    plugin.start_processing = clapStartProcessing;
    plugin.stop_processing = clapStopProcessing;
    plugin.reset = clapReset;
    plugin.process = clapProcess;
    plugin.get_extension = clapGetExtension;
    plugin.on_main_thread = clapOnMainThread;
}

Plugin::~Plugin() = default;

//==================================================================================================
Plugin& Plugin::resolve (const clap_plugin* record) noexcept
{
    // A null record or null plugin_data leaves no object to report to, so the process terminates.
    if (record == nullptr)
    {
        std::cerr << "called with a null clap_plugin pointer!" << std::endl;
        std::terminate();
    }

    if (record->plugin_data == nullptr)
    {
        std::cerr << "called with a null clap_plugin->plugin_data pointer! The host must never change this pointer!"
                  << std::endl;
        std::terminate();
    }

    return *static_cast<Plugin*> (record->plugin_data);
}

Plugin& Plugin::pluginFromClap (const clap_plugin* record) noexcept
{
    // An uninitialised object is reported but still returned, so the call goes on.
    auto& self = resolve (record);

    if (! self.initialized)
        self.hostMisbehaving ("Host is required to call clap_plugin.init() first");

    return self;
}

void Plugin::beforeInitLine (const char* name) const
{
    // This goes only to stderr, because host extensions are not queried until clapInit runs.
    if (! initialized)
        std::cerr << "clap_plugin." << name << "() was called before clap_plugin.init()" << std::endl;
}

void Plugin::hostMisbehaving (const char* message) const
{
    // The message goes both to echoLog and to the host's log.
    echoLog (CLAP_LOG_HOST_MISBEHAVING, message);
    hostAccess.log (CLAP_LOG_HOST_MISBEHAVING, message);
}

void Plugin::checkMainThread (const char* entryPointName) const
{
    // The check runs only when the host offers thread checking; without it every call passes.
    if (hostAccess.hasThreadCheck() && ! hostAccess.isMainThread())
        hostMisbehaving (std::string ("Host called the method ") + entryPointName
                         + "() on wrong thread! It must be called on main thread!");
}

void Plugin::checkAudioThread (const char* entryPointName) const
{
    if (hostAccess.hasThreadCheck() && ! hostAccess.isAudioThread())
        hostMisbehaving (std::string ("Host called the method ") + entryPointName
                         + "() on wrong thread! It must be called on audio thread!");
}

//==================================================================================================
void Plugin::runOnMainThread (std::function<void()> work)
{
    // Work runs at once only when the host can confirm the main thread. Without thread checking,
    // every task is queued, even one posted from the main thread.
    if (hostAccess.hasThreadCheck() && hostAccess.isMainThread())
    {
        work();
        return;
    }

    {
        const std::lock_guard<std::mutex> lock (mainThreadQueueLock);
        // Tasks run in the order they were posted.
        mainThreadQueue.push_back (std::move (work));
    }

    // Asked outside the lock: a host may answer with on_main_thread at once, which takes it again.
    hostAccess.host->request_callback (hostAccess.host);
}

void Plugin::runCallbacksOnMainThread()
{
    // A call known to be off the main thread runs nothing.
    if (hostAccess.hasThreadCheck() && ! hostAccess.isMainThread())
    {
        hostAccess.log (CLAP_LOG_PLUGIN_MISBEHAVING, "plugin called runCallbacksOnMainThread(), but not on the main thread!");
        return;
    }

    for (;;)
    {
        std::function<void()> work;

        {
            const std::lock_guard<std::mutex> lock (mainThreadQueueLock);

            if (mainThreadQueue.empty())
                return;

            // Each task is taken out under the lock and run after the lock is released. A task
            // that posts more work therefore does not deadlock, and the new work is run by this
            // same loop.
            work = std::move (mainThreadQueue.front());
            mainThreadQueue.pop_front();
        }

        work();
    }
}

//==================================================================================================
bool Plugin::clapInit (const clap_plugin* record) noexcept
{
    auto& self = resolve (record);

    // A second init answers true without querying extensions again or running the hook again.
    if (self.initialized)
    {
        std::cerr << "clap_plugin.init() has been called twice" << std::endl;
        return true;
    }

    self.initialized = true;
    // Extensions are queried before the thread check, because the check depends on the host's
    // thread-check extension.
    self.hostAccess.queryExtensions();
    self.checkMainThread ("clap_plugin.init");
    return self.init();
}

void Plugin::clapDestroy (const clap_plugin* record) noexcept
{
    auto& self = resolve (record);
    self.checkMainThread ("clap_plugin.destroy");
    // The destroying flag is set first, so queued tasks that test it return early when drained
    // below.
    self.destroying = true;

    // A forgotten GUI is torn down before any forgotten deactivation is done.
    if (self.guiCreated)
    {
        self.hostAccess.log (CLAP_LOG_HOST_MISBEHAVING, "host forgot to destroy the gui");
        clapGuiDestroy (record);
    }

    if (self.active)
    {
        self.hostAccess.log (CLAP_LOG_HOST_MISBEHAVING, "host forgot to deactivate the plugin before destroying it");
        clapDeactivate (record);
    }

    // Any tasks still queued run, with destroying already set, before the object deletes itself.
    self.runCallbacksOnMainThread();
    delete &self;
}

bool Plugin::clapActivate (const clap_plugin* record, double rate, uint32_t minFrames, uint32_t maxFrames) noexcept
{
    auto& self = pluginFromClap (record);
    self.beforeInitLine ("activate");
    self.checkMainThread ("clap_plugin.activate");

    // Activating twice at the same rate goes on to call the hook again. At a different rate, a
    // deactivation is simulated first.
    if (self.active)
    {
        self.hostMisbehaving ("Plugin was activated twice");

        // The negated test also treats a NaN rate as different.
        if (! (rate == self.sampleRate))
        {
            std::ostringstream message;
            message << "The plugin was activated twice and with different sample rates: " << self.sampleRate
                    << " and " << rate << ". The host must deactivate the plugin first." << std::endl
                    << "Simulating deactivation.";
            self.hostMisbehaving (message.str());
            clapDeactivate (record);
        }
    }

    // Rejects a NaN or infinite rate, and any rate of 0 or below.
    if (! (std::isfinite (rate) && rate > 0.0))
    {
        std::ostringstream message;
        message << "The plugin was activated with an invalid sample rates: " << rate;
        self.hostMisbehaving (message.str());
        return false;
    }

    if (minFrames == 0)
    {
        std::ostringstream message;
        message << "The plugin was activated with an invalid minimum frame count: " << minFrames;
        self.hostMisbehaving (message.str());
        return false;
    }

    // The maximum is capped at INT32_MAX so that it fits a signed 32-bit count.
    if (maxFrames > static_cast<uint32_t> (INT32_MAX))
    {
        std::ostringstream message;
        message << "The plugin was activated with an invalid maximum frame count: " << maxFrames;
        self.hostMisbehaving (message.str());
        return false;
    }

    // For example, a minimum of 512 with a maximum of 256 is refused. A minimum of 0 was already
    // refused above.
    if (minFrames > maxFrames)
    {
        std::ostringstream message;
        message << "The plugin was activated with an invalid minimum and maximum frame count: min > max: "
                << minFrames << " > " << maxFrames;
        self.hostMisbehaving (message.str());
        return false;
    }

    // The activating flag is true only while the hook runs.
    self.activating = true;
    const bool activated = self.activate (rate, minFrames, maxFrames);
    self.activating = false;

    // The active flag and the rate are recorded only when the hook succeeds.
    if (activated)
    {
        self.active = true;
        self.sampleRate = rate;
    }

    return activated;
}

void Plugin::clapDeactivate (const clap_plugin* record) noexcept
{
    auto& self = pluginFromClap (record);
    self.beforeInitLine ("deactivate");
    self.checkMainThread ("clap_plugin.deactivate");

    // Deactivating an inactive plugin is reported and otherwise ignored.
    if (! self.active)
    {
        self.hostMisbehaving ("The plugin was deactivated twice.");
        return;
    }

    self.deactivate();
    self.active = false;
    // The rate is reset to 0 while inactive.
    self.sampleRate = 0.0;
}

bool Plugin::clapStartProcessing (const clap_plugin* record) noexcept
{
    auto& self = pluginFromClap (record);
    self.beforeInitLine ("start_processing");
    self.checkAudioThread ("clap_plugin.start_processing");

    if (! self.active)
    {
        self.hostMisbehaving ("Host called clap_plugin.start_processing() on a deactivated plugin");
        return false;
    }

    // A second start answers true without calling the hook again.
    if (self.processing)
    {
        self.hostMisbehaving ("Host called clap_plugin.start_processing() twice");
        return true;
    }

    // The flag takes the hook's answer, so after a failed start, process keeps answering
    // CLAP_PROCESS_ERROR.
    self.processing = self.startProcessing();
    return self.processing;
}

void Plugin::clapStopProcessing (const clap_plugin* record) noexcept
{
    auto& self = pluginFromClap (record);
    self.beforeInitLine ("stop_processing");
    self.checkAudioThread ("clap_plugin.stop_processing");

    if (! self.active)
    {
        self.hostMisbehaving ("Host called clap_plugin.stop_processing() on a deactivated plugin");
        return;
    }

    // A stop without a matching start is reported, and the hook is not called.
    if (! self.processing)
    {
        self.hostMisbehaving ("Host called clap_plugin.stop_processing() twice");
        return;
    }

    self.stopProcessing();
    self.processing = false;
}

void Plugin::clapReset (const clap_plugin* record) noexcept
{
    auto& self = pluginFromClap (record);
    self.beforeInitLine ("reset");
    self.checkAudioThread ("clap_plugin.reset");

    if (! self.active)
    {
        self.hostMisbehaving ("Host called clap_plugin.reset() on a deactivated plugin");
        return;
    }

    self.reset();
}

clap_process_status Plugin::clapProcess (const clap_plugin* record, const clap_process* process) noexcept
{
    auto& self = pluginFromClap (record);
    self.beforeInitLine ("process");
    self.checkAudioThread ("clap_plugin.process");

    if (! self.active)
    {
        self.hostMisbehaving ("Host called clap_plugin.process() on a deactivated plugin");
        return CLAP_PROCESS_ERROR;
    }

    // Processing needs both activation and a successful start; if either is missing, the answer is
    // CLAP_PROCESS_ERROR.
    if (! self.processing)
    {
        self.hostMisbehaving ("Host called clap_plugin.process() without calling clap_plugin.start_processing()");
        return CLAP_PROCESS_ERROR;
    }

    return self.process (process);
}

void Plugin::clapOnMainThread (const clap_plugin* record) noexcept
{
    auto& self = pluginFromClap (record);
    self.beforeInitLine ("on_main_thread");
    self.checkMainThread ("clap_plugin.on_main_thread");
    // Queued tasks run before the plugin's own onMainThread hook.
    self.runCallbacksOnMainThread();
    self.onMainThread();
}

} // namespace clap::helpers
