#include "support/RequestAttempts.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>

namespace requestattempts {

QList<qint64> arrivals(const QList<QJsonObject>& lines)
{
    QList<qint64> times;
    for (const QJsonObject& line : lines)
        times << QDateTime::fromString(line.value(QLatin1String("time")).toString(), Qt::ISODateWithMs).toMSecsSinceEpoch();
    std::sort(times.begin(), times.end());
    return times;
}

int paused(const QList<qint64>& arrivals, int pauseMs)
{
    int attempts = arrivals.isEmpty() ? 0 : 1;
    for (int i = 1; i < arrivals.size(); ++i) {
        // Arrival times are whole milliseconds.
        if (arrivals.at(i) - arrivals.at(i - 1) >= pauseMs - 1)
            ++attempts;
    }
    return attempts;
}

int atOnce(const QList<qint64>& arrivals)
{
    return paused(arrivals, kCopyWithinMs + 1);
}

QString gaps(const QList<qint64>& arrivals)
{
    QStringList gaps;
    for (int i = 1; i < arrivals.size(); ++i)
        gaps << QString::number(arrivals.at(i) - arrivals.at(i - 1));
    return gaps.join(QLatin1Char(','));
}

} // namespace requestattempts
