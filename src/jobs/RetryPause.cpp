#include "jobs/RetryPause.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutex>
#include <QTimer>

#include <atomic>

namespace {

// How often a pause asks whether it is to be abandoned.
constexpr int kStopCheckMs = 50;

QMutex g_hookLock;
std::function<int(int)> g_lengthHook;
std::atomic<int> g_pending {0};

int lengthOf(int ms)
{
    QMutexLocker locker(&g_hookLock);
    return g_lengthHook ? g_lengthHook(ms) : ms;
}

struct Pending {
    Pending() { ++g_pending; }
    ~Pending() { --g_pending; }
};

} // namespace

void RetryPause::setLengthHookForTesting(std::function<int(int)> hook)
{
    QMutexLocker locker(&g_hookLock);
    g_lengthHook = std::move(hook);
}

int RetryPause::pendingForTesting()
{
    return g_pending.load();
}

bool RetryPause::wait(int ms, const std::function<bool()>& stop)
{
    const Pending pending;
    ms = lengthOf(ms);
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (stop && stop())
            return false;
        const qint64 left = ms - clock.elapsed();
        if (left <= 0)
            return true;
        QEventLoop loop;
        bool ticked = false;
        QTimer::singleShot(int(qMin<qint64>(left, kStopCheckMs)), &loop, [&loop, &ticked] {
            ticked = true;
            loop.quit();
        });
        loop.exec();
        if (!ticked)
            return false;
    }
}
