// A state query that the service takes and never answers, on every poller of
// the job pages that asks the service about its jobs: the query fails after a
// few of its page's ticks (shortened here) as any failed query does, worded
// so; the page's other rows are asked meanwhile, and from then on the held
// row is asked aside, never again in the way of the others; its queries
// aside count toward the poller's give-up where the poller gives rows up,
// also among the queries after a result that did not match; a query held
// once and then answered slowly, within the limit, is no failure. (The iOS
// pages' poller has the same cases in tests/ios/jobs/tst_check_state.)

#include "HeldStateQuery.h"

#include "foundation/widgets/JobState.h"
#include "foundation/widgets/item_data.h"
#include "foundation/widgets/my_model.h"
#include "jobs/StateQueryWait.h"
#include "jobs/TrialScript.h"
#include "jobs/compression/compress.h"
#include "jobs/get_state.h"
#include "jobs/hardening/FastenModel.h"
#include "jobs/hardening/FastenWin.h"
#include "jobs/linkage/LinkageSteps.h"
#include "jobs/linkage/batchupload.h"
#include "jobs/linkage/child_thread.h"
#include "jobs/linkage/link_mymodel.h"
#include "jobs/smallpackage/Link_GetState.h"
#include "jobs/smallpackage/andriod_pack_win.h"
#include "jobs/smallpackage/pack_history.h"
#include "support/ConsoleLook.h"
#include "support/HeldRequest.h"
#include "support/JobFixtures.h"
#include "support/LogCapture.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/UploadedFiles.h"

#include <QScopeGuard>
#include <QStandardItemModel>
#include <QtTest>

#include <memory>

namespace {

enum class Kind { Trial, Compression, TrialRecords, Linkage, Hardening };

const QString kFirst = QString(32, QLatin1Char('a'));
const QString kSecond = QString(32, QLatin1Char('b'));

// One poller as its page drives it: each package (by MD5, in that order) is
// asked about once, and what the poller made of the first one is read back.
class Poller
{
public:
    virtual ~Poller() = default;
    virtual void askOnce(const QStringList& md5s) = 0;
    // What the poller reported of the first package: "<state or code>: <text>",
    // empty when it reported nothing.
    virtual QString toldOfFirst() const = 0;
    // State queries sent aside whose answers the poller has not taken yet.
    virtual int queriesAside() const = 0;

protected:
    static QString told(int code, const QString& text) { return QString::number(code) + QStringLiteral(": ") + text; }
};

// 制作功能 and 压缩: their reports of the first row.
class JobPagePoller : public Poller
{
public:
    JobPagePoller(const QMap<QString, int>& stateMap, const QString& url, const QString& recordsPage, int tickMs,
                  const QString& folder)
        : m_poller(stateMap, url, recordsPage, tickMs)
        , m_making(stateMap.value(QStringLiteral("making")))
        , m_folder(folder)
    {
        QObject::connect(&m_poller, &get_state::signal_get_state, [this](int index, int state, const QString& msg) {
            if (index == 0)
                m_told = told(state, msg);
        });
    }
    void askOnce(const QStringList& md5s) override
    {
        QVector<item_data> rows;
        for (const QString& md5 : md5s) {
            item_data row;
            row.filePath = path(md5);
            row.md5 = md5;
            row.state = m_making;
            rows << row;
        }
        m_poller.slot_get_state(rows);
    }
    QString toldOfFirst() const override { return m_told; }
    int queriesAside() const override { return m_poller.queriesAside(); }
    QString path(const QString& md5) const { return m_folder + QLatin1Char('/') + md5 + QStringLiteral(".apk"); }

private:
    get_state m_poller;
    int m_making;
    QString m_folder;
    QString m_told;
};

// 制作记录: what it hands its page for the first chain's query.
class RecordsPagePoller : public Poller
{
public:
    RecordsPagePoller(const QString& url, int tickMs)
        : m_poller(url, tickMs)
    {
        QObject::connect(&m_poller, &Link_GetState::signal_get_state,
                         [this](const QByteArray&, const QString& error, int code, const QString& md5, const QString&) {
                             if (md5 == kFirst)
                                 m_told = code == 0 ? QString() : told(code, error);
                         });
    }
    void askOnce(const QStringList& md5s) override
    {
        QMap<QString, Core::QUEUE> chains;
        for (const QString& md5 : md5s)
            chains.insert(md5, Core::QUEUE {md5, 9, QStringLiteral("1")});
        m_poller.slot_get_state(chains);
    }
    QString toldOfFirst() const override { return m_told; }
    int queriesAside() const override { return m_poller.queriesAside(); }

private:
    Link_GetState m_poller;
    QString m_told;
};

// 联动: its reports of the first row (by row id 1).
class LinkagePoller : public Poller
{
public:
    LinkagePoller(const QString& folder, int tickMs)
        : m_poller(tickMs)
        , m_folder(folder)
    {
        QObject::connect(&m_poller, &child_thread::signal_send_data, [this](int id, int flag, const QString& text) {
            if (id == 1)
                m_told = told(flag, text);
        });
        // Its page turns the row into 联动失败 with the note.
        QObject::connect(&m_poller, &child_thread::signal_given_up, [this](int id, const QString& note) {
            if (id == 1)
                m_told = told(LinkageSteps::ChainFailed, note);
        });
    }
    void askOnce(const QStringList& md5s) override
    {
        QVector<lingk_item_data> rows;
        for (const QString& md5 : md5s) {
            lingk_item_data row;
            row.rowId = rows.size() + 1;
            row.state = LinkageSteps::Uploaded;
            row.action = QStringLiteral("saveTrial");
            row.chid = QStringLiteral("80001");
            row.md5 = md5;
            row.filePath = m_folder + QLatin1Char('/') + md5 + QStringLiteral(".apk");
            rows << row;
        }
        m_poller.slot_getstate(rows);
    }
    QString toldOfFirst() const override { return m_told; }
    int queriesAside() const override { return m_poller.queriesAside(); }

private:
    child_thread m_poller;
    QString m_folder;
    QString m_told;
};

// 加固: one row asked at each tick of its timer; what the first row shows.
class HardeningPoller : public Poller
{
public:
    explicit HardeningPoller(const QString& folder)
        : m_folder(folder)
    {
        m_page.initWinData(80001);
    }
    void askOnce(const QStringList& md5s) override
    {
        for (const QString& md5 : md5s) {
            if (m_page.fastenModel()->rowOfMd5(md5) < 0) {
                FastenItem item;
                item.filePath = m_folder + QLatin1Char('/') + md5 + QStringLiteral(".apk");
                item.fileName = md5 + QStringLiteral(".apk");
                item.md5 = md5;
                item.state = FastenItem::Hardening;
                m_page.fastenModel()->appendItem(item);
            }
        }
        for (int tick = 0; tick < md5s.size(); ++tick)
            m_page.on_fastentimer_expires();
    }
    QString toldOfFirst() const override
    {
        const FastenItem first = m_page.fastenModel()->item(0);
        return first.state == FastenItem::Hardening && first.note.isEmpty() ? QString() : told(first.state, first.note);
    }
    int queriesAside() const override { return m_page.stateQueriesAside(); }

private:
    FastenWin m_page;
    QString m_folder;
};

// Polls once, and waits until what the poll sent aside has been answered and
// taken: whether a query goes aside depends on how long the last one took.
bool pollAndSettle(Poller& poller, const QStringList& md5s)
{
    poller.askOnce(md5s);
    return QTest::qWaitFor([&poller] { return poller.queriesAside() == 0; }, kPatienceMs);
}

QString scriptOf(Kind kind)
{
    switch (kind) {
    case Kind::Compression:
        return QStringLiteral("sdkcomanunity.php");
    case Kind::Hardening:
        return QStringLiteral("sdkfasten.php");
    default:
        return QStringLiteral("sdktrial.php");
    }
}

} // namespace

Q_DECLARE_METATYPE(Kind)

class tst_statequerywait : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void heldQueryFailsAndTheOtherRowsAreAsked_data();
    void heldQueryFailsAndTheOtherRowsAreAsked();
    void heldRowIsAskedAside_data();
    void heldRowIsAskedAside();
    void heldRowIsGivenUpByItsQueriesAside_data();
    void heldRowIsGivenUpByItsQueriesAside();
    void slowRowIsAskedAside_data();
    void slowRowIsAskedAside();
    void heldQueryAsideIsSentAgainAtOnce_data();
    void heldQueryAsideIsSentAgainAtOnce();
    void answerAsideGoesToItsRowWhereverItIsNow();
    void answerAsideWaitsForThePassToEnd();
    void heldQueryAfterAMismatchIsOneOfItsQueries();
    void heldRowAnsweredSlowlyIsNoFailure_data();
    void heldRowAnsweredSlowlyIsNoFailure();
    void limitIsAFewTicksOfThePage();
    void limitOfEachPagesPoller_data();
    void limitOfEachPagesPoller();

private:
    // `tickMs`: the poller's tick; 0 its page's own.
    std::unique_ptr<Poller> poller(Kind kind, int tickMs = 0) const;

    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
};

void tst_statequerywait::initTestCase()
{
    applyConsoleLook();
    m_work = std::make_unique<TempWorkDir>();
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
}

void tst_statequerywait::init()
{
    QVERIFY(signInForTest(*m_service, {{"plat", "a"}, {"main_chid", "80001"}}));
    m_service->clearJournal();
}

void tst_statequerywait::cleanup()
{
    QVERIFY(m_service->clearFaults());
}

void tst_statequerywait::cleanupTestCase()
{
    m_service.reset();
    m_work.reset();
}

std::unique_ptr<Poller> tst_statequerywait::poller(Kind kind, int tickMs) const
{
    const auto tick = [tickMs](int pagesOwn) { return tickMs > 0 ? tickMs : pagesOwn; };
    switch (kind) {
    case Kind::Trial:
        return std::make_unique<JobPagePoller>(andriod_pack_win::stateMap(), m_service->url("sdktrial.php"),
                                               QStringLiteral("制作记录"), tick(andriod_pack_win::kPollIntervalMs),
                                               m_work->path());
    case Kind::Compression:
        return std::make_unique<JobPagePoller>(compress::stateMap(), m_service->url("sdkcomanunity.php"),
                                               QStringLiteral("压缩记录"), tick(compress::kPollIntervalMs),
                                               m_work->path());
    case Kind::TrialRecords:
        return std::make_unique<RecordsPagePoller>(m_service->url("sdktrial.php"), tick(pack_history::kPollIntervalMs));
    case Kind::Linkage:
        return std::make_unique<LinkagePoller>(m_work->path(), tick(batchupload::kPollIntervalMs));
    case Kind::Hardening:
        return std::make_unique<HardeningPoller>(m_work->path());
    }
    return nullptr;
}

void tst_statequerywait::heldQueryFailsAndTheOtherRowsAreAsked_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("givenUpAt"); // the failure that gives a row up; 0: none does
    QTest::addColumn<QString>("told");  // what the poller reports of the held row

    const QString held = QStringLiteral("请求功能:\tGetState\n\n错误信息:\t服务器没有在 0.5 秒内答复，请求已中止。\n\n错误代码:\t4");
    const QString givenUp = QStringLiteral("21: 文件 %1 的任务状态连续 11 次查询失败，已不再查询。\n\n"
                                           "任务仍在服务端，可到%2查看并下载结果；重新选择该文件即可重新提交。\n\n"
                                           "最后一次查询失败：\n%3");
    const QString firstPath = m_work->filePath(kFirst + QStringLiteral(".apk"));
    QTest::newRow("制作功能") << Kind::Trial << 11 << givenUp.arg(firstPath, QStringLiteral("制作记录"), held);
    QTest::newRow("压缩") << Kind::Compression << 11 << givenUp.arg(firstPath, QStringLiteral("压缩记录"), held);
    // Its page tells each failing chain in a box, and asks again at the next tick.
    QTest::newRow("制作记录") << Kind::TrialRecords << 0 << QStringLiteral("4: ") + held;
    // The row keeps its file: the chain may still run at the service.
    QTest::newRow("联动") << Kind::Linkage << 11
                        << QStringLiteral("15: 文件 %1 的任务状态连续 11 次查询失败，已不再查询。\n\n"
                                          "任务仍在服务端，可到制作记录查看并下载结果。\n\n"
                                          "最后一次查询失败：\n%2")
                               .arg(firstPath, held);
    QTest::newRow("加固") << Kind::Hardening << 0 << QString();
}

void tst_statequerywait::heldQueryFailsAndTheOtherRowsAreAsked()
{
    QFETCH(Kind, kind);
    QFETCH(int, givenUpAt);
    QFETCH(QString, told);
    const QString script = scriptOf(kind);
    const std::unique_ptr<Poller> poller = this->poller(kind);

    // Every failure before the held query's is a service error, the first
    // row asked alone.
    if (givenUpAt > 1) {
        QVERIFY(m_service->setFault(script + QStringLiteral(":getState"), {{"status", 503}, {"times", givenUpAt - 1}}));
        for (int i = 1; i < givenUpAt; ++i)
            poller->askOnce({kFirst});
        QCOMPARE(poller->toldOfFirst(), QString());
        m_service->clearJournal();
    }

    LogCapture log;
    {
        HeldStateQuery held(*m_service, script);
        QVERIFY(held.isSet());
        poller->askOnce({kFirst, kSecond});
        QVERIFY2(!held.waited(), "the poller waited for the held state query until the test let it go");
    }
    // The second row was asked while the first one's query was still held
    // (加固, one row a tick, asks the first one aside at the second).
    const QStringList asked = HeldStateQuery::askedPackages(*m_service, script);
    QCOMPARE(asked.value(0), kFirst);
    QCOMPARE(asked.count(kSecond), 1);
    QCOMPARE(poller->toldOfFirst(), told);
    // The log says why, whatever the page shows.
    const QString tag = kind == Kind::Hardening ? QStringLiteral("sdkfasten.php") : QStringLiteral("GetState");
    const QString logged = QStringLiteral("请求功能:\t%1\n\n错误信息:\t服务器没有在 0.5 秒内答复，请求已中止。").arg(tag);
    QVERIFY2(log.contains(logged), qPrintable(log.messages().join(QLatin1Char('\n'))));
}

// A package whose every state query the service holds: once its query ran
// out, the poller asks it aside, one query at a time, and asks the other
// rows at every poll without waiting for it (加固, which asks one row per
// tick, gives the other row every tick). The first poll waits its limit; the
// queries aside then wait far longer than the test would, so a poll that
// waited for one would come back only once the hold was let go.
void tst_statequerywait::heldRowIsAskedAside_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("othersAsked"); // over five polls

    QTest::newRow("制作功能") << Kind::Trial << 5;
    QTest::newRow("压缩") << Kind::Compression << 5;
    QTest::newRow("制作记录") << Kind::TrialRecords << 5;
    QTest::newRow("联动") << Kind::Linkage << 5;
    // Two ticks a poll; the first poll's second tick sends the held row aside.
    QTest::newRow("加固") << Kind::Hardening << 9;
}

void tst_statequerywait::heldRowIsAskedAside()
{
    QFETCH(Kind, kind);
    QFETCH(int, othersAsked);
    const QString script = scriptOf(kind);
    std::unique_ptr<Poller> poller = this->poller(kind);
    // The other package's job runs, for every page.
    const QJsonObject running {{"state", "1"}, {"apkstate", "1"}, {"apkmd5", kSecond}};
    QVERIFY(m_service->setFault(script + QStringLiteral(":*"),
                                {{"md5", kSecond}, {"reply", QJsonObject {{"code", 0}, {"msg", "success"}, {"data", running}}}}));

    HeldStateQuery held(*m_service, script, kFirst);
    QVERIFY(held.isSet());
    poller->askOnce({kFirst, kSecond});
    StateQueryWait::setLimitForTesting(4 * HeldStateQuery::kRescueMs);
    for (int poll = 2; poll <= 5; ++poll) {
        poller->askOnce({kFirst, kSecond});
        QVERIFY2(!held.waited(), qPrintable(QStringLiteral("poll %1 waited for the held state query until the test "
                                                           "let it go").arg(poll)));
    }
    // Asked once at the first poll, then once aside: that query is still
    // out. It goes out from a thread of its own: it is counted once there.
    QTRY_COMPARE_WITH_TIMEOUT(HeldStateQuery::askedPackages(*m_service, script).count(kFirst), 2, kPatienceMs);
    QCOMPARE(HeldStateQuery::askedPackages(*m_service, script).count(kSecond), othersAsked);
    QCOMPARE(poller->queriesAside(), 1);
    // Its page going does not wait for it either.
    poller.reset();
    QVERIFY2(!held.waited(), "the poller's end waited for its held query aside until the test let it go");
}

// The failures of a held row's queries aside count as any: eight service
// errors in a row, then queries held for good, and the eleventh failure gives
// the row up. A query aside that ran out after a tick or more is sent again
// at once, without waiting for a poll: two polls send three held queries.
// The tick is 200 ms, less than the held queries' limit.
void tst_statequerywait::heldRowIsGivenUpByItsQueriesAside_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("givenUp"); // the state it is given up with, and the records page

    QTest::newRow("制作功能") << Kind::Trial << QStringLiteral("21 制作记录");
    QTest::newRow("压缩") << Kind::Compression << QStringLiteral("21 压缩记录");
    QTest::newRow("联动") << Kind::Linkage << QStringLiteral("15 制作记录");
}

void tst_statequerywait::heldRowIsGivenUpByItsQueriesAside()
{
    QFETCH(Kind, kind);
    QFETCH(QString, givenUp);
    const QString script = scriptOf(kind);
    const std::unique_ptr<Poller> poller = this->poller(kind, 200);

    QVERIFY(m_service->setFault(script + QStringLiteral(":getState"), {{"md5", kFirst}, {"status", 503}, {"times", 8}}));
    for (int i = 0; i < 8; ++i)
        QVERIFY(pollAndSettle(*poller, {kFirst}));
    HeldStateQuery held(*m_service, script, kFirst);
    QVERIFY(held.isSet());
    poller->askOnce({kFirst});
    poller->askOnce({kFirst});
    QTRY_VERIFY_WITH_TIMEOUT(!poller->toldOfFirst().isEmpty(), HeldStateQuery::kRescueMs);
    QVERIFY2(!held.waited(), "the queries aside waited for the held state query until the test let it go");
    const QStringList words = givenUp.split(QLatin1Char(' '));
    QVERIFY2(poller->toldOfFirst().startsWith(words.at(0) + QStringLiteral(": 文件 ")), qPrintable(poller->toldOfFirst()));
    QVERIFY2(poller->toldOfFirst().contains(QStringLiteral("连续 11 次查询失败")), qPrintable(poller->toldOfFirst()));
    QVERIFY2(poller->toldOfFirst().contains(QStringLiteral("可到%1查看").arg(words.at(1))), qPrintable(poller->toldOfFirst()));
    QVERIFY(poller->toldOfFirst().endsWith(QStringLiteral("服务器没有在 0.5 秒内答复，请求已中止。\n\n错误代码:\t4")));
    // Given up: asked no more.
    QCOMPARE(HeldStateQuery::askedPackages(*m_service, script).size(), 11);
    QCOMPARE(poller->queriesAside(), 0);
}

// A package whose state the service answers, but only after two ticks (of
// 1 s here), within the limit of three: no failure, yet a pass that waited
// for it would hold the other rows at every poll. Once it was slow it is
// asked aside, and the other rows at every poll without waiting for it. The
// service then holds its query aside far longer than the test would, also
// when the poller goes.
void tst_statequerywait::slowRowIsAskedAside_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("othersAsked"); // over four polls
    QTest::addColumn<QString>("told");    // of the slow answer: a job that runs

    QTest::newRow("制作功能") << Kind::Trial << 4 << QString();
    QTest::newRow("压缩") << Kind::Compression << 4 << QString();
    QTest::newRow("制作记录") << Kind::TrialRecords << 4 << QString();
    QTest::newRow("联动") << Kind::Linkage << 4 << QStringLiteral("8: ");
    // Two ticks a poll, one row each.
    QTest::newRow("加固") << Kind::Hardening << 8 << QString();
}

void tst_statequerywait::slowRowIsAskedAside()
{
    QFETCH(Kind, kind);
    QFETCH(int, othersAsked);
    QFETCH(QString, told);
    const int tickMs = 1000;
    StateQueryWait::setLimitForTesting(0);
    FastenWin::setStateIntervalForTesting(tickMs);
    const auto restore = qScopeGuard([] { FastenWin::setStateIntervalForTesting(0); });
    const QString script = scriptOf(kind);
    std::unique_ptr<Poller> poller = this->poller(kind, tickMs);
    const auto running = [](const QString& md5) {
        const QJsonObject data {{"state", "1"}, {"apkstate", "1"}, {"apkmd5", md5}};
        return QJsonObject {{"code", 0}, {"msg", "success"}, {"data", data}};
    };
    QVERIFY(m_service->setFault(script + QStringLiteral(":*"), {{"md5", kSecond}, {"reply", running(kSecond)}}));

    {
        // Let go after two ticks: the stand-in keeps no worker for it.
        HeldRequest slow(*m_service, script, QStringLiteral("getState"), 1,
                         {{"md5", kFirst}, {"reply", running(kFirst)}});
        QVERIFY(slow.isSet());
        QTimer letGo;
        letGo.setSingleShot(true);
        connect(&letGo, &QTimer::timeout, &slow, [&slow] { slow.release(); });
        letGo.start(2 * tickMs);
        poller->askOnce({kFirst});
    }
    QCOMPARE(poller->toldOfFirst(), told);

    HeldStateQuery held(*m_service, script, kFirst);
    QVERIFY(held.isSet());
    StateQueryWait::setLimitForTesting(4 * HeldStateQuery::kRescueMs);
    for (int poll = 2; poll <= 5; ++poll) {
        poller->askOnce({kFirst, kSecond});
        QVERIFY2(!held.waited(), qPrintable(QStringLiteral("poll %1 waited for the slow row's query until the test "
                                                           "let it go").arg(poll)));
    }
    // The query aside goes out from a thread of its own: it is counted once there.
    QTRY_COMPARE_WITH_TIMEOUT(HeldStateQuery::askedPackages(*m_service, script).count(kFirst), 2, kPatienceMs);
    QCOMPARE(HeldStateQuery::askedPackages(*m_service, script).count(kSecond), othersAsked);
    QCOMPARE(poller->queriesAside(), 1);
    poller.reset();
    QVERIFY2(!held.waited(), "the poller's end waited for its query aside until the test let it go");
}

// A held row's query aside that runs out after a tick or more is sent again
// at once, without waiting for a poll: its failures come at the pace of its
// limit. One that runs out sooner (a short silence of the network settings)
// waits for the next poll: never back to back. Held queries' limit 500 ms,
// ticks of 200 ms or 1 s.
void tst_statequerywait::heldQueryAsideIsSentAgainAtOnce_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("tickMs");
    const QList<QPair<QString, Kind>> kinds {{QStringLiteral("制作功能"), Kind::Trial},
                                             {QStringLiteral("压缩"), Kind::Compression},
                                             {QStringLiteral("制作记录"), Kind::TrialRecords},
                                             {QStringLiteral("联动"), Kind::Linkage},
                                             {QStringLiteral("加固"), Kind::Hardening}};
    for (const auto& [name, kind] : kinds) {
        QTest::newRow(qPrintable(name + QStringLiteral(", again at once"))) << kind << 200;
        QTest::newRow(qPrintable(name + QStringLiteral(", at the next poll"))) << kind << 1000;
    }
}

void tst_statequerywait::heldQueryAsideIsSentAgainAtOnce()
{
    QFETCH(Kind, kind);
    QFETCH(int, tickMs);
    FastenWin::setStateIntervalForTesting(tickMs);
    const auto restore = qScopeGuard([] { FastenWin::setStateIntervalForTesting(0); });
    const QString script = scriptOf(kind);
    const std::unique_ptr<Poller> poller = this->poller(kind, tickMs);

    HeldStateQuery held(*m_service, script, kFirst);
    QVERIFY(held.isSet());
    poller->askOnce({kFirst}); // runs out in the poll
    poller->askOnce({kFirst}); // aside
    if (tickMs < HeldStateQuery::kWaitMs) {
        // Two more, and no poll.
        QTRY_VERIFY_WITH_TIMEOUT(HeldStateQuery::askedPackages(*m_service, script).count(kFirst) >= 4,
                                 HeldStateQuery::kRescueMs);
    } else {
        // Its answer taken, nothing more went out.
        QTRY_COMPARE_WITH_TIMEOUT(poller->queriesAside(), 0, HeldStateQuery::kRescueMs);
        QCOMPARE(HeldStateQuery::askedPackages(*m_service, script).count(kFirst), 2);
    }
    QVERIFY2(!held.waited(), "the queries aside waited for the held state query until the test let it go");
}

// The page's rows may move while a query is out aside (a row deleted above
// it, the table sorted): its answer goes to the row of its package where the
// last copy of the rows has it, not to the place it had when it was sent.
void tst_statequerywait::answerAsideGoesToItsRowWhereverItIsNow()
{
    const auto restore = qScopeGuard([] { StateQueryWait::setLimitForTesting(0); });
    get_state poller(andriod_pack_win::stateMap(), m_service->url("sdktrial.php"), QStringLiteral("制作记录"),
                     andriod_pack_win::kPollIntervalMs);
    QStringList told;
    connect(&poller, &get_state::signal_get_state, this, [&told](int index, int state, const QString& msg) {
        told << QStringLiteral("%1 %2: %3").arg(index).arg(state).arg(msg);
    });
    const auto row = [this](const QString& md5) {
        item_data data;
        data.filePath = m_work->filePath(md5 + QStringLiteral(".apk"));
        data.md5 = md5;
        data.state = jobstate::Making;
        return data;
    };
    const QJsonObject failed {{"code", 0}, {"msg", "success"}, {"data", QJsonObject {{"state", "2"}, {"note", "出错了"}}}};
    HeldRequest held(*m_service, QStringLiteral("sdktrial.php"), QStringLiteral("getState"), 0,
                     {{"md5", kFirst}, {"reply", failed}});
    QVERIFY(held.isSet());

    StateQueryWait::setLimitForTesting(HeldStateQuery::kWaitMs);
    poller.slot_get_state({row(kFirst), row(kSecond)}); // runs out in the poll
    StateQueryWait::setLimitForTesting(10 * kPatienceMs);
    poller.slot_get_state({row(kFirst), row(kSecond)}); // aside
    QTRY_COMPARE_WITH_TIMEOUT(HeldStateQuery::askedPackages(*m_service, "sdktrial.php").count(kFirst), 2, kPatienceMs);
    poller.slot_get_state({row(kSecond), row(kFirst)});
    QVERIFY(told.isEmpty());
    held.release();
    QTRY_COMPARE_WITH_TIMEOUT(told, QStringList {QStringLiteral("1 %1: 出错了").arg(jobstate::MakingFailed)}, kPatienceMs);
}

// An answer aside that comes while a pass waits in a post is taken once the
// pass is over. Taken inside it, its row would be neither out nor held any
// more, and the pass would ask it a second time, and could start a second
// download of its result.
void tst_statequerywait::answerAsideWaitsForThePassToEnd()
{
    const auto restore = qScopeGuard([] { StateQueryWait::setLimitForTesting(0); });
    get_state poller(andriod_pack_win::stateMap(), m_service->url("sdktrial.php"), QStringLiteral("制作记录"),
                     andriod_pack_win::kPollIntervalMs);
    const auto row = [this](const QString& md5) {
        item_data data;
        data.filePath = m_work->filePath(md5 + QStringLiteral(".apk"));
        data.md5 = md5;
        data.state = jobstate::Making;
        return data;
    };
    const QJsonObject running {{"code", 0}, {"msg", "success"}, {"data", QJsonObject {{"state", "1"}}}};
    HeldRequest first(*m_service, QStringLiteral("sdktrial.php"), QStringLiteral("getState"), 0,
                      {{"md5", kFirst}, {"reply", running}});
    QVERIFY(first.isSet());
    StateQueryWait::setLimitForTesting(HeldStateQuery::kWaitMs);
    poller.slot_get_state({row(kFirst)}); // runs out in the poll: aside from now on
    StateQueryWait::setLimitForTesting(10 * kPatienceMs);

    // The first row goes aside; the second row's query, in the pass, is held
    // until the first's answer has had time to come back.
    HeldRequest second(*m_service, QStringLiteral("sdktrial.php"), QStringLiteral("*"), 1,
                       {{"md5", kSecond}, {"reply", running}});
    QVERIFY(second.isSet());
    QTimer letSecondGo;
    letSecondGo.setSingleShot(true);
    connect(&letSecondGo, &QTimer::timeout, &second, [&second] { second.release(); });
    second.whenArrived(
        [&first, &letSecondGo] {
            first.release();
            letSecondGo.start(1000);
        },
        false);
    poller.slot_get_state({row(kSecond), row(kFirst)});
    // Once in the first poll, once aside (from a thread of its own, counted
    // once there); never in the second poll's own turn.
    QCOMPARE(HeldStateQuery::askedPackages(*m_service, "sdktrial.php").count(kSecond), 1);
    QCOMPARE(HeldStateQuery::askedPackages(*m_service, "sdktrial.php").count(kFirst), 2);
    QTRY_COMPARE_WITH_TIMEOUT(poller.queriesAside(), 0, kPatienceMs);
}

// After a result whose MD5 was not the announced one, 制作功能 and 压缩 ask
// for the state again a few times, aside: the polls go on asking the other
// rows while such a query waits. A held one is one of those queries, failed.
void tst_statequerywait::heldQueryAfterAMismatchIsOneOfItsQueries()
{
    const QString package = m_work->filePath(QStringLiteral("mismatch.apk"));
    QString error;
    QVERIFY2(jobfixtures::buildPackage(package, "80001", "sec", {{"big.bin", 20000}}, &error), qPrintable(error));
    item_data row;
    row.filePath = package;
    row.md5 = uploadedfiles::md5Of(package);
    row.state = jobstate::Making;
    const QString fileid = jobfixtures::registerUpload(*m_service, package, "1");
    QVERIFY(!fileid.isEmpty());
    QVERIFY(jobfixtures::plan(*m_service, "sdktrial.php", row.md5, {{"queries", 0}, {"smd5", "upper"}}));
    QVERIFY(TrialScript::saveTrial("80001", fileid).post(m_service->url("sdktrial.php")).ok());
    get_state::setDownloadLimitsForTesting(10000, 2, 20);
    get_state poller(andriod_pack_win::stateMap(), m_service->url("sdktrial.php"), QStringLiteral("制作记录"),
                     andriod_pack_win::kPollIntervalMs);
    QList<int> states;
    connect(&poller, &get_state::signal_get_state, this, [&states](int, int state, const QString&) { states << state; });
    m_service->clearJournal();

    // The result is held until the hold of the next query is in place.
    HeldRequest result(*m_service, QStringLiteral("files"), QStringLiteral("*"), 1);
    QVERIFY(result.isSet());
    poller.slot_get_state({row});
    QTRY_COMPARE(result.arrived(), 1);
    {
        HeldStateQuery held(*m_service, QStringLiteral("sdktrial.php"));
        QVERIFY(held.isSet());
        result.release();
        QTRY_COMPARE_WITH_TIMEOUT(HeldStateQuery::askedPackages(*m_service, "sdktrial.php").size(), 2, kPatienceMs);
        item_data other = row;
        other.md5 = kSecond;
        poller.slot_get_state({row, other});
        QCOMPARE(HeldStateQuery::askedPackages(*m_service, "sdktrial.php").value(2), kSecond);
        // The poll went out while the held query was out.
        QCOMPARE(poller.queriesAside(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(states.contains(jobstate::DownloadFailed), 2 * kPatienceMs);
        QVERIFY2(!held.waited(), "the query after the mismatch waited for its held answer until the test let it go");
    }
    get_state::setDownloadLimitsForTesting(0, -1, -1);
    QCOMPARE(states, (QList<int> {jobstate::Made, jobstate::Downloading, jobstate::DownloadFailed}));
    // The first query, and after the mismatch three more: the held one among
    // them, and the other row's poll beside it.
    QCOMPARE(HeldStateQuery::askedPackages(*m_service, "sdktrial.php"),
             (QStringList {row.md5, row.md5, kSecond, row.md5, row.md5}));
}

// A package whose state query the service held once, past the limit of three
// ticks, and which it then answers in a tick and a half: the poller asks it
// aside with the page's limit and takes the answer (a job still running), so
// neither that query nor the ones after, still aside, count as failures,
// also when the held one was the tenth in a row. The ticks are
// shortened to 300 ms; 加固, which asks one row at each tick of its own
// timer, takes the same limit from the turns.
void tst_statequerywait::heldRowAnsweredSlowlyIsNoFailure_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("told"); // what the poller reports of the row at the end

    QTest::newRow("制作功能") << Kind::Trial << QString();
    QTest::newRow("压缩") << Kind::Compression << QString();
    QTest::newRow("制作记录") << Kind::TrialRecords << QString();
    // Its page shows the small package being made.
    QTest::newRow("联动") << Kind::Linkage << QStringLiteral("8: ");
}

void tst_statequerywait::heldRowAnsweredSlowlyIsNoFailure()
{
    QFETCH(Kind, kind);
    QFETCH(QString, told);
    const int tickMs = 300;
    StateQueryWait::setLimitForTesting(0);
    const QString script = scriptOf(kind);
    const QString query = script + QStringLiteral(":getState");
    const std::unique_ptr<Poller> poller = this->poller(kind, tickMs);

    // Nine failures in a row: service errors.
    QVERIFY(m_service->setFault(query, {{"md5", kFirst}, {"status", 503}, {"times", 9}}));
    for (int i = 0; i < 9; ++i)
        QVERIFY(pollAndSettle(*poller, {kFirst}));
    // The tenth: held past the limit (900 ms). After it the service answers
    // in a tick and a half: the job runs. Once the held one has gone out, the
    // queries after it may wait far longer than that: a busy machine never
    // makes a slow answer run out here.
    const QJsonObject running {{"state", "1"}, {"apkstate", "1"}, {"apkmd5", kFirst}};
    QVERIFY(m_service->setFault(script + QStringLiteral(":*"),
                                {{"md5", kFirst},
                                 {"delay_ms", tickMs * 3 / 2},
                                 {"reply", QJsonObject {{"code", 0}, {"msg", "success"}, {"data", running}}}}));
    const auto restore = qScopeGuard([] { StateQueryWait::setLimitForTesting(0); });
    HeldRequest held(*m_service, script, QStringLiteral("getState"), 1, {{"md5", kFirst}});
    QVERIFY(held.isSet());
    held.whenArrived([] { StateQueryWait::setLimitForTesting(10 * kPatienceMs); }, false);
    for (int poll = 0; poll < 6; ++poll)
        QVERIFY(pollAndSettle(*poller, {kFirst}));
    // The tenth failure was the last: the eleventh would have given it up.
    QCOMPARE(poller->toldOfFirst(), told);
    // Asked at every poll (once more when the held query was aside and ran
    // out after a tick: it is sent again at once).
    QVERIFY(HeldStateQuery::askedPackages(*m_service, script).size() >= 15);
}

// Outside the tests' own limit, a state query waits three ticks of its
// page: never without limit, never the blocking post's ten minutes.
void tst_statequerywait::limitIsAFewTicksOfThePage()
{
    StateQueryWait::setLimitForTesting(0);
    QCOMPARE(StateQueryWait::limitMs(3000), 9000);
    QCOMPARE(StateQueryWait::limitMs(1000), 3000);
}

// What each page's own poller waits for a state query, as the page built
// it: three of that page's ticks (10 s 制作功能, 8 s 压缩, 5 s 制作记录,
// 6 s 联动, 30 s 加固), never no limit.
void tst_statequerywait::limitOfEachPagesPoller_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("limitMs");

    QTest::newRow("制作功能") << Kind::Trial << 30000;
    QTest::newRow("压缩") << Kind::Compression << 24000;
    QTest::newRow("制作记录") << Kind::TrialRecords << 15000;
    QTest::newRow("联动") << Kind::Linkage << 18000;
    QTest::newRow("加固") << Kind::Hardening << 90000;
}

void tst_statequerywait::limitOfEachPagesPoller()
{
    QFETCH(Kind, kind);
    QFETCH(int, limitMs);
    StateQueryWait::setLimitForTesting(0);

    my_model model;
    int used = 0;
    switch (kind) {
    case Kind::Trial: {
        andriod_pack_win page(80001, &model, model.rows());
        page.init();
        used = page.poller()->queryLimitMs();
        break;
    }
    case Kind::Compression: {
        const QMap<QString, QString> config {{"Url", m_service->url("sdkcomanunity.php")},
                                             {"Action", "saveCompress"},
                                             {"Title", QStringLiteral("Unity压缩")}};
        compress page(config, 80001, &model, model.rows());
        page.init(compress::kUnityPart);
        used = page.poller()->queryLimitMs();
        break;
    }
    case Kind::TrialRecords: {
        QStandardItemModel records;
        pack_history page(80001, &records, QVector<item_data>());
        page.init();
        page.pollTimer()->stop();
        used = page.poller()->queryLimitMs();
        break;
    }
    case Kind::Linkage: {
        link_mymodel rows;
        batchupload page(80001, &rows, rows.rows());
        page.init();
        page.pollTimer()->stop();
        used = page.poller()->queryLimitMs();
        break;
    }
    case Kind::Hardening: {
        FastenWin page;
        page.initWinData(80001);
        used = page.stateQueryLimitMs();
        break;
    }
    }
    QCOMPARE(used, limitMs);
}

QTEST_MAIN(tst_statequerywait)
#include "tst_statequerywait.moc"
