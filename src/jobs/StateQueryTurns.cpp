#include "jobs/StateQueryTurns.h"

#include "foundation/net/PostResult.h"

#include <QNetworkReply>

#include <iterator>

StateQueryTurns::StateQueryTurns(int pollIntervalMs)
    : m_pollIntervalMs(pollIntervalMs)
{
}

StateQueryTurns::Asked StateQueryTurns::ended(const PostResult& posted)
{
    return posted.errorCode == QNetworkReply::TimeoutError ? RanOut : Ended;
}

void StateQueryTurns::beginTick(const QStringList& keys)
{
    ++m_tick;
    const QSet<QString> present(keys.cbegin(), keys.cend());
    for (auto it = m_rests.begin(); it != m_rests.end();)
        it = present.contains(it.key()) ? std::next(it) : m_rests.erase(it);
}

int StateQueryTurns::limitFor(const QString& key) const
{
    const auto held = m_rests.constFind(key);
    if (held == m_rests.constEnd())
        return limitMs();
    // Less than the page's limit would run out on a service that answers
    // slowly but in time, and count it as a failure towards a give-up.
    return m_tick < held.value() ? 0 : limitMs();
}

void StateQueryTurns::asked(const QString& key, Asked end)
{
    if (end == RanOut)
        m_rests.insert(key, m_tick + kRestPasses + 1);
    else if (end == Ended)
        m_rests.remove(key);
}

void StateQueryTurns::pass(const QStringList& keys, const std::function<Asked(int, int)>& ask)
{
    beginTick(keys);
    QList<int> held;
    for (int index = 0; index < keys.size(); ++index) {
        const QString& key = keys.at(index);
        if (key.isEmpty())
            continue;
        if (isHeld(key)) {
            held << index;
            continue;
        }
        const Asked end = ask(index, limitMs());
        if (end == Stop)
            return;
        asked(key, end);
    }
    for (int index : qAsConst(held)) {
        const QString& key = keys.at(index);
        const int limit = limitFor(key);
        if (limit <= 0)
            continue;
        const Asked end = ask(index, limit);
        if (end == Stop)
            return;
        asked(key, end);
    }
}
