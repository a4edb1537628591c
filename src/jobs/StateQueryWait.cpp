/*
 * Gives state queries their time limit: three ticks, so a 6000 ms poll waits 18000 ms, unless a
 * positive test value replaces it.
 */
#include "jobs/StateQueryWait.h"

#include <atomic>

namespace {

// Atomic because limitMs() may be read in one thread while a test sets it in another; 0 means no
// test limit.
std::atomic<int> g_stateQueryLimitForTesting {0};

} // namespace

int StateQueryWait::limitMs(int pollIntervalMs)
{
    const int set = g_stateQueryLimitForTesting.load();
    return set > 0 ? set : kTicks * pollIntervalMs;
}

void StateQueryWait::setLimitForTesting(int ms)
{
    g_stateQueryLimitForTesting.store(ms > 0 ? ms : 0);
}
