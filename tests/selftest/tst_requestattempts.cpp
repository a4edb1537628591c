// How the support counts the console's attempts from the stand-in's journal:
// a line is a copy of the attempt before it only where the stand-in ended
// that attempt's reply by the close, and a pause is measured from an
// attempt's first line.

#include "support/RequestAttempts.h"

#include <QDateTime>
#include <QtTest>

namespace {

// A journal line `ms` after a fixed moment: "<path> <body>", and "!" at the
// end when the stand-in ended its reply by the close.
QJsonObject line(int ms, const QString& what)
{
    const QDateTime start = QDateTime::fromString(QStringLiteral("2026-01-05T10:00:00.000+00:00"), Qt::ISODateWithMs);
    QString request = what;
    const bool closed = request.endsWith(QLatin1Char('!'));
    if (closed)
        request.chop(1);
    QJsonObject entry {{"time", start.addMSecs(ms).toString(Qt::ISODateWithMs)},
                       {"script", "files"},
                       {"method", "GET"},
                       {"path", request.section(QLatin1Char(' '), 0, 0)},
                       {"raw_body", request.section(QLatin1Char(' '), 1)}};
    if (closed)
        entry.insert("ended_by_close", true);
    return entry;
}

} // namespace

class tst_requestattempts : public QObject
{
    Q_OBJECT

private slots:
    void attemptsFromTheJournal_data();
    void attemptsFromTheJournal();
};

void tst_requestattempts::attemptsFromTheJournal_data()
{
    QTest::addColumn<QList<int>>("at");          // each line's arrival, ms
    QTest::addColumn<QStringList>("lines");      // see line()
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<QList<int>>("attempts");    // the attempts' arrivals, ms
    QTest::addColumn<int>("paused");             // of them, each at least a pause after the one before

    QTest::newRow("each line an attempt while nothing is dropped: a double send is seen")
        << QList<int> {0, 19} << QStringList {"/a", "/a"} << 0 << QList<int> {0, 19} << 2;
    QTest::newRow("a double send among paused retries")
        << QList<int> {0, 168, 337, 515, 534, 680} << QStringList {"/a", "/a", "/a", "/a", "/a", "/a"} << 150
        << QList<int> {0, 168, 337, 515, 534, 680} << 4;
    QTest::newRow("the copy after a drop")
        << QList<int> {0, 19} << QStringList {"/a!", "/a"} << 0 << QList<int> {0} << 1;
    QTest::newRow("copies of copies after drops")
        << QList<int> {0, 5, 9} << QStringList {"/a!", "/a!", "/a"} << 0 << QList<int> {0} << 1;
    QTest::newRow("no copy of another request")
        << QList<int> {0, 19, 30} << QStringList {"/a!", "/b", "/a x"} << 0 << QList<int> {0, 19, 30} << 3;
    QTest::newRow("no copy of a line that was whole")
        << QList<int> {0, 19} << QStringList {"/a", "/a!"} << 0 << QList<int> {0, 19} << 2;
    QTest::newRow("a pause from the attempt, not from its copy")
        << QList<int> {0, 168, 337, 515, 534, 680} << QStringList {"/a!", "/a!", "/a!", "/a!", "/a!", "/a"} << 150
        << QList<int> {0, 168, 337, 515, 680} << 5;
    QTest::newRow("a retry after its pause, though the drop before it")
        << QList<int> {0, 150} << QStringList {"/a!", "/a"} << 150 << QList<int> {0, 150} << 2;
    QTest::newRow("lines in any order")
        << QList<int> {19, 0} << QStringList {"/a", "/a!"} << 0 << QList<int> {0} << 1;
}

void tst_requestattempts::attemptsFromTheJournal()
{
    QFETCH(QList<int>, at);
    QFETCH(QStringList, lines);
    QFETCH(int, pauseMs);
    QFETCH(QList<int>, attempts);
    QFETCH(int, paused);

    QList<QJsonObject> journal;
    for (int i = 0; i < lines.size(); ++i)
        journal << line(at.at(i), lines.at(i));
    const QList<qint64> times = requestattempts::attempts(journal, pauseMs);
    const qint64 start = requestattempts::arrivals(journal).first();
    QList<int> found;
    for (qint64 time : times)
        found << int(time - start);
    QCOMPARE(found, attempts);
    QCOMPARE(requestattempts::paused(times, pauseMs), paused);
}

QTEST_GUILESS_MAIN(tst_requestattempts)
#include "tst_requestattempts.moc"
