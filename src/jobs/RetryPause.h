#pragma once

#include <functional>

// The pause before a download is tried again, so that retries ride out a
// fault of the network or the service instead of using themselves up within
// it. It waits in a local event loop of the calling thread (a GUI thread
// keeps painting) and asks `stop` every few tens of milliseconds, so that a
// closing page or poller ends it at once.
//
//     if (!RetryPause::wait(pauseMs, [this] { return m_stop.load(); }))
//         return; // abandoned
class RetryPause
{
public:
    // True when the whole pause has passed; false when it ended early:
    // `stop` said so, or the thread's event loops were told to end (its page
    // or the program is closing).
    static bool wait(int ms, const std::function<bool()>& stop);

    // Tests see every pause as it starts (from its own thread) and answer how
    // long it lasts: `hook(ms)` gets the length the caller asked for and
    // returns the one to use. An empty hook restores the lengths asked for.
    static void setLengthHookForTesting(std::function<int(int ms)> hook);
    // Pauses started and not over yet, in the whole program (any thread).
    static int pendingForTesting();
};
