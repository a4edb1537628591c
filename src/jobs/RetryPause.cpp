/*
 * Runs a callback once after a delay, through a single-shot timer on the object's own event loop.
 * start() stores the callback and arms the timer, and elapse() takes it out and calls it. The
 * length hook and the count of pending pauses are shared by all objects and threads, hence the
 * mutex and the atomic.
 */
#include "jobs/RetryPause.h"

#include <QMutex>

#include <atomic>

namespace {

QMutex g_hookLock;
std::function<int(int)> g_lengthHook;
std::atomic<int> g_pending {0};

int lengthOf(int ms)
{
    // The lock is held while the hook runs, so a hook that sets another hook would deadlock.
    QMutexLocker locker(&g_hookLock);
    return g_lengthHook ? g_lengthHook(ms) : ms;
}

} // namespace

RetryPause::RetryPause(QObject* parent)
    : QObject(parent)
    , m_timer(this)
{
    m_timer.setSingleShot(true);
    // Precise: a pause is never cut short by the timer's coarse rounding.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &RetryPause::elapse);
}

RetryPause::~RetryPause()
{
    setPending(false);
}

void RetryPause::setLengthHookForTesting(std::function<int(int)> hook)
{
    QMutexLocker locker(&g_hookLock);
    g_lengthHook = std::move(hook);
}

int RetryPause::pendingForTesting()
{
    return g_pending.load();
}

void RetryPause::setPending(bool pending)
{
    // Only a real change moves the shared count: restarting a pending pause counts once, and
    // destruction after elapse() subtracts nothing more.
    if (pending == m_pending)
        return;
    m_pending = pending;
    if (pending)
        ++g_pending;
    else
        --g_pending;
}

void RetryPause::start(int ms, std::function<void()> next)
{
    m_next = std::move(next);
    setPending(true);
    m_timer.start(qMax(0, lengthOf(ms)));
}

void RetryPause::cancel()
{
    m_timer.stop();
    m_next = nullptr;
    setPending(false);
}

void RetryPause::elapse()
{
    // Taken out and marked over before the call, so that `next` may call start() again without its
    // new callback being lost.
    std::function<void()> next;
    std::swap(next, m_next);
    setPending(false);
    // The try may end this object's owner, and with it this object.
    if (next)
        next();
}
