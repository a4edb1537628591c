#pragma once

#include <QJsonObject>
#include <QList>

// The stand-in journals one line per request it received. Every reply it
// means whole announces its length, so each line is a request of the
// console: where a test sets no fault that ends a reply by the close, it
// counts the journal's lines.
//
// After a reply that the close ended (a drop, or a body without its length)
// the network layer may send the same request again, at once and on a new
// connection; the stand-in marks the line of such a reply
// ("ended_by_close"). Where a test drops a connection, it counts attempts:
//
//     const QList<qint64> times = requestattempts::attempts(m_service->journal("files"), pauseMs);
//     QCOMPARE(times.size(), 3);                                   // the first and two retries
//     QCOMPARE(requestattempts::paused(times, pauseMs), 3);        // each a pause after the one before
//
// A stop that must end the attempts is checked by the lines of the attempt
// under way: none may come after it.
namespace requestattempts {

// The arrival times of journal lines, in milliseconds, in order.
QList<qint64> arrivals(const QList<QJsonObject>& lines);

// The arrival time of each attempt (its first line), in order. A line is the
// network layer's copy of the attempt before it only when the line before
// it was ended by the close, it asks exactly what that line asked, and it
// came sooner than `pauseMs` after the attempt's first line (a retry waits a
// pause; 0 for a console that retries at once, whose retry after a drop then
// reads as a copy).
QList<qint64> attempts(const QList<QJsonObject>& lines, int pauseMs = 0);

// How many of `times` came at least `pauseMs` after the one before them
// (the first counts): all of them when every retry waited its pause.
int paused(const QList<qint64>& times, int pauseMs);

// The gaps between the times, for a failure's message ("12,150,151").
QString gaps(const QList<qint64>& times);

} // namespace requestattempts
