#pragma once

#include "jobs/StateQueryWait.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

struct PostResult;

// Which rows a job-state poller asks about at a tick, and how. A pass asks
// its rows one after another, each post waiting for its answer, so a query
// that the service holds, or answers only after a tick or more, would hold
// every row behind it at every pass. A row whose last query ran out its limit
// (StateQueryWait) or took longer than a tick (held) is therefore asked
// aside: its query is sent without waiting (StateQueryAside) and its answer
// comes back later, with the page's own limit, while the passes go on asking
// the other rows. Until the answer has come the row is out and no pass asks
// it again. It stays aside while it is polled, whatever its later answers
// take: a row asked in the pass again would hold it again at its next slow
// answer. The price is one pass: the one in which its query was first held
// waited for it. A slow answer is an answer: no failure.
//
// Rows are named by a key of the poller's choosing (a package's MD5, a row
// id); one object per poller, used in the poller's thread only.
//
//     m_turns.pass(keys,
//                  [&](int index, int limitMs) { return ended(request(index).post(url, limitMs)); },
//                  [&](int index, int limitMs) { sendAside(index, limitMs); });
class StateQueryTurns
{
public:
    // How a query ended, as far as the turns care: answered (or failed)
    // within a tick, answered later than that, not answered within its limit,
    // cut short by the poller's stop.
    enum Asked { Ended, Slow, RanOut, Stop };

    // `pollIntervalMs`: the page's tick.
    explicit StateQueryTurns(int pollIntervalMs);

    int pollIntervalMs() const { return m_pollIntervalMs; }
    // The limit of every state query of the page, aside or not.
    int limitMs() const { return StateQueryWait::limitMs(m_pollIntervalMs); }

    // How a post that took `elapsedMs` ended: RanOut when its limit (or the
    // service's silence) ended it, Slow when it took longer than a tick.
    Asked ended(const PostResult& posted, qint64 elapsedMs) const;

    // One pass over the rows: `keys[i]` names row i, empty for a row not to
    // be asked. The held rows go first: `aside(i, limitMs)` sends row i's
    // query without waiting for it; its answer is told through asked(). Then
    // the other rows, in their order: `ask(i, limitMs)` sends row i's query,
    // waits for it and says how it ended; Stop ends the pass. Rows that are
    // out are not asked.
    void pass(const QStringList& keys, const std::function<Asked(int index, int limitMs)>& ask,
              const std::function<void(int index, int limitMs)>& aside);

    // For a poller that asks one row per tick (its own order): a tick begins;
    // held rows not in `keys` are forgotten (a row back in the poll later is
    // asked in its place). A row that is out stays out
    // until its answer: it is never asked twice at once.
    void beginTick(const QStringList& keys);
    // The row's query is to go aside: it ran out, or was slow, last time.
    bool isHeld(const QString& key) const { return m_held.contains(key); }
    // The row's query went aside and has not been answered yet.
    bool isOut(const QString& key) const { return m_out.contains(key); }
    // The row's query went aside.
    void sentAside(const QString& key) { m_out.insert(key); }
    // What the row's last query (aside or not) ended in.
    void asked(const QString& key, Asked end);
    // Whether a row whose query aside ended so (`end`, after `elapsedMs`) is
    // asked again at once, aside, rather than at the next pass: a query that
    // failed for want of an answer, after a tick at least. Its failures are
    // then counted at the pace of its limit, and never faster than the ticks
    // (a short silence of the network settings ends a query early).
    bool asksAgainAtOnce(Asked end, qint64 elapsedMs) const
    {
        return end == RanOut && elapsedMs >= m_pollIntervalMs;
    }

private:
    int m_pollIntervalMs;
    QSet<QString> m_held;
    QSet<QString> m_out;
};
