/*
 * Records how a worker was destroyed at the moment it happens, and judges it afterwards. A
 * connection to destroyed() fills a record under a lock, and the query methods each work on one
 * copy of it, so an answer never mixes two states.
 */
#include "support/WorkerEnd.h"

#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QThread>

struct WorkerEnd::Shared {
    QThread* ownThread = nullptr;
    QMutex lock;
    Seen seen;
};

WorkerEnd::WorkerEnd(QObject* worker)
    : m_shared(std::make_shared<Shared>())
{
    // Noted once, so the worker must already have been moved to its thread.
    m_shared->ownThread = worker->thread();
    // Direct: it runs in whichever thread destroys the worker, at that moment.
    QObject::connect(worker, &QObject::destroyed, [shared = m_shared] {
        QThread* current = QThread::currentThread();
        QMutexLocker locker(&shared->lock);
        shared->seen.destroyed = true;
        shared->seen.inOwnThread = current == shared->ownThread;
        // 0 means no event loop is running in this thread; a delete handled by the thread's
        // ordinary loop reads 1.
        shared->seen.loopLevel = current->loopLevel();
        shared->seen.ownThreadFinished = shared->ownThread->isFinished();
    });
}

WorkerEnd::Seen WorkerEnd::seen() const
{
    QMutexLocker locker(&m_shared->lock);
    return m_shared->seen;
}

bool WorkerEnd::destroyed() const
{
    return seen().destroyed;
}

bool WorkerEnd::safe() const
{
    const Seen end = seen();
    return end.destroyed && (end.inOwnThread ? end.loopLevel == 0 : end.ownThreadFinished);
}

QString WorkerEnd::description() const
{
    const Seen end = seen();
    if (!end.destroyed)
        return QStringLiteral("not destroyed");
    if (end.inOwnThread)
        return QStringLiteral("destroyed in its own thread inside %1 event loops").arg(end.loopLevel);
    return end.ownThreadFinished ? QStringLiteral("destroyed in another thread after its own had finished")
                                 : QStringLiteral("destroyed in another thread while its own still ran");
}
