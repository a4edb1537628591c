#include "jobs/RetryPause.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace {

// How often a pause asks whether it is to be abandoned.
constexpr int kStopCheckMs = 50;

} // namespace

bool RetryPause::wait(int ms, const std::function<bool()>& stop)
{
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
