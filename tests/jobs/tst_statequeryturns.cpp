// The turns of a poller's state queries: a row whose query the service held
// sits out the next passes and is then asked after the other rows, with no
// more than is left of the tick; the other rows are asked at every pass with
// the page's limit. Driven by a clock of the test's own, no network.

#include "jobs/StateQueryTurns.h"
#include "jobs/StateQueryWait.h"

#include <QtTest>

namespace {

// One query as the test's service answers it: "a", "b"... a row answered at
// once, "a!" a row whose query ran out its limit, "a=700" one answered after
// 700 ms.
struct Script {
    QSet<QString> held;
    QHash<QString, int> takesMs;
};

// The rows a pass asked, each with its limit: "b:30000 c:30000 a:8000".
class Driver
{
public:
    explicit Driver(int tickMs)
        : m_turns(tickMs)
    {
        StateQueryTurns::setClockForTesting([this] { return m_now; });
    }
    ~Driver() { StateQueryTurns::setClockForTesting(nullptr); }

    QString pass(const QStringList& keys, const Script& script, qint64 tickStart)
    {
        m_now = tickStart;
        QStringList asked;
        m_turns.pass(keys, [&](int index, int limitMs) {
            const QString& key = keys.at(index);
            asked << key + QLatin1Char(':') + QString::number(limitMs);
            if (script.held.contains(key)) {
                m_now += limitMs;
                return StateQueryTurns::RanOut;
            }
            m_now += script.takesMs.value(key);
            return StateQueryTurns::Ended;
        });
        return asked.join(QLatin1Char(' '));
    }

    StateQueryTurns& turns() { return m_turns; }

private:
    StateQueryTurns m_turns;
    qint64 m_now = 0;
};

} // namespace

class tst_statequeryturns : public QObject
{
    Q_OBJECT

private slots:
    void init() { StateQueryWait::setLimitForTesting(0); }

    void heldRowSitsOutAndGoesLast_data();
    void heldRowSitsOutAndGoesLast();
    void rowThatLeftThePollStartsAfresh();
    void stopEndsThePass();
    void oneRowPerTick();
};

void tst_statequeryturns::heldRowSitsOutAndGoesLast_data()
{
    QTest::addColumn<QStringList>("held");     // per pass: the rows whose query runs out ("" none)
    QTest::addColumn<QString>("takesMs");      // "b=7000": how long b's answer takes at every pass
    QTest::addColumn<QStringList>("expected"); // per pass: the rows asked with their limits

    // The page's tick is 10 s: a query waits three ticks, a held row's
    // retry no more than is left of the tick less two seconds.
    QTest::newRow("held for good: asked once in three passes, last, within the tick")
        << QStringList {"a", "a", "a", "a", "a", "a", "a"} << QString()
        << QStringList {"a:30000 b:30000 c:30000", "b:30000 c:30000", "b:30000 c:30000",
                        "b:30000 c:30000 a:8000", "b:30000 c:30000", "b:30000 c:30000", "b:30000 c:30000 a:8000"};
    QTest::newRow("answered again: back in its place with the page's limit")
        << QStringList {"b", "", "", "", ""} << QString()
        << QStringList {"a:30000 b:30000 c:30000", "a:30000 c:30000", "a:30000 c:30000", "a:30000 c:30000 b:8000",
                        "a:30000 b:30000 c:30000"};
    QTest::newRow("the others took most of the tick: only what is left")
        << QStringList {"a", "", "", ""} << QStringLiteral("b=3000")
        << QStringList {"a:30000 b:30000 c:30000", "b:30000 c:30000", "b:30000 c:30000", "b:30000 c:30000 a:5000"};
    QTest::newRow("no time left in the tick: the held row waits for the next pass")
        << QStringList {"a", "", "", "", ""} << QStringLiteral("b=8000")
        << QStringList {"a:30000 b:30000 c:30000", "b:30000 c:30000", "b:30000 c:30000", "b:30000 c:30000",
                        "b:30000 c:30000"};
    QTest::newRow("two held rows share what is left of the tick")
        << QStringList {"ab", "ab", "ab", "ab"} << QStringLiteral("c=1000")
        << QStringList {"a:30000 b:30000 c:30000", "c:30000", "c:30000", "c:30000 a:7000"};
}

void tst_statequeryturns::heldRowSitsOutAndGoesLast()
{
    QFETCH(QStringList, held);
    QFETCH(QString, takesMs);
    QFETCH(QStringList, expected);

    Driver driver(10000);
    Script script;
    if (!takesMs.isEmpty())
        script.takesMs.insert(takesMs.section(QLatin1Char('='), 0, 0), takesMs.section(QLatin1Char('='), 1).toInt());
    QStringList passes;
    qint64 tickStart = 0;
    for (const QString& heldNow : qAsConst(held)) {
        script.held.clear();
        for (const QChar key : heldNow)
            script.held.insert(key);
        passes << driver.pass({"a", "b", "c"}, script, tickStart);
        // The next pass starts at the tick after this pass ended.
        tickStart += 10000;
    }
    QCOMPARE(passes, expected);
}

void tst_statequeryturns::rowThatLeftThePollStartsAfresh()
{
    Driver driver(10000);
    QCOMPARE(driver.pass({"a", "b"}, {{"a"}, {}}, 0), QStringLiteral("a:30000 b:30000"));
    QVERIFY(driver.turns().isHeld("a"));
    // Not to be asked at this pass (its result is on its way, it ended):
    // forgotten, and asked in its place when it is back.
    QCOMPARE(driver.pass({"", "b"}, {}, 10000), QStringLiteral("b:30000"));
    QVERIFY(!driver.turns().isHeld("a"));
    QCOMPARE(driver.pass({"a", "b"}, {}, 20000), QStringLiteral("a:30000 b:30000"));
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
    qint64 now = 0;
    StateQueryTurns::setClockForTesting([&now] { return now; });
    StateQueryTurns turns(30000);
    QStringList limits;
    for (int tick = 0; tick < 5; ++tick) {
        now = tick * 30000;
        turns.beginTick({"a", "b"});
        limits << QStringLiteral("%1/%2").arg(turns.limitFor("a")).arg(turns.limitFor("b"));
        if (tick == 0)
            turns.asked("a", StateQueryTurns::RanOut);
        if (tick == 3) {
            now += 1000;
            limits << QString::number(turns.limitFor("a"));
            turns.asked("a", StateQueryTurns::Ended);
        }
    }
    StateQueryTurns::setClockForTesting(nullptr);
    QCOMPARE(limits, (QStringList {"90000/90000", "0/90000", "0/90000", "24000/90000", "23000", "90000/90000"}));
}

QTEST_GUILESS_MAIN(tst_statequeryturns)
#include "tst_statequeryturns.moc"
