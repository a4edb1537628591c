#pragma once

#include <QJsonObject>
#include <QList>

// The network layer sends a request again, at once and on a new connection,
// when the server closed the connection it had used before any reply came:
// the stand-in then journals two lines (or more) for one attempt of the
// console. Tests count attempts, never journal lines, wherever a request may
// be sent twice:
//
//     const QList<qint64> times = requestattempts::arrivals(m_service->journal("files"));
//     QCOMPARE(requestattempts::atOnce(times), 1);             // one download
//     QCOMPARE(requestattempts::paused(times, pauseMs), 3);    // the first and two retries
//
// A stop that must end the attempts is checked by the lines of the attempt
// under way: none may come after it (`afterwards`).
namespace requestattempts {

// A copy comes within this long of the line before it, also on a busy machine.
constexpr int kCopyWithinMs = 1000;

// The arrival times of journal lines, in milliseconds, in order.
QList<qint64> arrivals(const QList<QJsonObject>& lines);

// Attempts that follow each other without a pause: a line within
// kCopyWithinMs of the line before is a copy of its attempt.
int atOnce(const QList<qint64>& arrivals);

// Attempts at least `pauseMs` apart (a pause between retries): a line that
// comes sooner after the line before is a copy of its attempt.
int paused(const QList<qint64>& arrivals, int pauseMs);

// The gaps between the lines, for a failure's message ("12,150,151").
QString gaps(const QList<qint64>& arrivals);

} // namespace requestattempts
