/*
 * Holds requests at the service with a fault that waits for this object's own gate, and counts
 * arrivals as journal lines beyond a baseline. Arrivals are polled, by sleeping in
 * waitForArrival() or by a timer in whenArrived(); release() opens the gate.
 */
#include "support/HeldRequest.h"

#include "support/DevService.h"

#include <QDeadlineTimer>
#include <QThread>

#include <atomic>

namespace {

constexpr int kWatchMs = 5;

QString nextGate()
{
    static std::atomic<int> counter {0};
    return QStringLiteral("held-%1").arg(++counter);
}

} // namespace

HeldRequest::HeldRequest(const DevService& service, const QString& script, const QString& action, int times,
                         const QJsonObject& fault)
    : m_service(service)
    , m_script(script)
    , m_action(action)
    , m_gate(nextGate())
{
    // Counted before the fault is set: a request held in between would otherwise enter the
    // baseline and never count as arrived.
    m_baseline = matchingLines();
    QJsonObject held = fault;
    held.insert(QStringLiteral("wait_for"), m_gate);
    if (times > 0)
        held.insert(QStringLiteral("times"), times);
    m_set = m_service.setFault(script + QLatin1Char(':') + action, held);
    m_watch.setInterval(kWatchMs);
}

HeldRequest::~HeldRequest()
{
    release();
}

int HeldRequest::matchingLines() const
{
    int count = 0;
    for (const QJsonObject& line : m_service.journal(m_script)) {
        if (m_action == QLatin1String("*") || line.value(QLatin1String("action")).toString() == m_action)
            ++count;
    }
    return count;
}

int HeldRequest::arrived() const
{
    return qMax(0, matchingLines() - m_baseline);
}

bool HeldRequest::waitForArrival(int count, int ms) const
{
    QDeadlineTimer deadline(ms);
    while (arrived() < count) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(kWatchMs);
    }
    return true;
}

void HeldRequest::whenArrived(std::function<void()> act, bool thenRelease)
{
    m_watch.disconnect();
    // With one request already held, `before` is 1 and `act` waits for the second.
    const int before = arrived();
    connect(&m_watch, &QTimer::timeout, this, [this, before, act = std::move(act), thenRelease] {
        if (arrived() <= before)
            return;
        // Stopped first, since `act` may run a nested event loop in which another tick would call
        // it again.
        m_watch.stop();
        act();
        if (thenRelease)
            release();
    });
    m_watch.start();
}

void HeldRequest::release()
{
    // A QTimer may be stopped only from its own thread.
    if (QThread::currentThread() == thread())
        m_watch.stop();
    // Stays false when openGate() fails, so a later call, at the latest the destructor's, tries
    // again.
    if (!m_released)
        m_released = m_service.openGate(m_gate);
}
