#pragma once

// How long a job-state poller waits for the answer to one state query: a few
// ticks of its page's poll. A poller asks its rows one after another inside
// the wait of its post and drops the ticks that come meanwhile, so a service
// that takes a query and never answers it would hold every other row for the
// blocking post's own limit (postTimeoutMs(), ten minutes by default). A query
// not answered in time is a failed query like any transport failure: the
// poller counts it, or tells it, as it does those.
//
// The limit counts from the moment the query was sent, whatever the traffic:
// a state reply is a few hundred bytes, so a service still sending it after a
// few ticks holds the other rows as much as one that sends nothing, and a
// reply that trickles in would restart a clock of silence for ever.
//
//     const PostResult posted = request.post(url, StateQueryWait::limitMs(kPollIntervalMs));
class StateQueryWait
{
public:
    static constexpr int kTicks = 3;

    // kTicks times the page's `pollIntervalMs`, unless a test set a limit.
    static int limitMs(int pollIntervalMs);

    // Tests set every poller's limit to `ms` (a value <= 0 restores the ticks).
    static void setLimitForTesting(int ms);
};
