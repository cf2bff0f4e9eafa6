/*
 * Builds a CLAP host record whose callbacks all find this object through host_data. Each extension
 * record is filled with lambdas that log the call with its thread and detail, and a record set to
 * partial loses one function. One mutex, recordLock, guards the call log, timers, resizes, track
 * info, tally and the attached plug-in. Calls into the plug-in (on_timer, on_main_thread) are made
 * with that lock released, so the plug-in can call back into the host. The audio thread is a
 * private worker that runs one job at a time while the caller blocks.
 */
#include "TestHost.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <iostream>
#include <memory>

namespace velmora::testhost
{

// A thread that runs work handed to it, one item at a time, while the caller waits.
class TestHost::Worker
{
public:
    // The thread starts in the initialiser list and uses the mutex and the condition variables.
    // thread is declared last, so those members already exist when loop runs.
    Worker() : thread ([this] { loop(); }) {}

    ~Worker()
    {
        {
            // stopping is set under the lock, so loop cannot miss it between checking its
            // predicate and going to sleep.
            const std::lock_guard<std::mutex> lock (mutex);
            stopping = true;
        }
        wake.notify_all();
        thread.join();
    }

    std::thread::id id() const noexcept { return thread.get_id(); }

    void run (const std::function<void()>& work)
    {
        if (std::this_thread::get_id() == id())
        {
            work(); // already on this thread: waiting for itself would never end
            return;
        }

        std::unique_lock<std::mutex> lock (mutex);
        // Only a pointer to work is kept. It stays valid because run waits until done, which keeps
        // work alive while the worker calls it.
        job = &work;
        done = false;
        wake.notify_all();
        // The predicate covers spurious wakeups and a notify that fires before this wait starts.
        finished.wait (lock, [this] { return done; });
    }

private:
    void loop()
    {
        std::unique_lock<std::mutex> lock (mutex);

        for (;;)
        {
            // Pending work is taken before a stop: the loop returns only when stopping is set and
            // no job is waiting.
            wake.wait (lock, [this] { return stopping || job != nullptr; });

            if (job == nullptr)
                return;

            const auto* work = job;
            // The lock is released while the job runs. A nested run from inside the job takes the
            // direct path at the top of run and never touches this lock.
            lock.unlock();
            (*work)();
            lock.lock();
            // job is cleared before done is set, so the next wait cannot run the same work twice.
            job = nullptr;
            done = true;
            finished.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake, finished;
    const std::function<void()>* job = nullptr;
    bool done = false;
    bool stopping = false;
    std::thread thread;
};

//==================================================================================================
const char* toString (ThreadKind kind) noexcept
{
    switch (kind)
    {
        case ThreadKind::main:  return "main";
        case ThreadKind::audio: return "audio";
        case ThreadKind::other: return "other";
    }

    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return "?";
}

// mainThread is taken from the constructing thread, so the host must be built on the thread that
// is to count as main. audioWorker starts its thread here.
TestHost::TestHost (HostOptions options)
    : opts (options), mainThread (std::this_thread::get_id()), audioWorker (std::make_unique<Worker>())
{
    hostRecord.clap_version = CLAP_VERSION_INIT;
    hostRecord.host_data = this;
    hostRecord.name = "Velmora test host";
    hostRecord.vendor = "Velmora Audio";
    hostRecord.url = "";
    hostRecord.version = "1.0";
    // With offerGetExtension false the record carries no get_extension, so none of the extension
    // records can be reached.
    hostRecord.get_extension = opts.offerGetExtension ? hostGetExtension : nullptr;
    hostRecord.request_restart = hostRequestRestart;
    hostRecord.request_process = hostRequestProcess;
    hostRecord.request_callback = hostRequestCallback;

    // Captureless lambdas convert to the C function pointers the records hold, and each lambda
    // reaches this object through from.
    logExt.log = [] (const clap_host* host, clap_log_severity severity, const char* message)
    {
        auto& self = from (host);

        if (self.opts.printLog)
            std::cerr << "[plug-in log " << severity << "] " << message << std::endl;

        // A null message is recorded as empty text, so the std::string in the log is never built
        // from null.
        self.recordCall ("log", message != nullptr ? message : "", severity);
    };

    threadCheckExt.is_main_thread = [] (const clap_host* host) { return from (host).currentThread() == ThreadKind::main; };
    threadCheckExt.is_audio_thread = [] (const clap_host* host) { return from (host).currentThread() == ThreadKind::audio; };

    paramsExt.rescan = [] (const clap_host* host, clap_param_rescan_flags flags) { from (host).recordCall ("params.rescan", std::to_string (flags)); };
    paramsExt.clear = [] (const clap_host* host, clap_id id, clap_param_clear_flags) { from (host).recordCall ("params.clear", std::to_string (id)); };
    paramsExt.request_flush = [] (const clap_host* host) { from (host).recordCall ("params.request_flush"); };

    stateExt.mark_dirty = [] (const clap_host* host) { from (host).recordCall ("state.mark_dirty"); };
    latencyExt.changed = [] (const clap_host* host) { from (host).recordCall ("latency.changed"); };
    trackInfoExt.get = [] (const clap_host* host, clap_track_info* info)
    {
        const WatchPause hostWork;
        auto& self = from (host);
        self.recordCall ("track_info.get");

        // recordCall takes recordLock itself, so this lock is taken only after it returns. Taking
        // it first would deadlock on the non-recursive mutex.
        const std::lock_guard<std::mutex> lock (self.recordLock);

        // When the answer is false, info is left untouched.
        if (self.trackInfoAnswer)
            *info = self.trackInfo;

        return self.trackInfoAnswer;
    };

    guiExt.resize_hints_changed = [] (const clap_host* host) { from (host).recordCall ("gui.resize_hints_changed"); };
    guiExt.request_resize = [] (const clap_host* host, uint32_t width, uint32_t height)
    {
        auto& self = from (host);
        self.recordCall ("gui.request_resize", std::to_string (width) + "x" + std::to_string (height));

        {
            const std::lock_guard<std::mutex> lock (self.recordLock);
            self.resizes.emplace_back (width, height);
        }

        // The resize is stored under the lock, but onResizeRequest runs after the lock is
        // released, so the handler may call resizeRequests or other locked accessors.
        if (self.onResizeRequest)
            self.onResizeRequest (width, height);

        // The answer comes from the options, whatever the handler did.
        return self.opts.acceptResize;
    };
    guiExt.request_show = [] (const clap_host* host) { from (host).recordCall ("gui.request_show"); return false; };
    guiExt.request_hide = [] (const clap_host* host) { from (host).recordCall ("gui.request_hide"); return false; };
    guiExt.closed = [] (const clap_host* host, bool destroyed) { from (host).recordCall ("gui.closed", destroyed ? "destroyed" : "hidden"); };

    timerSupportExt.register_timer = [] (const clap_host* host, uint32_t periodMs, clap_id* id)
    {
        auto& self = from (host);
        self.recordCall ("timer_support.register_timer", std::to_string (periodMs));
        const std::lock_guard<std::mutex> lock (self.recordLock);

        // A refused registration still appears in the call log, because recordCall ran first. id
        // is left unwritten.
        if (self.opts.refuseTimers)
            return false;

        *id = self.nextTimerId++;
        // Ids are handed out in increasing order and never reused, so an unregistered id stays
        // unknown.
        self.registeredTimers.push_back (Timer { *id, periodMs });
        return true;
    };
    timerSupportExt.unregister_timer = [] (const clap_host* host, clap_id id)
    {
        auto& self = from (host);
        self.recordCall ("timer_support.unregister_timer", std::to_string (id));
        const std::lock_guard<std::mutex> lock (self.recordLock);
        auto& list = self.registeredTimers;
        const auto found = std::find_if (list.begin(), list.end(), [id] (const Timer& t) { return t.id == id; });

        // Unregistering an unknown or already removed id answers false and changes nothing.
        if (found == list.end())
            return false;

        list.erase (found);
        return true;
    };

    // A partial record lacks some of its functions.
    if (opts.log == Offer::partial)
        logExt.log = nullptr;

    // partial removes one fixed function per record, here is_audio_thread, and in the same way one
    // function from each record below.
    if (opts.threadCheck == Offer::partial)
        threadCheckExt.is_audio_thread = nullptr;

    if (opts.params == Offer::partial)
        paramsExt.rescan = nullptr;

    if (opts.state == Offer::partial)
        stateExt.mark_dirty = nullptr;

    if (opts.latency == Offer::partial)
        latencyExt.changed = nullptr;

    if (opts.trackInfo == Offer::partial)
        trackInfoExt.get = nullptr;

    if (opts.gui == Offer::partial)
        guiExt.request_show = nullptr;

    if (opts.timerSupport == Offer::partial)
        timerSupportExt.unregister_timer = nullptr;
}

TestHost::~TestHost() = default;

TestHost& TestHost::from (const clap_host* host)
{
    // host_data is set to this in the constructor, so the record from clapHost always resolves to
    // its own host.
    return *static_cast<TestHost*> (host->host_data);
}

void TestHost::attach (const clap_plugin* plugin) noexcept
{
    const std::lock_guard<std::mutex> lock (recordLock);
    attached = plugin;
}

ThreadKind TestHost::currentThread() const noexcept
{
    const auto id = std::this_thread::get_id();

    if (id == mainThread)
        return ThreadKind::main;

    // Any thread that is neither the builder nor the worker, such as a GUI or pool thread of the
    // plug-in, counts as other.
    if (audioWorker != nullptr && id == audioWorker->id())
        return ThreadKind::audio;

    return ThreadKind::other;
}

void TestHost::onAudioThread (const std::function<void()>& work)
{
    // Blocks until work has run on the worker. When called from the audio thread itself, the work
    // runs at once.
    audioWorker->run (work);
}

//==================================================================================================
void TestHost::recordCall (std::string function, std::string detail, int severity)
{
    const WatchPause hostWork;
    // The thread is read before locking, so the record shows which thread the plug-in called from.
    const auto thread = currentThread();
    const std::lock_guard<std::mutex> lock (recordLock);
    callLog.push_back (HostCall { std::move (function), std::move (detail), severity, thread });
}

std::vector<HostCall> TestHost::calls() const
{
    // Returns a copy, so callers can scan it without holding the lock while the plug-in keeps
    // calling in.
    const std::lock_guard<std::mutex> lock (recordLock);
    return callLog;
}

std::vector<std::string> TestHost::extensionQueries() const
{
    std::vector<std::string> ids;

    for (const auto& call : calls())
        if (call.function == "get_extension")
            ids.push_back (call.detail);

    return ids;
}

std::vector<std::string> TestHost::logMessages (int severity) const
{
    std::vector<std::string> messages;

    // A severity of -1 matches every log call; any other value matches only that severity.
    for (const auto& call : calls())
        if (call.function == "log" && (severity < 0 || call.severity == severity))
            messages.push_back (call.detail);

    return messages;
}

int TestHost::count (const std::string& function) const
{
    int n = 0;

    for (const auto& call : calls())
        if (call.function == function)
            ++n;

    return n;
}

void TestHost::clearRecord()
{
    const std::lock_guard<std::mutex> lock (recordLock);
    callLog.clear();
}

AudioThreadTally TestHost::audioThreadTally() const
{
    const std::lock_guard<std::mutex> lock (recordLock);
    return audioTally;
}

void TestHost::clearAudioThreadTally()
{
    const std::lock_guard<std::mutex> lock (recordLock);
    audioTally = {};
}

void TestHost::addToAudioThreadTally (const AudioThreadTally& tally)
{
    const std::lock_guard<std::mutex> lock (recordLock);
    audioTally.add (tally);
}

void TestHost::setTrackInfo (const clap_track_info& info, bool answer)
{
    const std::lock_guard<std::mutex> lock (recordLock);
    trackInfo = info;
    trackInfoAnswer = answer;
}

std::vector<TestHost::Timer> TestHost::timers() const
{
    const std::lock_guard<std::mutex> lock (recordLock);
    return registeredTimers;
}

int TestHost::fireTimers()
{
    const clap_plugin* plugin = nullptr;

    {
        // The attached plug-in is read under the lock, and the lock is released before any call
        // into it, because on_timer may call back into timer_support.
        const std::lock_guard<std::mutex> lock (recordLock);
        plugin = attached;
    }

    if (plugin == nullptr)
        return 0;

    const auto* timerSupport = static_cast<const clap_plugin_timer_support*> (plugin->get_extension (plugin, CLAP_EXT_TIMER_SUPPORT));

    if (timerSupport == nullptr)
        return 0;

    int calls = 0;

    // Taken afresh for every call: a timer callback may register or unregister timers.
    for (const auto& timer : timers())
    {
        // A timer unregistered by an earlier on_timer in this round is skipped. A timer registered
        // during the round is not in the outer copy, so it waits for the next fireTimers.
        const auto now = timers();

        if (std::any_of (now.begin(), now.end(), [&timer] (const Timer& t) { return t.id == timer.id; }))
        {
            timerSupport->on_timer (plugin, timer.id);
            ++calls;
        }
    }

    return calls;
}

std::vector<std::pair<uint32_t, uint32_t>> TestHost::resizeRequests() const
{
    const std::lock_guard<std::mutex> lock (recordLock);
    return resizes;
}

//==================================================================================================
const void* TestHost::extension (const char* id)
{
    // Offer::none hides the record. complete and partial both hand it out, with the partial record
    // missing the function removed in the constructor.
    const auto offered = [] (Offer offer, const void* ext) { return offer == Offer::none ? nullptr : ext; };

    if (std::strcmp (id, CLAP_EXT_LOG) == 0)          return offered (opts.log, &logExt);
    if (std::strcmp (id, CLAP_EXT_THREAD_CHECK) == 0) return offered (opts.threadCheck, &threadCheckExt);
    if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)       return offered (opts.params, &paramsExt);
    if (std::strcmp (id, CLAP_EXT_STATE) == 0)        return offered (opts.state, &stateExt);
    if (std::strcmp (id, CLAP_EXT_LATENCY) == 0)      return offered (opts.latency, &latencyExt);
    if (std::strcmp (id, CLAP_EXT_TRACK_INFO) == 0)   return offered (opts.trackInfo, &trackInfoExt);
    if (std::strcmp (id, CLAP_EXT_GUI) == 0)          return offered (opts.gui, &guiExt);
    if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0) return offered (opts.timerSupport, &timerSupportExt);
    // Any other id answers null.
    return nullptr;
}

const void* TestHost::hostGetExtension (const clap_host* host, const char* id)
{
    auto& self = from (host);
    // A null id is logged as (null) and answered with null rather than passed to strcmp.
    self.recordCall ("get_extension", id != nullptr ? id : "(null)");
    return id != nullptr ? self.extension (id) : nullptr;
}

void TestHost::hostRequestRestart (const clap_host* host)
{
    from (host).recordCall ("request_restart");
}

void TestHost::hostRequestProcess (const clap_host* host)
{
    from (host).recordCall ("request_process");
}

void TestHost::hostRequestCallback (const clap_host* host)
{
    const WatchPause hostWork;
    auto& self = from (host);
    self.recordCall ("request_callback");

    const clap_plugin* plugin = nullptr;

    {
        const std::lock_guard<std::mutex> lock (self.recordLock);
        // Requests are counted in total, but callbackPending is a single flag: two requests before
        // a run lead to one on_main_thread.
        ++self.callbacksRequested;
        self.callbackPending = true;
        plugin = self.attached;
    }

    // An immediate answer happens only on the main thread and only with an attached plug-in. From
    // any other thread the request waits for runRequestedCallbacks. The lock has already been
    // released, because on_main_thread may call back into the host.
    if (self.opts.answerCallbacksAtOnce && plugin != nullptr && self.currentThread() == ThreadKind::main)
        self.runRequestedCallbacks();
}

int TestHost::callbackRequests() const
{
    const std::lock_guard<std::mutex> lock (recordLock);
    return callbacksRequested;
}

bool TestHost::runRequestedCallbacks()
{
    const clap_plugin* plugin = nullptr;

    {
        const std::lock_guard<std::mutex> lock (recordLock);

        if (! callbackPending || attached == nullptr)
            return false;

        // The flag is cleared before on_main_thread runs, so a request made during that call sets
        // it again and is kept for the next run.
        callbackPending = false;
        plugin = attached;
    }

    plugin->on_main_thread (plugin);
    return true;
}

} // namespace velmora::testhost
