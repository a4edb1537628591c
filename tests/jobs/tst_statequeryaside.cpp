// Queries a poller sends without waiting: their answers reach the poller in
// its thread, never while it is busy; a stop ends a query that the service
// holds at once, and nothing is handed over after.

#include "jobs/StateQueryAside.h"
#include "jobs/TrialScript.h"
#include "support/DevService.h"
#include "support/HeldRequest.h"
#include "support/Patience.h"
#include "support/Rescue.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"

#include <QThread>
#include <QtTest>

#include <memory>

namespace {

StateQueryAside::Post answering(const QByteArray& body)
{
    return [body](const std::atomic<bool>*) {
        PostResult posted;
        posted.body = body;
        return posted;
    };
}

} // namespace

class tst_statequeryaside : public QObject
{
    Q_OBJECT

private slots:
    void answersWaitWhileThePollerIsBusy();
    void stopEndsAHeldQueryAtOnce();
};

void tst_statequeryaside::answersWaitWhileThePollerIsBusy()
{
    bool busy = true;
    StateQueryAside aside([&busy] { return busy; });
    QStringList taken;
    const auto take = [&taken, &aside](const PostResult& posted, qint64) {
        taken << QString::fromLatin1(posted.body);
        QCOMPARE(aside.thread(), QThread::currentThread());
    };
    aside.send(answering("a"), take);
    aside.send(answering("b"), take);
    QCOMPARE(aside.pending(), 2);
    // Both come while the poller is busy (a pass waits in a post of its thread).
    QTRY_COMPARE_WITH_TIMEOUT(aside.waiting(), 2, kPatienceMs);
    QCOMPARE(taken, QStringList());
    busy = false;
    aside.handOver();
    QCOMPARE(taken, QStringList()); // from the event loop, not inside the call
    // Side by side, either may have come first.
    QTRY_COMPARE_WITH_TIMEOUT(taken.size(), 2, kPatienceMs);
    taken.sort();
    QCOMPARE(taken, (QStringList {"a", "b"}));
    QCOMPARE(aside.pending(), 0);

    // Not busy: an answer is taken as it comes.
    aside.send(answering("c"), take);
    QTRY_COMPARE_WITH_TIMEOUT(taken, (QStringList {"a", "b", "c"}), kPatienceMs);
}

// The query waits far longer than the test would: a stop that waited for it
// would come back only once the rescue let the hold go.
void tst_statequeryaside::stopEndsAHeldQueryAtOnce()
{
    TempWorkDir work;
    DevService service;
    QVERIFY2(service.isRunning(), qPrintable(service.errorString()));
    QVERIFY(signInForTest(service, {{"plat", "a"}, {"main_chid", "80001"}}));
    HeldRequest held(service, QStringLiteral("sdktrial.php"), QStringLiteral("getState"));
    QVERIFY(held.isSet());

    auto aside = std::make_unique<StateQueryAside>([] { return false; });
    bool answered = false;
    const JobRequest request = TrialScript::getState(QStringLiteral("80001"), QString(32, QLatin1Char('a')));
    const QString url = service.url("sdktrial.php");
    aside->send([request, url](const std::atomic<bool>* stop) { return request.post(url, 10 * kPatienceMs, stop); },
                [&answered](const PostResult&, qint64) { answered = true; });
    QVERIFY(held.waitForArrival(1, kPatienceMs));

    {
        Rescue rescue(kPatienceMs / 4, [&held] { held.release(); });
        aside->stop();
        aside.reset();
        QVERIFY2(!rescue.fired(), "the stop waited for the held query");
    }
    QCoreApplication::processEvents();
    QVERIFY(!answered);
}

QTEST_MAIN(tst_statequeryaside)
#include "tst_statequeryaside.moc"
