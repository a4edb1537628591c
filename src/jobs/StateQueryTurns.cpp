#include "jobs/StateQueryTurns.h"

#include "foundation/net/PostResult.h"

#include <QNetworkReply>

StateQueryTurns::StateQueryTurns(int pollIntervalMs)
    : m_pollIntervalMs(pollIntervalMs)
{
}

StateQueryTurns::Asked StateQueryTurns::ended(const PostResult& posted, qint64 elapsedMs) const
{
    if (posted.errorCode == QNetworkReply::TimeoutError)
        return RanOut;
    return elapsedMs > m_pollIntervalMs ? Slow : Ended;
}

void StateQueryTurns::beginTick(const QStringList& keys)
{
    const QSet<QString> present(keys.cbegin(), keys.cend());
    m_held.intersect(present);
}

void StateQueryTurns::asked(const QString& key, Asked end)
{
    m_out.remove(key);
    // A held row stays aside while it is polled: one whose answers come now
    // within a tick, now later, would otherwise hold every other pass.
    if (end == RanOut || end == Slow)
        m_held.insert(key);
}

void StateQueryTurns::pass(const QStringList& keys, const std::function<Asked(int, int)>& ask,
                           const std::function<void(int, int)>& aside)
{
    beginTick(keys);
    // Sent before the others are asked: their wait does not delay it.
    for (int index = 0; index < keys.size(); ++index) {
        const QString& key = keys.at(index);
        if (key.isEmpty() || !isHeld(key) || isOut(key))
            continue;
        sentAside(key);
        aside(index, limitMs());
    }
    for (int index = 0; index < keys.size(); ++index) {
        const QString& key = keys.at(index);
        if (key.isEmpty() || isHeld(key) || isOut(key))
            continue;
        const Asked end = ask(index, limitMs());
        if (end == Stop)
            return;
        asked(key, end);
    }
}
