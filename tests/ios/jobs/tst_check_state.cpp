// The iOS job-state poller on a thread of its own: which rows it asks about,
// what it reports for each kind of reply, the count of transport failures,
// and that a snapshot arriving while a pass waits is dropped.

#include "jobs/HeldStateQuery.h"

#include "foundation/ServerUrls.h"
#include "foundation/widgets/item_data.h"
#include "ios/jobs/IosJobUploadPage.h"
#include "ios/jobs/check_state.h"
#include "support/DevService.h"
#include "support/HeldRequest.h"
#include "support/Patience.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

const QString kIosChid = QStringLiteral("80002");

// Rows in the given states; row i has the MD5 "md5-<i>".
QVector<item_data> rows(const QList<int>& states)
{
    QVector<item_data> result;
    for (int i = 0; i < states.size(); ++i) {
        item_data row;
        row.chid = kIosChid;
        row.md5 = QStringLiteral("md5-%1").arg(i);
        row.state = states.at(i);
        result.append(row);
    }
    return result;
}

// Hands the poller's reports over to the test's thread, where the spy reads them.
class Relay : public QObject
{
    Q_OBJECT
signals:
    void reported(int index, int state, QString msg);
};

} // namespace

class tst_check_state : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void replies_data();
    void replies();
    void onlyPolledRowsAreAsked();
    void indexCountsEveryRow();
    void tenthTransportFailureIsReportedOnce();
    void snapshotDuringAPassIsDropped();
    void passCutShortByTheThreadsEndGivesUp();
    void heldQueryIsATransportFailure_data();
    void heldQueryIsATransportFailure();
    void heldRowIsAskedAside_data();
    void heldRowIsAskedAside();
    void slowRowIsAskedAside_data();
    void slowRowIsAskedAside();
    void heldQueryAsideRunOutSoonerThanATickWaitsForAPoll_data() { heldQueryIsATransportFailure_data(); }
    void heldQueryAsideRunOutSoonerThanATickWaitsForAPoll();
    void answerAsideGoesToItsRowWhereverItIsNow();
    void heldRowAnsweredSlowlyIsNoFailure_data();
    void heldRowAnsweredSlowlyIsNoFailure();

private:
    void send(const QVector<item_data>& snapshot);
    int stateRequests() const;
    // The poller's pass has ended and its reports have reached the test.
    bool passOver();

    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
    std::unique_ptr<QThread> m_thread;
    check_state* m_poller = nullptr;
    std::unique_ptr<Relay> m_relay;
    std::unique_ptr<QSignalSpy> m_reports;
};

void tst_check_state::initTestCase()
{
    registerItemDataMetaTypes();
    m_work = std::make_unique<TempWorkDir>();
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    QVERIFY(signInIosForTest(*m_service, {{"plat", "i"}, {"main_chid", kIosChid}}));
}

void tst_check_state::init()
{
    m_service->clearJournal();
    QVERIFY(m_service->clearFaults());
    m_thread = std::make_unique<QThread>();
    m_poller = new check_state(g_urlSdkTrialIos, 3, IosJobUploadPage::kUploadIntervalMs);
    m_poller->moveToThread(m_thread.get());
    m_relay = std::make_unique<Relay>();
    connect(m_poller, &check_state::signal_get_state, m_relay.get(), &Relay::reported, Qt::QueuedConnection);
    m_reports = std::make_unique<QSignalSpy>(m_relay.get(), &Relay::reported);
    m_thread->start();
}

void tst_check_state::cleanup()
{
    // The thread ends even when a check failed while a pass was under way.
    m_thread->quit();
    m_thread->wait();
    m_reports.reset();
    m_relay.reset();
    delete m_poller;
    m_poller = nullptr;
    m_thread.reset();
}

void tst_check_state::cleanupTestCase()
{
    m_service.reset();
    m_work.reset();
}

void tst_check_state::send(const QVector<item_data>& snapshot)
{
    QMetaObject::invokeMethod(m_poller, "get_state", Qt::QueuedConnection, Q_ARG(QVector<item_data>, snapshot));
}

bool tst_check_state::passOver()
{
    bool busy = true;
    QMetaObject::invokeMethod(m_poller, [this, &busy] { busy = m_poller->isBusy(); }, Qt::BlockingQueuedConnection);
    QCoreApplication::sendPostedEvents();
    return !busy;
}

int tst_check_state::stateRequests() const
{
    return m_service->journal(QStringLiteral("sdktrialios.php")).size();
}

void tst_check_state::replies_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<bool>("reported");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("msg");     // "*": any text but empty

    auto reply = [](const QJsonObject& body) { return QJsonObject {{"reply", body}}; };
    QTest::newRow("running") << reply({{"code", 0}, {"msg", "分包中"}, {"data", QJsonObject {{"state", "1"}}}}) << false
                             << 0 << "";
    QTest::newRow("finished, state a number")
        << reply({{"code", 0}, {"msg", "分包完成"}, {"data", QJsonObject {{"state", 3}}}}) << true << 3 << "分包完成";
    QTest::newRow("failed without msg") << reply({{"code", 0}, {"data", QJsonObject {{"state", "2"}}}}) << true << 2
                                        << "";
    QTest::newRow("code as text 0") << reply({{"code", "0"}, {"msg", "ok"}, {"data", QJsonObject {{"state", "3"}}}})
                                    << true << 3 << "ok";
    QTest::newRow("no state") << reply({{"code", 0}, {"msg", "ok"}, {"data", QJsonObject()}}) << true << 0 << "ok";
    QTest::newRow("refused, numeric code") << reply({{"code", 5}, {"msg", "没有该任务"}, {"data", ""}}) << true << -1
                                           << "没有该任务";
    QTest::newRow("refused, code as text")
        << reply({{"code", "5"}, {"msg", "没有该任务"}, {"data", QJsonObject {{"state", "3"}}}}) << true << -1
        << "没有该任务";
    QTest::newRow("no code") << reply({{"msg", "ok"}, {"data", QJsonObject {{"state", "3"}}}}) << true << -1 << "*";
    QTest::newRow("not JSON") << QJsonObject {{"malformed", "<html>busy</html>"}} << true << -1 << "*";
}

void tst_check_state::replies()
{
    QFETCH(QJsonObject, fault);
    QFETCH(bool, reported);
    QFETCH(int, state);
    QFETCH(QString, msg);
    QVERIFY(m_service->setFault(QStringLiteral("sdktrialios.php:getState"), fault));
    send(rows({3}));
    QTRY_COMPARE(stateRequests(), 1);
    const QJsonObject map = m_service->journal(QStringLiteral("sdktrialios.php")).first().value("map").toObject();
    QCOMPARE(map, (QJsonObject {{"action", "getState"}, {"chid", kIosChid}, {"md5", "md5-0"}}));
    if (!reported) {
        QTRY_VERIFY(passOver());
        QCOMPARE(m_reports->count(), 0);
        return;
    }
    QTRY_COMPARE(m_reports->count(), 1);
    const QList<QVariant> report = m_reports->first();
    QCOMPARE(report.at(0).toInt(), 0);
    QCOMPARE(report.at(1).toInt(), state);
    if (msg == QLatin1String("*"))
        QVERIFY(!report.at(2).toString().isEmpty());
    else
        QCOMPARE(report.at(2).toString(), msg);
}

void tst_check_state::onlyPolledRowsAreAsked()
{
    QVERIFY(m_service->setFault("sdktrialios.php:getState",
                                {{"reply", QJsonObject {{"code", 0}, {"msg", "ok"}, {"data", QJsonObject {{"state", 3}}}}}}));
    send(rows({0, 1, 2, 10, 4, 5}));
    send(rows({3}));
    // The second snapshot's request shows that the first one has been dealt with.
    QTRY_COMPARE(stateRequests(), 1);
    QTRY_COMPARE(m_reports->count(), 1);
    QCOMPARE(m_service->journal("sdktrialios.php").first().value("map").toObject().value("md5").toString(),
             QStringLiteral("md5-0"));
}

void tst_check_state::indexCountsEveryRow()
{
    QVERIFY(m_service->setFault("sdktrialios.php:getState",
                                {{"reply", QJsonObject {{"code", 0}, {"msg", "ok"}, {"data", QJsonObject {{"state", 3}}}}}}));
    send(rows({10, 2, 0, 1, 3, 10}));
    QTRY_COMPARE(m_reports->count(), 1);
    QCOMPARE(m_reports->first().at(0).toInt(), 4);
    QCOMPARE(m_service->journal("sdktrialios.php").first().value("map").toObject().value("md5").toString(),
             QStringLiteral("md5-4"));
}

void tst_check_state::tenthTransportFailureIsReportedOnce()
{
    QVERIFY(m_service->setFault("sdktrialios.php:getState", {{"drop", true}}));
    send(rows({3, 3, 3, 3, 3, 3, 3, 3, 3}));
    QTRY_COMPARE(stateRequests(), 9);
    QTRY_VERIFY(passOver());
    QCOMPARE(m_reports->count(), 0);
    // The tenth failure falls on the second row of the next pass; the third starts a new count.
    send(rows({0, 3, 3}));
    QTRY_COMPARE(stateRequests(), 11);
    QTRY_COMPARE(m_reports->count(), 1);
    QCOMPARE(m_reports->first().at(0).toInt(), 1);
    QCOMPARE(m_reports->first().at(1).toInt(), int(check_state::kQueriesFailedState));
    QVERIFY(!m_reports->first().at(2).toString().isEmpty());
    // The third row's failure is counted once its pass has taken the reply.
    QTRY_VERIFY(passOver());
    int failures = -1;
    QMetaObject::invokeMethod(m_poller, [&] { failures = m_poller->failures(); }, Qt::BlockingQueuedConnection);
    QCOMPARE(failures, 1);
}

void tst_check_state::snapshotDuringAPassIsDropped()
{
    HeldRequest first(*m_service, QStringLiteral("sdktrialios.php"), QStringLiteral("getState"), 1,
                      {{"reply", QJsonObject {{"code", 0}, {"msg", "ok"}, {"data", QJsonObject {{"state", 3}}}}}});
    QVERIFY(first.isSet());
    send(rows({3}));
    QTRY_COMPARE(stateRequests(), 1);
    // Delivered while the first pass waits for its reply: dropped. The reply
    // goes once the poller has taken it.
    send(rows({10, 3}));
    QMetaObject::invokeMethod(m_poller, [] {}, Qt::BlockingQueuedConnection);
    first.release();
    QTRY_COMPARE(m_reports->count(), 1);
    QTRY_VERIFY(passOver());
    QCOMPARE(stateRequests(), 1);
    QCOMPARE(m_reports->first().at(0).toInt(), 0);

    QVERIFY(m_service->setFault("sdktrialios.php:getState",
                                {{"reply", QJsonObject {{"code", 0}, {"msg", "ok"}, {"data", QJsonObject {{"state", 3}}}}}}));
    send(rows({10, 3}));
    QTRY_COMPARE(m_reports->count(), 2);
    QCOMPARE(m_reports->at(1).at(0).toInt(), 1);

    // Once that pass is over, the next snapshot asks about its first row: the
    // dropped one (which would report its second) kept for later would run
    // before it, or take its place.
    QTRY_VERIFY(passOver());
    QCOMPARE(stateRequests(), 2);
    send(rows({3, 10}));
    QTRY_COMPARE(m_reports->count(), 3);
    QTRY_VERIFY(passOver());
    QCOMPARE(stateRequests(), 3);
    QCOMPARE(m_reports->count(), 3);
    QCOMPARE(m_reports->at(2).at(0).toInt(), 0);
}

void tst_check_state::passCutShortByTheThreadsEndGivesUp()
{
    // The page that goes stops its poller and quits its thread while the
    // first of ten rows waits for its reply: the quit ends that post, and the
    // pass asks about no further row (each such post would fail at once and
    // count: the tenth failure brings its report).
    HeldRequest held(*m_service, QStringLiteral("sdktrialios.php"), QStringLiteral("getState"));
    QVERIFY(held.isSet());
    send(rows(QList<int>() << 3 << 3 << 3 << 3 << 3 << 3 << 3 << 3 << 3 << 3));
    QTRY_COMPARE(held.arrived(), 1);
    m_poller->stop();
    m_thread->quit();
    QVERIFY(m_thread->wait(kPatienceMs));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(m_reports->count(), 0);
    QCOMPARE(m_poller->failures(), 0);
}

void tst_check_state::heldQueryIsATransportFailure_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("polledState");
    QTest::newRow("分包") << QStringLiteral("sdktrialios.php") << 3;
    QTest::newRow("压缩") << QStringLiteral("sdkcomios.php") << 6;
}

// A query that the service takes and never answers fails after a few of the
// page's ticks (shortened here), as one the network lost: it is counted (the
// tenth failure is reported with its words) and the next row is asked.
// (tests/jobs/tst_statequerywait has the same case on the other pollers.)
void tst_check_state::heldQueryIsATransportFailure()
{
    QFETCH(QString, script);
    QFETCH(int, polledState);
    check_state poller(m_service->url(script), polledState, IosJobUploadPage::kUploadIntervalMs);
    QList<QPair<int, QString>> reports;
    connect(&poller, &check_state::signal_get_state, this, [&reports](int index, int state, const QString& msg) {
        reports.append({index, QString::number(state) + ": " + msg});
    });
    const QVector<item_data> snapshot = rows({polledState, polledState});

    // Nine failures before: service errors, the first row asked alone.
    QVERIFY(m_service->setFault(script + ":getState", {{"status", 503}, {"times", 9}}));
    for (int i = 0; i < 9; ++i)
        poller.get_state(snapshot.mid(0, 1));
    QCOMPARE(reports.size(), 0);
    m_service->clearJournal();

    {
        HeldStateQuery held(*m_service, script);
        QVERIFY(held.isSet());
        poller.get_state(snapshot);
        QVERIFY2(!held.waited(), "the poller waited for the held state query until the test let it go");
    }
    // The second row was asked while the first one's query was still held.
    QCOMPARE(HeldStateQuery::askedPackages(*m_service, script), (QStringList {"md5-0", "md5-1"}));
    QVERIFY(!reports.isEmpty());
    QCOMPARE(reports.first().first, 0);
    QCOMPARE(reports.first().second,
             QStringLiteral("21: 请求功能:\tGetState\n\n错误信息:\t服务器没有在 0.5 秒内答复，请求已中止。\n\n错误代码:\t4"));
}

void tst_check_state::heldRowIsAskedAside_data()
{
    heldQueryIsATransportFailure_data();
}

// A row whose every query the service holds: once its query ran out, it is
// asked aside, one query at a time, and the other row at every poll without
// waiting for it. The queries aside wait far longer than the test would, so a
// poll that waited for one would come back only once the hold was let go.
void tst_check_state::heldRowIsAskedAside()
{
    QFETCH(QString, script);
    QFETCH(int, polledState);
    check_state poller(m_service->url(script), polledState, IosJobUploadPage::kUploadIntervalMs);
    const QVector<item_data> snapshot = rows({polledState, polledState});
    QVERIFY(m_service->setFault(script + ":getState",
                                {{"md5", "md5-1"},
                                 {"reply", QJsonObject {{"code", 0}, {"msg", "ok"}, {"data", QJsonObject {{"state", "1"}}}}}}));

    HeldStateQuery held(*m_service, script, QStringLiteral("md5-0"));
    QVERIFY(held.isSet());
    poller.get_state(snapshot);
    StateQueryWait::setLimitForTesting(4 * HeldStateQuery::kRescueMs);
    for (int poll = 2; poll <= 5; ++poll) {
        poller.get_state(snapshot);
        QVERIFY2(!held.waited(), qPrintable(QStringLiteral("poll %1 waited for the held state query until the test "
                                                           "let it go").arg(poll)));
    }
    // The query aside goes out from a thread of its own: it is counted once there.
    QTRY_COMPARE_WITH_TIMEOUT(HeldStateQuery::askedPackages(*m_service, script).count(QStringLiteral("md5-0")), 2,
                              kPatienceMs);
    QCOMPARE(HeldStateQuery::askedPackages(*m_service, script).count(QStringLiteral("md5-1")), 5);
    QCOMPARE(poller.queriesAside(), 1);
    QCOMPARE(poller.failures(), 1);
}

void tst_check_state::slowRowIsAskedAside_data()
{
    heldQueryIsATransportFailure_data();
}

// A row whose state the service answers only after two ticks (of 1 s here),
// within the limit of three: no failure, but it is asked aside from then on,
// and the other row at every poll without waiting for it. Its query aside is
// then held far longer than the test would, also when the poller goes; and
// one that runs out after a tick or more is sent again at once.
void tst_check_state::slowRowIsAskedAside()
{
    QFETCH(QString, script);
    QFETCH(int, polledState);
    const int tickMs = 1000;
    StateQueryWait::setLimitForTesting(0);
    auto poller = std::make_unique<check_state>(m_service->url(script), polledState, tickMs);
    const QVector<item_data> snapshot = rows({polledState, polledState});
    const QJsonObject running {{"code", 0}, {"msg", "ok"}, {"data", QJsonObject {{"state", "1"}}}};
    QVERIFY(m_service->setFault(script + ":*", {{"md5", "md5-1"}, {"reply", running}}));
    {
        // Let go after two ticks: the stand-in keeps no worker for it.
        HeldRequest slow(*m_service, script, QStringLiteral("getState"), 1, {{"md5", "md5-0"}, {"reply", running}});
        QVERIFY(slow.isSet());
        QTimer letGo;
        letGo.setSingleShot(true);
        connect(&letGo, &QTimer::timeout, &slow, [&slow] { slow.release(); });
        letGo.start(2 * tickMs);
        poller->get_state(snapshot.mid(0, 1));
    }
    QCOMPARE(poller->failures(), 0);

    {
        HeldStateQuery held(*m_service, script, QStringLiteral("md5-0"));
        QVERIFY(held.isSet());
        StateQueryWait::setLimitForTesting(4 * HeldStateQuery::kRescueMs);
        for (int poll = 2; poll <= 5; ++poll) {
            poller->get_state(snapshot);
            QVERIFY2(!held.waited(), qPrintable(QStringLiteral("poll %1 waited for the slow row's query until the "
                                                               "test let it go").arg(poll)));
        }
        QTRY_COMPARE_WITH_TIMEOUT(HeldStateQuery::askedPackages(*m_service, script).count(QStringLiteral("md5-0")), 2,
                                  kPatienceMs);
        QCOMPARE(HeldStateQuery::askedPackages(*m_service, script).count(QStringLiteral("md5-1")), 4);
        QCOMPARE(poller->queriesAside(), 1);
        poller.reset();
        QVERIFY2(!held.waited(), "the poller's end waited for its query aside until the test let it go");
    }

    // Held for good, with the held queries' limit of 500 ms and a tick of
    // 200 ms: the poll runs out, the next sends it aside, and it goes again
    // by itself.
    m_service->clearJournal();
    HeldStateQuery held(*m_service, script, QStringLiteral("md5-0"));
    QVERIFY(held.isSet());
    check_state again(m_service->url(script), polledState, 200);
    again.get_state(snapshot.mid(0, 1));
    again.get_state(snapshot.mid(0, 1));
    QTRY_VERIFY_WITH_TIMEOUT(HeldStateQuery::askedPackages(*m_service, script).count(QStringLiteral("md5-0")) >= 4,
                             HeldStateQuery::kRescueMs);
    QVERIFY2(!held.waited(), "the queries aside waited for the held state query until the test let it go");
}

// The rows may move while a query is out aside: its answer is reported for
// its row's place in the last snapshot, not the place it had when it was sent.
void tst_check_state::answerAsideGoesToItsRowWhereverItIsNow()
{
    const auto restore = qScopeGuard([] { StateQueryWait::setLimitForTesting(0); });
    const QString script = QStringLiteral("sdktrialios.php");
    check_state poller(m_service->url(script), 3, IosJobUploadPage::kUploadIntervalMs);
    QStringList reports;
    connect(&poller, &check_state::signal_get_state, this, [&reports](int index, int state, const QString& msg) {
        reports << QStringLiteral("%1 %2: %3").arg(index).arg(state).arg(msg);
    });
    const QVector<item_data> snapshot = rows({3, 3});
    const QJsonObject done {{"code", 0}, {"msg", "完成"}, {"data", QJsonObject {{"state", "3"}}}};
    const QJsonObject running {{"code", 0}, {"msg", "ok"}, {"data", QJsonObject {{"state", "1"}}}};
    QVERIFY(m_service->setFault(script + ":*", {{"md5", "md5-1"}, {"reply", running}}));
    HeldRequest held(*m_service, script, QStringLiteral("getState"), 0, {{"md5", "md5-0"}, {"reply", done}});
    QVERIFY(held.isSet());

    StateQueryWait::setLimitForTesting(HeldStateQuery::kWaitMs);
    poller.get_state(snapshot); // runs out in the poll
    StateQueryWait::setLimitForTesting(10 * kPatienceMs);
    poller.get_state(snapshot); // aside
    QTRY_COMPARE_WITH_TIMEOUT(HeldStateQuery::askedPackages(*m_service, script).count(QStringLiteral("md5-0")), 2,
                              kPatienceMs);
    poller.get_state({snapshot.at(1), snapshot.at(0)});
    QVERIFY(reports.isEmpty());
    held.release();
    QTRY_COMPARE_WITH_TIMEOUT(reports, QStringList {QStringLiteral("1 3: 完成")}, kPatienceMs);
}

// A query aside that runs out sooner than a tick (a short silence of the
// network settings) is not sent again at once: never back to back.
void tst_check_state::heldQueryAsideRunOutSoonerThanATickWaitsForAPoll()
{
    QFETCH(QString, script);
    QFETCH(int, polledState);
    HeldStateQuery held(*m_service, script, QStringLiteral("md5-0"));
    QVERIFY(held.isSet());
    check_state poller(m_service->url(script), polledState, 1000);
    const QVector<item_data> snapshot = rows({polledState});
    poller.get_state(snapshot); // runs out in the poll
    poller.get_state(snapshot); // aside
    QTRY_COMPARE_WITH_TIMEOUT(poller.queriesAside(), 0, HeldStateQuery::kRescueMs);
    QCOMPARE(HeldStateQuery::askedPackages(*m_service, script).count(QStringLiteral("md5-0")), 2);
    QVERIFY2(!held.waited(), "the queries aside waited for the held state query until the test let it go");
}

void tst_check_state::heldRowAnsweredSlowlyIsNoFailure_data()
{
    heldQueryIsATransportFailure_data();
}

// A query held once, past the limit of three ticks, that the service then
// answers in a tick and a half: the row is asked aside with that limit and
// answered, then in its place again, so it is no failure, also when the held
// one was the ninth: nothing reaches the report of ten. The ticks are 300 ms here.
// (tests/jobs/tst_statequerywait has the same case on the other pollers.)
void tst_check_state::heldRowAnsweredSlowlyIsNoFailure()
{
    QFETCH(QString, script);
    QFETCH(int, polledState);
    const int tickMs = 300;
    StateQueryWait::setLimitForTesting(0);
    check_state poller(m_service->url(script), polledState, tickMs);
    QStringList reports;
    connect(&poller, &check_state::signal_get_state, this, [&reports](int index, int state, const QString& msg) {
        reports << QStringLiteral("%1 %2: %3").arg(index).arg(state).arg(msg);
    });
    const QVector<item_data> snapshot = rows({polledState});
    const QString query = script + QStringLiteral(":getState");

    // Whether a query goes aside depends on how long the last one took: each
    // poll waits until what it sent aside has been taken.
    const auto pollAndSettle = [&poller, &snapshot] {
        poller.get_state(snapshot);
        return QTest::qWaitFor([&poller] { return poller.queriesAside() == 0; }, kPatienceMs);
    };
    QVERIFY(m_service->setFault(query, {{"status", 503}, {"times", 8}}));
    for (int i = 0; i < 8; ++i)
        QVERIFY(pollAndSettle());
    // The ninth: held past the limit (900 ms). After it the job runs, and
    // each answer takes a tick and a half.
    QVERIFY(m_service->setFault(script + QStringLiteral(":*"),
                                {{"delay_ms", tickMs * 3 / 2},
                                 {"reply", QJsonObject {{"code", 0}, {"msg", "ok"},
                                                        {"data", QJsonObject {{"state", "1"}}}}}}));
    // Once the held one has gone out, the queries after it may wait far
    // longer than that: a busy machine never makes a slow answer run out here.
    const auto restore = qScopeGuard([] { StateQueryWait::setLimitForTesting(0); });
    HeldRequest held(*m_service, script, QStringLiteral("getState"), 1);
    QVERIFY(held.isSet());
    held.whenArrived([] { StateQueryWait::setLimitForTesting(10 * kPatienceMs); }, false);
    for (int poll = 0; poll < 6; ++poll)
        QVERIFY(pollAndSettle());
    QCOMPARE(reports, QStringList());
    QCOMPARE(poller.failures(), 9);
    // Asked at every poll (once more when the held query was aside and ran
    // out after a tick: it is sent again at once).
    QVERIFY(HeldStateQuery::askedPackages(*m_service, script).size() >= 14);
}

QTEST_MAIN(tst_check_state)
#include "tst_check_state.moc"
