// The turns of a poller's state queries: a row whose query the service held,
// or answered only after a tick, is asked aside from then on, while it is
// polled, at most one query at a time, and never in a pass's own turn, where
// the other rows wait for each answer. No network.

#include "foundation/net/PostResult.h"
#include "jobs/StateQueryTurns.h"
#include "jobs/StateQueryWait.h"

#include <QNetworkReply>
#include <QtTest>

namespace {

// Runs `steps` over the rows a, b and c of a page with a 10 s tick, and
// says what each pass did: "~a:30000 b:30000 c:30000" (~ aside, the others in
// the pass's own turn). A step "pass" is a pass, "pass a" one in which a's
// query runs out, "pass A" one in which it is answered after more than a
// tick; "a ranout", "a slow" and "a ended" are answers to a's query aside.
QStringList run(StateQueryTurns& turns, const QStringList& steps, const QStringList& keys = {"a", "b", "c"})
{
    QStringList passes;
    for (const QString& step : steps) {
        const QStringList words = step.split(QLatin1Char(' '));
        if (words.first() != QLatin1String("pass")) {
            const QString& end = words.at(1);
            turns.asked(words.at(0), end == QLatin1String("ranout") ? StateQueryTurns::RanOut
                                     : end == QLatin1String("slow") ? StateQueryTurns::Slow
                                                                    : StateQueryTurns::Ended);
            continue;
        }
        const QString held = words.value(1);
        QStringList asked;
        turns.pass(
            keys,
            [&](int index, int limitMs) {
                const QString& key = keys.at(index);
                asked << key + QLatin1Char(':') + QString::number(limitMs);
                if (held.contains(key))
                    return StateQueryTurns::RanOut;
                return held.contains(key.toUpper()) ? StateQueryTurns::Slow : StateQueryTurns::Ended;
            },
            [&](int index, int limitMs) { asked << QLatin1Char('~') + keys.at(index) + QLatin1Char(':') + QString::number(limitMs); });
        passes << asked.join(QLatin1Char(' '));
    }
    return passes;
}

} // namespace

class tst_statequeryturns : public QObject
{
    Q_OBJECT

private slots:
    void init() { StateQueryWait::setLimitForTesting(0); }

    void heldRowIsAskedAside_data();
    void heldRowIsAskedAside();
    void rowThatLeftThePollStartsAfresh();
    void stopEndsThePass();
    void oneRowPerTick();
    void howAQueryEnded_data();
    void howAQueryEnded();
    void whenAQueryAsideGoesAgain();
};

void tst_statequeryturns::heldRowIsAskedAside_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected"); // per pass

    // The pass in which its query first ran out waited for it; none after.
    QTest::newRow("held for good: aside, once at a time")
        << QStringList {"pass a", "pass", "pass", "a ranout", "pass", "pass", "a ranout", "pass"}
        << QStringList {"a:30000 b:30000 c:30000", "~a:30000 b:30000 c:30000", "b:30000 c:30000",
                        "~a:30000 b:30000 c:30000", "b:30000 c:30000", "~a:30000 b:30000 c:30000"};
    // Answers that come within a tick again do not bring it back into the
    // pass: its next slow one would hold the pass again.
    QTest::newRow("answered aside in time: still aside")
        << QStringList {"pass b", "pass", "b ended", "pass", "pass"}
        << QStringList {"a:30000 b:30000 c:30000", "~b:30000 a:30000 c:30000", "~b:30000 a:30000 c:30000",
                        "a:30000 c:30000"};
    // A slow answer is an answer, but the pass would wait for it each time.
    QTest::newRow("answered after a tick, then now fast, now slow: aside")
        << QStringList {"pass A", "pass", "a slow", "pass", "a ended", "pass", "a slow", "pass"}
        << QStringList {"a:30000 b:30000 c:30000", "~a:30000 b:30000 c:30000", "~a:30000 b:30000 c:30000",
                        "~a:30000 b:30000 c:30000", "~a:30000 b:30000 c:30000"};
    QTest::newRow("two held rows: both aside")
        << QStringList {"pass ab", "pass", "b ended", "a ranout", "pass"}
        << QStringList {"a:30000 b:30000 c:30000", "~a:30000 ~b:30000 c:30000", "~a:30000 ~b:30000 c:30000"};
}

void tst_statequeryturns::heldRowIsAskedAside()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);

    StateQueryTurns turns(10000);
    QCOMPARE(run(turns, steps), expected);
}

void tst_statequeryturns::rowThatLeftThePollStartsAfresh()
{
    StateQueryTurns turns(10000);
    QCOMPARE(run(turns, {"pass a"}, {"a", "b"}), QStringList {"a:30000 b:30000"});
    QVERIFY(turns.isHeld("a"));
    // Not to be asked at this pass (its result is on its way, it ended):
    // forgotten, and asked in its place when it is back.
    QCOMPARE(run(turns, {"pass"}, {"", "b"}), QStringList {"b:30000"});
    QVERIFY(!turns.isHeld("a"));
    QCOMPARE(run(turns, {"pass"}, {"a", "b"}), QStringList {"a:30000 b:30000"});

    // A row whose query is out stays out while it is away: back before its
    // answer, it is not asked a second time at once.
    QCOMPARE(run(turns, {"pass a", "pass"}, {"a", "b"}), (QStringList {"a:30000 b:30000", "~a:30000 b:30000"}));
    QCOMPARE(run(turns, {"pass"}, {"", "b"}), QStringList {"b:30000"});
    QCOMPARE(run(turns, {"pass"}, {"a", "b"}), QStringList {"b:30000"});
    QVERIFY(turns.isOut("a"));
    QCOMPARE(run(turns, {"a ended", "pass"}, {"a", "b"}), QStringList {"a:30000 b:30000"});
}

void tst_statequeryturns::stopEndsThePass()
{
    StateQueryTurns turns(10000);
    QStringList asked;
    turns.pass(
        {"a", "b", "c"},
        [&](int index, int) {
            asked << QString::number(index);
            return index == 1 ? StateQueryTurns::Stop : StateQueryTurns::Ended;
        },
        [](int, int) { QFAIL("no row is held"); });
    QCOMPARE(asked, (QStringList {"0", "1"}));
    // A query that the stop cut short tells nothing of the row.
    QVERIFY(!turns.isHeld("b"));
}

// The hardening page asks one row per tick in its own order: the turns say
// which rows go aside and which may be asked at a tick.
void tst_statequeryturns::oneRowPerTick()
{
    StateQueryTurns turns(30000);
    QCOMPARE(turns.limitMs(), 90000);
    turns.beginTick({"a", "b"});
    turns.asked("a", StateQueryTurns::RanOut);
    QVERIFY(turns.isHeld("a"));
    QVERIFY(!turns.isOut("a"));
    turns.beginTick({"a", "b"});
    turns.sentAside("a");
    QVERIFY(turns.isOut("a"));
    // Answered in time: aside still, at its next tick.
    turns.asked("a", StateQueryTurns::Ended);
    QVERIFY(turns.isHeld("a"));
    QVERIFY(!turns.isOut("a"));
    QVERIFY(!turns.isHeld("b"));
    // Out of the poll: forgotten.
    turns.beginTick({"b"});
    QVERIFY(!turns.isHeld("a"));
}

void tst_statequeryturns::howAQueryEnded_data()
{
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<int>("elapsedMs"); // of a 10 s tick
    QTest::addColumn<int>("expected");

    QTest::newRow("answered within a tick") << 0 << 10000 << int(StateQueryTurns::Ended);
    QTest::newRow("answered after a tick") << 0 << 10001 << int(StateQueryTurns::Slow);
    QTest::newRow("refused after a tick") << int(QNetworkReply::InternalServerError) << 12000
                                          << int(StateQueryTurns::Slow);
    QTest::newRow("failed at once") << int(QNetworkReply::ConnectionRefusedError) << 5 << int(StateQueryTurns::Ended);
    QTest::newRow("not answered within its limit") << int(QNetworkReply::TimeoutError) << 30000
                                                   << int(StateQueryTurns::RanOut);
}

void tst_statequeryturns::howAQueryEnded()
{
    QFETCH(int, errorCode);
    QFETCH(int, elapsedMs);
    QFETCH(int, expected);

    PostResult posted;
    posted.errorCode = errorCode;
    QCOMPARE(int(StateQueryTurns(10000).ended(posted, elapsedMs)), expected);
}

// A query aside that failed for want of an answer goes again at once, but
// never sooner than a tick after the last: a short silence of the network
// settings would otherwise send them back to back.
void tst_statequeryturns::whenAQueryAsideGoesAgain()
{
    const StateQueryTurns turns(10000);
    QVERIFY(turns.asksAgainAtOnce(StateQueryTurns::RanOut, 30000));
    QVERIFY(turns.asksAgainAtOnce(StateQueryTurns::RanOut, 10000));
    QVERIFY(!turns.asksAgainAtOnce(StateQueryTurns::RanOut, 100));
    QVERIFY(!turns.asksAgainAtOnce(StateQueryTurns::Slow, 20000));
    QVERIFY(!turns.asksAgainAtOnce(StateQueryTurns::Ended, 20000));
}

QTEST_GUILESS_MAIN(tst_statequeryturns)
#include "tst_statequeryturns.moc"
