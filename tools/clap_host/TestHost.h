// A CLAP host for tests and the command line: offers the log, thread-check, params, state, latency,
// track-info, GUI and timer-support extensions (each complete, partial or absent), records every
// call the plug-in makes, runs the timers the plug-in registers when asked and owns an audio thread
// of its own.
#pragma once

#include "AudioThreadWatch.h"
#include "ClapAbi.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velmora::testhost
{

enum class Offer
{
    complete, // every function of the record
    partial,  // the record with some functions missing
    none      // no record
};

struct HostOptions
{
    Offer log = Offer::complete;
    Offer threadCheck = Offer::complete;
    Offer params = Offer::complete;
    Offer state = Offer::complete;
    Offer latency = Offer::complete;
    Offer trackInfo = Offer::complete;
    Offer gui = Offer::complete;
    Offer timerSupport = Offer::complete;
    bool acceptResize = true;           // what gui.request_resize answers
    bool refuseTimers = false;          // timer_support.register_timer fails
    bool offerGetExtension = true;      // false: the host record has no get_extension
    bool answerCallbacksAtOnce = false; // request_callback on the main thread calls on_main_thread before it returns
    bool printLog = false;              // also write the plug-in's log lines to standard error
};

enum class ThreadKind
{
    main,
    audio,
    other
};

const char* toString (ThreadKind kind) noexcept;

// One call of the plug-in into the host.
struct HostCall
{
    std::string function; // "get_extension", "log", "request_callback", "request_flush", ...
    std::string detail;   // the extension id, the log message, the rescan flags ...
    int severity = -1;    // log calls only
    ThreadKind thread = ThreadKind::other;
};

class TestHost
{
public:
    explicit TestHost (HostOptions options = {});
    ~TestHost();

    TestHost (const TestHost&) = delete;
    TestHost& operator= (const TestHost&) = delete;

    const clap_host* clapHost() const noexcept { return &hostRecord; }
    const HostOptions& options() const noexcept { return opts; }

    // The plug-in that on_main_thread is called on when it asks for a callback.
    void attach (const clap_plugin* plugin) noexcept;

    // Threads: the thread that built the host is the main thread; the audio thread is the host's own.
    ThreadKind currentThread() const noexcept;
    void onAudioThread (const std::function<void()>& work);

    // Main-thread callbacks the plug-in asked for.
    int callbackRequests() const;
    bool runRequestedCallbacks(); // calls on_main_thread when one was requested since the last run

    // The record of calls.
    std::vector<HostCall> calls() const;
    std::vector<std::string> extensionQueries() const;
    std::vector<std::string> logMessages (int severity = -1) const;
    int count (const std::string& function) const;
    void clearRecord();

    // What the plug-in did to the heap and to locks on the audio thread inside its audio-thread
    // calls (process, reset, start and stop processing), summed since the last clear.
    AudioThreadTally audioThreadTally() const;
    void clearAudioThreadTally();
    void addToAudioThreadTally (const AudioThreadTally& tally);

    // What track_info.get answers: the record it fills in, and whether it succeeds.
    void setTrackInfo (const clap_track_info& info, bool answer = true);

    // The timers the plug-in has registered and not unregistered.
    struct Timer
    {
        clap_id id = CLAP_INVALID_ID;
        uint32_t periodMs = 0;
    };

    std::vector<Timer> timers() const;

    // Calls the attached plug-in's on_timer once for every registered timer, on the calling
    // thread; gives the number of calls.
    int fireTimers();

    // Every gui.request_resize the plug-in made, in order.
    std::vector<std::pair<uint32_t, uint32_t>> resizeRequests() const;

    // Called on every gui.request_resize before it is answered (a window follows the request).
    std::function<void (uint32_t width, uint32_t height)> onResizeRequest;

private:
    void recordCall (std::string function, std::string detail = {}, int severity = -1);
    const void* extension (const char* id);

    static const void* hostGetExtension (const clap_host* host, const char* id);
    static void hostRequestRestart (const clap_host* host);
    static void hostRequestProcess (const clap_host* host);
    static void hostRequestCallback (const clap_host* host);
    static TestHost& from (const clap_host* host);

    class Worker;

    HostOptions opts;
    clap_host hostRecord {};
    std::thread::id mainThread;
    std::unique_ptr<Worker> audioWorker;

    clap_host_log logExt {};
    clap_host_thread_check threadCheckExt {};
    clap_host_params paramsExt {};
    clap_host_state stateExt {};
    clap_host_latency latencyExt {};
    clap_host_track_info trackInfoExt {};
    clap_host_gui guiExt {};
    clap_host_timer_support timerSupportExt {};
    std::vector<Timer> registeredTimers;
    clap_id nextTimerId = 7;
    std::vector<std::pair<uint32_t, uint32_t>> resizes;
    clap_track_info trackInfo {};
    bool trackInfoAnswer = true;

    AudioThreadTally audioTally;

    mutable std::mutex recordLock;
    std::vector<HostCall> callLog;
    const clap_plugin* attached = nullptr;
    int callbacksRequested = 0;
    bool callbackPending = false;
};

} // namespace velmora::testhost
