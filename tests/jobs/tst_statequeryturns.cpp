// The turns of a poller's state queries: a row whose query the service held
// sits out the next passes and is then asked after the other rows, with the
// page's limit, however long they took; the other rows are asked at every
// pass with the page's limit. No network.

#include "jobs/StateQueryTurns.h"
#include "jobs/StateQueryWait.h"

#include <QThread>
#include <QtTest>

namespace {

// The rows a pass asked, each with its limit: "b:30000 c:30000 a:30000".
// `held`: the rows whose query runs out this pass; the others are answered.
QString passOver(StateQueryTurns& turns, const QStringList& keys, const QString& held,
                 const std::function<void(const QString& key)>& answering = {})
{
    QStringList asked;
    turns.pass(keys, [&](int index, int limitMs) {
        const QString& key = keys.at(index);
        asked << key + QLatin1Char(':') + QString::number(limitMs);
        if (held.contains(key))
            return StateQueryTurns::RanOut;
        if (answering)
            answering(key);
        return StateQueryTurns::Ended;
    });
    return asked.join(QLatin1Char(' '));
}

} // namespace

class tst_statequeryturns : public QObject
{
    Q_OBJECT

private slots:
    void init() { StateQueryWait::setLimitForTesting(0); }

    void heldRowSitsOutAndGoesLast_data();
    void heldRowSitsOutAndGoesLast();
    void heldRowIsAskedWhateverTheOthersTake_data();
    void heldRowIsAskedWhateverTheOthersTake();
    void rowThatLeftThePollStartsAfresh();
    void stopEndsThePass();
    void oneRowPerTick();
};

void tst_statequeryturns::heldRowSitsOutAndGoesLast_data()
{
    QTest::addColumn<QStringList>("held");     // per pass: the rows whose query runs out ("" none)
    QTest::addColumn<QStringList>("expected"); // per pass: the rows asked with their limits

    // The page's tick is 10 s: a query waits three ticks, a held row's
    // too once its rest is over.
    QTest::newRow("held for good: asked once in three passes, last")
        << QStringList {"a", "a", "a", "a", "a", "a", "a"}
        << QStringList {"a:30000 b:30000 c:30000", "b:30000 c:30000", "b:30000 c:30000",
                        "b:30000 c:30000 a:30000", "b:30000 c:30000", "b:30000 c:30000", "b:30000 c:30000 a:30000"};
    QTest::newRow("answered again: back in its place")
        << QStringList {"b", "", "", "", ""}
        << QStringList {"a:30000 b:30000 c:30000", "a:30000 c:30000", "a:30000 c:30000", "a:30000 c:30000 b:30000",
                        "a:30000 b:30000 c:30000"};
    QTest::newRow("two held rows: each with the page's limit")
        << QStringList {"ab", "ab", "ab", "ab"}
        << QStringList {"a:30000 b:30000 c:30000", "c:30000", "c:30000", "c:30000 a:30000 b:30000"};
}

void tst_statequeryturns::heldRowSitsOutAndGoesLast()
{
    QFETCH(QStringList, held);
    QFETCH(QStringList, expected);

    StateQueryTurns turns(10000);
    QStringList passes;
    for (const QString& heldNow : qAsConst(held))
        passes << passOver(turns, {"a", "b", "c"}, heldNow);
    QCOMPARE(passes, expected);
}

// The other rows' answers take most of the tick, or more than a tick: the
// held row is still asked once its rest is over, with the page's limit, so a
// service that answers it within that limit gets it back in its place, and
// one that holds it for good has it counted at every third pass. The pass
// takes real time here: the turns read no clock of a test's own.
void tst_statequeryturns::heldRowIsAskedWhateverTheOthersTake_data()
{
    QTest::addColumn<int>("othersTakeMs"); // b's and c's answers together, of a 50 ms tick
    QTest::addColumn<bool>("answersLater"); // the held row's query is answered from its second ask on
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("most of the tick, held for good")
        << 45 << false
        << QStringList {"a:150 b:150 c:150", "b:150 c:150", "b:150 c:150", "b:150 c:150 a:150", "b:150 c:150",
                        "b:150 c:150", "b:150 c:150 a:150"};
    QTest::newRow("more than a tick, held for good")
        << 80 << false
        << QStringList {"a:150 b:150 c:150", "b:150 c:150", "b:150 c:150", "b:150 c:150 a:150", "b:150 c:150",
                        "b:150 c:150", "b:150 c:150 a:150"};
    QTest::newRow("most of the tick, answered slowly once back")
        << 45 << true
        << QStringList {"a:150 b:150 c:150", "b:150 c:150", "b:150 c:150", "b:150 c:150 a:150", "a:150 b:150 c:150"};
}

void tst_statequeryturns::heldRowIsAskedWhateverTheOthersTake()
{
    QFETCH(int, othersTakeMs);
    QFETCH(bool, answersLater);
    QFETCH(QStringList, expected);

    StateQueryTurns turns(50);
    const auto slowOthers = [othersTakeMs](const QString& key) {
        if (key != QLatin1String("a"))
            QThread::msleep(othersTakeMs / 2);
    };
    QStringList passes;
    for (int pass = 0; pass < expected.size(); ++pass) {
        const bool held = pass == 0 || !answersLater;
        passes << passOver(turns, {"a", "b", "c"}, held ? QStringLiteral("a") : QString(), slowOthers);
    }
    QCOMPARE(passes, expected);
    QCOMPARE(turns.isHeld("a"), !answersLater);
}

void tst_statequeryturns::rowThatLeftThePollStartsAfresh()
{
    StateQueryTurns turns(10000);
    QCOMPARE(passOver(turns, {"a", "b"}, "a"), QStringLiteral("a:30000 b:30000"));
    QVERIFY(turns.isHeld("a"));
    // Not to be asked at this pass (its result is on its way, it ended):
    // forgotten, and asked in its place when it is back.
    QCOMPARE(passOver(turns, {"", "b"}, QString()), QStringLiteral("b:30000"));
    QVERIFY(!turns.isHeld("a"));
    QCOMPARE(passOver(turns, {"a", "b"}, QString()), QStringLiteral("a:30000 b:30000"));
}

void tst_statequeryturns::stopEndsThePass()
{
    StateQueryTurns turns(10000);
    QStringList asked;
    turns.pass({"a", "b", "c"}, [&](int index, int) {
        asked << QString::number(index);
        return index == 1 ? StateQueryTurns::Stop : StateQueryTurns::Ended;
    });
    QCOMPARE(asked, (QStringList {"0", "1"}));
    // A query that the stop cut short tells nothing of the row.
    QVERIFY(!turns.isHeld("b"));
}

// The hardening page asks one row per tick in its own order: the turns say
// which rows may be asked at this tick and how long.
void tst_statequeryturns::oneRowPerTick()
{
    StateQueryTurns turns(30000);
    QStringList limits;
    for (int tick = 0; tick < 5; ++tick) {
        turns.beginTick({"a", "b"});
        limits << QStringLiteral("%1/%2").arg(turns.limitFor("a")).arg(turns.limitFor("b"));
        if (tick == 0)
            turns.asked("a", StateQueryTurns::RanOut);
        if (tick == 3)
            turns.asked("a", StateQueryTurns::Ended);
    }
    QCOMPARE(limits, (QStringList {"90000/90000", "0/90000", "0/90000", "90000/90000", "90000/90000"}));
}

QTEST_GUILESS_MAIN(tst_statequeryturns)
#include "tst_statequeryturns.moc"
