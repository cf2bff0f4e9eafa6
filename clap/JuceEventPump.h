// JUCE's pending work, run on request. On Linux a plug-in has no message loop of its own and the
// host's loop knows nothing of JUCE's file descriptors, so the editor repaints, its timers fire and
// its window receives input only when the plug-in dispatches them itself, from a host timer.
#pragma once

namespace velmora
{

// Whether this platform's host loop leaves JUCE's messages undelivered.
constexpr bool juceNeedsEventPump() noexcept
{
#if defined(__linux__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__)
    return true;
#else
    return false;
#endif
}

// Runs, on the message thread and without blocking, every JUCE event-loop callback whose file
// descriptor is ready (posted messages and timer callbacks, the window system's events), round
// after round until none is ready or the time budget is spent. Returns the callbacks run.
// Elsewhere it does nothing.
int dispatchPendingJuceEvents (double budgetMilliseconds);

} // namespace velmora
