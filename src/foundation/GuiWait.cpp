#include "foundation/GuiWait.h"

#include <QEventLoop>
#include <QScopedPointer>
#include <QThread>

void runWhileGuiWaits(const std::function<void()>& work)
{
    QScopedPointer<QThread> thread(QThread::create(work));
    QEventLoop loop;
    QObject::connect(thread.data(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start(QThread::InheritPriority);
    // The thread may end before the loop runs: its queued `finished` still arrives.
    if (!thread->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!thread->isFinished())
        thread->requestInterruption(); // the loop was ended from outside: the application quits
    thread->wait();
}
