/*
 * Turns journal lines into sorted arrival times, either one for each line or one for each attempt
 * with the network layer's copies left out. paused() and gaps() then work on such a list and need
 * it in ascending order.
 */
#include "support/RequestAttempts.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace requestattempts {

namespace {

const QLatin1String kTime("time");
const QLatin1String kEndedByClose("ended_by_close");

qint64 timeOf(const QJsonObject& line)
{
    return QDateTime::fromString(line.value(kTime).toString(), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

// What a line says of its request, without when it came or how it ended.
QJsonObject requestOf(QJsonObject line)
{
    line.remove(kTime);
    line.remove(kEndedByClose);
    return line;
}

} // namespace

QList<qint64> arrivals(const QList<QJsonObject>& lines)
{
    QList<qint64> times;
    for (const QJsonObject& line : lines)
        times << timeOf(line);
    std::sort(times.begin(), times.end());
    return times;
}

QList<qint64> attempts(const QList<QJsonObject>& lines, int pauseMs)
{
    QList<QJsonObject> ordered = lines;
    // Stable, so lines of the same millisecond keep their journal order, which the comparison with
    // the line before relies on.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const QJsonObject& a, const QJsonObject& b) { return timeOf(a) < timeOf(b); });
    // Without a pause, no gap is too long for a copy.
    const qint64 copyWithin = pauseMs > 0 ? pauseMs : std::numeric_limits<qint64>::max();
    QList<qint64> times;
    for (int i = 0; i < ordered.size(); ++i) {
        const qint64 time = timeOf(ordered.at(i));
        // Time is measured from the attempt's first line, not from the line before. With a pause
        // of 100 and equal requests at 0, 5 and 110, each ended by the close, 5 is a copy and 110
        // a new attempt.
        const bool copy = i > 0 && ordered.at(i - 1).value(kEndedByClose).toBool()
            && requestOf(ordered.at(i)) == requestOf(ordered.at(i - 1)) && time - times.last() < copyWithin;
        if (!copy)
            times << time;
    }
    return times;
}

int paused(const QList<qint64>& times, int pauseMs)
{
    int count = times.isEmpty() ? 0 : 1;
    for (int i = 1; i < times.size(); ++i) {
        // Arrival times are whole milliseconds.
        if (times.at(i) - times.at(i - 1) >= pauseMs - 1)
            ++count;
    }
    return count;
}

QString gaps(const QList<qint64>& times)
{
    QStringList gaps;
    for (int i = 1; i < times.size(); ++i)
        gaps << QString::number(times.at(i) - times.at(i - 1));
    return gaps.join(QLatin1Char(','));
}

} // namespace requestattempts
