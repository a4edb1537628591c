#include "jobs/StateQueryTurns.h"

#include "foundation/net/PostResult.h"

#include <QElapsedTimer>
#include <QNetworkReply>

#include <iterator>
#include <mutex>

namespace {

std::mutex g_clockLock;
std::function<qint64()> g_clockForTesting;

qint64 realNow()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

} // namespace

StateQueryTurns::StateQueryTurns(int pollIntervalMs)
    : m_pollIntervalMs(pollIntervalMs)
{
}

StateQueryTurns::Asked StateQueryTurns::ended(const PostResult& posted)
{
    return posted.errorCode == QNetworkReply::TimeoutError ? RanOut : Ended;
}

void StateQueryTurns::setClockForTesting(std::function<qint64()> nowMs)
{
    const std::lock_guard<std::mutex> lock(g_clockLock);
    g_clockForTesting = std::move(nowMs);
}

qint64 StateQueryTurns::now() const
{
    const std::lock_guard<std::mutex> lock(g_clockLock);
    return g_clockForTesting ? g_clockForTesting() : realNow();
}

void StateQueryTurns::beginTick(const QStringList& keys)
{
    m_tickStart = now();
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
    if (m_tick < held.value())
        return 0;
    // The next tick is due a tick after this one began; a fifth of it is
    // left for what the pass does besides.
    const qint64 left = m_tickStart + m_pollIntervalMs - m_pollIntervalMs / 5 - now();
    return left > 0 ? int(qMin<qint64>(left, limitMs())) : 0;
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
