#include "jobs/StateQueryAside.h"

#include <QElapsedTimer>
#include <QMetaObject>

#include <utility>

namespace {

// A thread per held row, up to this many at once per poller; the queries of
// further rows wait for a thread (their limit counts from when they go out).
// A service that answers every row slowly has them all aside, side by side.
constexpr int kThreads = 8;

} // namespace

StateQueryAside::StateQueryAside(std::function<bool()> busy, QObject* parent)
    : QObject(parent)
    , m_busy(std::move(busy))
{
    m_pool.setMaxThreadCount(kThreads);
}

StateQueryAside::~StateQueryAside()
{
    stop();
    // The posts end within their stop's poll; what they hand over after it
    // goes with this object.
    m_pool.waitForDone();
}

void StateQueryAside::stop()
{
    m_stop = true;
}

void StateQueryAside::send(Post post, Answer answer)
{
    if (m_stop)
        return;
    ++m_pending;
    m_pool.start([this, post = std::move(post), answer = std::move(answer)] {
        QElapsedTimer clock;
        clock.start();
        const Arrived came {answer, post(&m_stop), clock.elapsed()};
        QMetaObject::invokeMethod(this, [this, came] { arrived(came); }, Qt::QueuedConnection);
    });
}

void StateQueryAside::arrived(const Arrived& came)
{
    if (m_stop)
        return;
    if (m_busy()) {
        m_waiting.append(came);
        return;
    }
    --m_pending;
    came.answer(came.posted, came.elapsedMs);
}

void StateQueryAside::handOver()
{
    if (m_waiting.isEmpty() || m_handOverQueued || m_stop)
        return;
    m_handOverQueued = true;
    QMetaObject::invokeMethod(this, [this] { handOverNow(); }, Qt::QueuedConnection);
}

void StateQueryAside::handOverNow()
{
    m_handOverQueued = false;
    // An answer may start a pass or a post of its own: the rest waits again.
    while (!m_waiting.isEmpty() && !m_stop && !m_busy()) {
        const Arrived next = m_waiting.takeFirst();
        --m_pending;
        next.answer(next.posted, next.elapsedMs);
    }
}
