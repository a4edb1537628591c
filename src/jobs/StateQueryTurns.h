#pragma once

#include "jobs/StateQueryWait.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

struct PostResult;

// Which rows a job-state poller asks about at a tick, in what order, and how
// long each query waits. The posts wait one after another, so a query that
// the service holds would hold every row behind it for its whole limit
// (StateQueryWait) at every pass. A row whose last query ran out its limit
// therefore sits out the next kRestPasses passes and is then asked after the
// other rows, which that pass has asked already, with the page's own limit:
// a service that answers it within that limit, however slowly, has it back
// in its place. One that holds it again holds that pass for the limit, so
// the other rows wait for it once in kRestPasses + 1 passes instead of at
// every pass; the price is that the held row fails once in those passes,
// and reaches a give-up that many times later. The held row is asked at that
// pass however long the others took. Held rows whose rest ends at the same
// pass wait one after another there, as they did at every pass before their
// queries were first held.
//
// Rows are named by a key of the poller's choosing (a package's MD5, a row
// id); one object per poller, used in the poller's thread only.
//
//     m_turns.pass(keys, [&](int index, int limitMs) {
//         const PostResult posted = request(index).post(url, limitMs);
//         return m_stop ? StateQueryTurns::Stop : StateQueryTurns::ended(posted);
//     });
class StateQueryTurns
{
public:
    static constexpr int kRestPasses = StateQueryWait::kTicks - 1;

    // How a query ended, as far as the turns care.
    enum Asked { Ended, RanOut, Stop };

    // `pollIntervalMs`: the page's tick.
    explicit StateQueryTurns(int pollIntervalMs);

    int pollIntervalMs() const { return m_pollIntervalMs; }
    // The limit of a query of a row whose last query did not run out.
    int limitMs() const { return StateQueryWait::limitMs(m_pollIntervalMs); }

    // RanOut for a post that its limit (or the service's silence) ended.
    static Asked ended(const PostResult& posted);

    // One pass over the rows: `keys[i]` names row i, empty for a row not to
    // be asked. `ask(i, limitMs)` sends row i's query with that limit and
    // says how it ended; Stop ends the pass. The rows that are not held go
    // first, in their order; then the held rows whose rest is over.
    void pass(const QStringList& keys, const std::function<Asked(int index, int limitMs)>& ask);

    // For a poller that asks one row per tick (its own order): a tick begins;
    // rows not in `keys` are forgotten.
    void beginTick(const QStringList& keys);
    // The limit of `key`'s query at this tick; 0 when it sits out this tick.
    int limitFor(const QString& key) const;
    // What `key`'s query at this tick ended in.
    void asked(const QString& key, Asked end);

    // The row's last query ran out its limit.
    bool isHeld(const QString& key) const { return m_rests.contains(key); }

private:
    int m_pollIntervalMs;
    // Ticks begun so far.
    qint64 m_tick = 0;
    // Held rows: the tick from which each is asked again.
    QHash<QString, qint64> m_rests;
};
