// The turns of a poller's state queries: a row whose query the service held
// is asked aside from then on, at most one query at a time, and never in a
// pass's own turn, where the other rows wait for each answer; an answer in
// time has it asked in its place again. No network.

#include "jobs/StateQueryTurns.h"
#include "jobs/StateQueryWait.h"

#include <QtTest>

namespace {

// Runs `steps` over the rows a, b and c of a page with a 10 s tick, and
// says what each pass did: "~a:30000 b:30000 c:30000" (~ aside, the others in
// the pass's own turn). A step "pass" is a pass, "pass a" one in which a's
// query runs out; "a ranout" and "a ended" are answers to a's query aside.
QStringList run(StateQueryTurns& turns, const QStringList& steps, const QStringList& keys = {"a", "b", "c"})
{
    QStringList passes;
    for (const QString& step : steps) {
        const QStringList words = step.split(QLatin1Char(' '));
        if (words.first() != QLatin1String("pass")) {
            turns.asked(words.at(0), words.at(1) == QLatin1String("ranout") ? StateQueryTurns::RanOut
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
                return held.contains(key) ? StateQueryTurns::RanOut : StateQueryTurns::Ended;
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
    QTest::newRow("answered aside: back in its place")
        << QStringList {"pass b", "pass", "b ended", "pass", "pass"}
        << QStringList {"a:30000 b:30000 c:30000", "~b:30000 a:30000 c:30000", "a:30000 b:30000 c:30000",
                        "a:30000 b:30000 c:30000"};
    QTest::newRow("two held rows: both aside")
        << QStringList {"pass ab", "pass", "b ended", "a ranout", "pass"}
        << QStringList {"a:30000 b:30000 c:30000", "~a:30000 ~b:30000 c:30000", "~a:30000 b:30000 c:30000"};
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
    turns.asked("a", StateQueryTurns::Ended);
    QVERIFY(!turns.isHeld("a"));
    QVERIFY(!turns.isOut("a"));
    QVERIFY(!turns.isHeld("b"));
}

QTEST_GUILESS_MAIN(tst_statequeryturns)
#include "tst_statequeryturns.moc"
