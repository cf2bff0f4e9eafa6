#include "JuceEventPump.h"

#include <juce_events/juce_events.h>

#if defined(__linux__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__)
 #include <juce_events/native/juce_EventLoopInternal_linux.h>

 #include <poll.h>

 #include <vector>
#endif

namespace velmora
{

#if defined(__linux__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__)

int dispatchPendingJuceEvents (double budgetMilliseconds)
{
    // A callback may run a nested dispatch (a modal loop, say); this one then waits its turn.
    static thread_local bool dispatching = false;

    if (dispatching)
        return 0;

    dispatching = true;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + budgetMilliseconds;
    std::vector<pollfd> ready;
    int callbacks = 0;

    for (;;)
    {
        // Asked afresh each round: a callback may open or close a descriptor (the window
        // system's connection comes with the first window).
        ready.clear();

        for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
            ready.push_back ({ fd, POLLIN, 0 });

        if (ready.empty() || ::poll (ready.data(), static_cast<nfds_t> (ready.size()), 0) <= 0)
            break;

        for (const auto& descriptor : ready)
        {
            if (descriptor.revents != 0)
            {
                juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (descriptor.fd);
                ++callbacks;
            }
        }

        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            break;
    }

    dispatching = false;
    return callbacks;
}

#else

int dispatchPendingJuceEvents (double)
{
    return 0;
}

#endif

} // namespace velmora
