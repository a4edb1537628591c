// The channel table against the stand-in: the rows of every level, expand,
// collapse and page turns as the shape of the table, the requests and their
// replies, the abort of a slow list request, and the delete and release
// requests with their confirmations.

#include "ChListTesting.h"

#include "channels/ChListModel.h"
#include "foundation/ServerUrls.h"
#include "foundation/net/FormPost.h"
#include "support/DevService.h"
#include "support/HeldRequest.h"
#include "support/ModalAnswerer.h"
#include "support/Patience.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/WidgetGrab.h"

#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace chlisttest;

namespace {

// Both the main_chid of the sign-in and the account passed to each load, so the requests compared
// below carry it as "chid".
const QString kAccount = QStringLiteral("80001");

// A channel as the list reply sends it, with `overrides` laid over it.
QJsonObject channelEntry(const QJsonObject& overrides = {})
{
    // The defaults describe an online channel with a version, no revert and no download limit. The
    // types are mixed on purpose of the checks: revertflag is a number, the other fields are
    // texts.
    QJsonObject entry {
        {"subchid", "7001"}, {"cpmeta", "cp_7001"}, {"chname", "测试渠道"}, {"pkgname", "com.example.game"},
        {"gamevername", "2.0.1"}, {"vercode", "37"}, {"gamever", "4"}, {"compresslvl", "1"},
        {"dloadcnt", "12"}, {"dloadmax", "0"}, {"revertflag", 0}, {"overflag", "0"},
    };
    // insert() replaces a key that is already there. An override of dloadmax with "500" turns the
    // text of column 7 from "12/无限制" into "12/500", and the other fields keep their defaults.
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        entry.insert(it.key(), it.value());
    return entry;
}

QJsonObject listReply(const QJsonArray& list, const QJsonValue& totalPages = QJsonValue("1"),
                      const QJsonValue& total = QJsonValue("1"))
{
    // The envelope of a successful list reply. The page count and the total are QJsonValue so that
    // a case can send them as text, as number or as null, which the default QJsonValue() is.
    return QJsonObject {{"code", "0"},
                        {"msg", "success"},
                        {"data", QJsonObject {{"total", total}, {"list", list},
                                              {"pagebar", QJsonObject {{"totalpage", totalPages}}}}}};
}

} // namespace

// One service runs for the whole class, and init() clears its faults and journal but not its data.
// What a delete or release changes therefore stays for the slots after it. Qt Test runs the slots
// in the order declared here, so the tests that count rows, such as rowArithmetic(), must stay
// above deleteChannel() and deleteVersion().
class tst_chlistmodel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void channelPages_data();
    void channelPages();
    void rowArithmetic_data();
    void rowArithmetic();
    void failedListShowsTheEmptyLevel_data();
    void failedListShowsTheEmptyLevel();
    void failedReloadKeepsTheRowsShown_data();
    void failedReloadKeepsTheRowsShown();
    void slowListIsAbandoned();
    void answerArrivingAfterARebuildIsDropped();
    void requestsCarryFiltersAndOrder();
    void replyShapes_data();
    void replyShapes();
    void mainVersionRows();
    void displayRoles_data();
    void displayRoles();
    void deleteChannel_data();
    void deleteChannel();
    void deleteVersion_data();
    void deleteVersion();
    void release_data();
    void release();
    void sortKeepsItsOrderOnlyWhenAnswered();
    void sortCutShortByTheConsoleEndTellsNothing();

private:
    void load(const QString& page = QStringLiteral("1"));
    // Runs one step of a row-arithmetic case (see rowArithmetic_data).
    void step(const QString& text);
    QStringList journalActions() const;
    // Tests set faults through this wrapper and not on the service directly: the flag it raises is
    // what makes init() clear them. It is raised before the call, so the clearing also happens
    // when the call reports a failure.
    bool setFault(const QString& key, const QJsonObject& fault)
    {
        m_faulted = true;
        return m_service->setFault(key, fault);
    }
    // The decoded body of the latest request with this action, or an empty object when the journal
    // has none, which then fails the comparison in the caller.
    QJsonObject lastRequest(const QString& action) const;

    // Members are destroyed from the last to the first, so the view goes before its model and the
    // service before the work folder, the same order cleanup() and cleanupTestCase() follow.
    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
    std::unique_ptr<ChListModel> m_model;
    std::unique_ptr<QTableView> m_view;
    bool m_faulted = false;
};

void tst_chlistmodel::initTestCase()
{
    // The work folder is in place before the service starts, and the sign-in needs the running
    // service. QVERIFY2 leaves the function at once, so no sign-in is tried against a service that
    // failed to start.
    m_work = std::make_unique<TempWorkDir>();
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    QVERIFY(signInForTest(*m_service, {{"plat", "a"}, {"main_chid", kAccount}}));
}

void tst_chlistmodel::init()
{
    // Each call of the stand-in's admin costs a process: only when needed.
    if (m_faulted)
        QVERIFY(m_service->clearFaults());
    m_faulted = false;
    m_service->clearJournal();
    // The limit is static and outlives a test. A case that returned early after shortening it to
    // 400 ms would otherwise pass that limit on to the next one.
    FormPost::setLimitOverride(0);
    // A new model per data row also resets the filters, the order and the page, which the tests
    // change directly on its public fields.
    m_model = std::make_unique<ChListModel>();
    m_view = std::make_unique<QTableView>();
    m_view->setModel(m_model.get());
}

void tst_chlistmodel::cleanup()
{
    // The view is dropped while its model still exists, so it does not have to deal with the model
    // going away beneath it.
    m_view.reset();
    m_model.reset();
    FormPost::setLimitOverride(0);
}

void tst_chlistmodel::cleanupTestCase()
{
    m_service.reset();
    m_work.reset();
}

void tst_chlistmodel::load(const QString& page)
{
    // Returns once the request has been answered or given up, for the callers look at the rows
    // right after it. Events are still handled during the wait, which
    // answerArrivingAfterARebuildIsDropped() builds on.
    m_model->loadChannels(page, m_view.get(), kAccount, 3);
}

QStringList tst_chlistmodel::journalActions() const
{
    QStringList actions;
    // The actions stay in the order of the journal, repeats included, so a comparison with a list
    // checks order and number of requests at once. Loads made before clearJournal() do not appear.
    for (const QJsonObject& line : m_service->journal(QStringLiteral("mvota.php")))
        actions.append(line.value("action").toString());
    return actions;
}

QJsonObject tst_chlistmodel::lastRequest(const QString& action) const
{
    const QList<QJsonObject> lines = m_service->journal(QStringLiteral("mvota.php"));
    // Searched from the end, because one test can send the same action several times and the
    // newest request is the one wanted.
    for (int i = lines.size() - 1; i >= 0; --i) {
        if (lines.at(i).value("action").toString() == action)
            return lines.at(i).value("json").toObject();
    }
    return QJsonObject();
}

void tst_chlistmodel::channelPages_data()
{
    // `rows` is the table from top to bottom as row kinds with run lengths: "4 1*25 7" is the
    // title row, 25 channels and the channel pager. Further down, 5, 2 and 8 are the header, the
    // versions and the pager of a main version block, and 6, 3 and 9 those of a sub version block.
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("nameFilter");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("shownPage");
    QTest::addColumn<QString>("firstChannel");

    // A page holds 25 channels and the last one 12, so the account's three pages make 25 + 25 + 12
    // = 62 channels.
    QTest::newRow("first page") << "1" << "" << "4 1*25 7" << "1/3页" << 1 << "星穹战记-官方渠道";
    QTest::newRow("last page") << "3" << "" << "4 1*12 7" << "3/3页" << 3 << "三国霸业-金立游戏大厅";
    QTest::newRow("not a number: the first page") << "abc" << "" << "4 1*25 7" << "1/3页" << 1 << "星穹战记-官方渠道";
    QTest::newRow("page 0: the first page") << "0" << "" << "4 1*25 7" << "1/3页" << 1 << "星穹战记-官方渠道";
    // The page asked for is brought into range, and both the label and the model's `page` tell the
    // page really shown: 9 becomes 3.
    QTest::newRow("beyond the last: the last page") << "9" << "" << "4 1*12 7" << "3/3页" << 3
                                                    << "三国霸业-金立游戏大厅";
    QTest::newRow("name search") << "1" << "官方" << "4 1*2 7" << "1/1页" << 1 << "星穹战记-官方渠道";
    // With no result the label reads 0/0 while `page` stays 1. Row 1 is then the pager, whose
    // column 2 is empty, hence the empty name.
    QTest::newRow("nothing found") << "1" << "没有这个渠道" << "4 7" << "0/0页" << 1 << "";
}

void tst_chlistmodel::channelPages()
{
    QFETCH(QString, page);
    QFETCH(QString, nameFilter);
    QFETCH(QString, rows);
    QFETCH(QString, label);
    QFETCH(int, shownPage);
    QFETCH(QString, firstChannel);

    m_model->nameFilter = nameFilter;
    // Boxes made without answers expects no message box; the comparison after the load reports any
    // that was shown.
    Boxes boxes;
    load(page);
    QCOMPARE(boxes.shown(), QStringList());
    QCOMPARE(kindRuns(*m_model), rows);
    QCOMPARE(pagerLabel(*m_model, pagerOf(*m_model)), label);
    QCOMPARE(m_model->page, shownPage);
    QCOMPARE(m_model->cellText(1, 2), firstChannel);
    QCOMPARE(m_model->cellText(0, chlist::KindColumn), QStringLiteral("4"));
    QCOMPARE(m_model->columnCount(), 35);
    // The view shows the columns of the table only.
    QVERIFY(m_view->isColumnHidden(0));
    QVERIFY(m_view->isColumnHidden(16));
    QVERIFY(m_view->isColumnHidden(33));
    QVERIFY(m_view->isColumnHidden(34));
    QVERIFY(!m_view->isColumnHidden(15));
    QCOMPARE(m_view->columnSpan(0, 3), 2);
    QCOMPARE(m_view->columnSpan(0, 13), 2);
    // An empty result has the pager in row 1, to which the span of a channel row does not apply.
    if (m_model->rowKind(1) == chlist::Channel)
        QCOMPARE(m_view->columnSpan(1, 3), 2);
}

// Each case is a list of steps on the demo account's page 1:
//   "toggle S" / "toggle S/G"   the expand cell (column 15) of channel S / its main version G
//   "next|prev|jump N L"        a pager control of level L: "channels", "main S", "sub S/G"
// then the shape of the table and the notices shown on the way.
void tst_chlistmodel::rowArithmetic_data()
{
    // Run lengths let the cases be checked by adding up: the channel counts of a shape on page 1
    // must come to 25 again, whatever is open between them. `notices` lists the box texts in the
    // order they come, one entry for each box.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QStringList>("notices");

    // Channel 120001 has 30 main versions, 25 on its first page and 5 on its second. The block
    // goes in right below its channel, so one channel stands above it and 24 below.
    QTest::newRow("expand a channel") << QStringList {"toggle 120001"} << "4 1 5 2*25 8 1*24 7" << QStringList {};
    // An empty level still gets its header and pager, so there is something to collapse. 120013 is
    // the 13th channel: 13 above the block and 12 below make 25.
    QTest::newRow("empty main list, expand and collapse")
        << QStringList {"toggle 120013"} << "4 1*13 5 8 1*12 7" << QStringList {"当前项目无母包数据"};
    // Collapsing asks for nothing, so the notice comes from the first click and not again from the
    // second.
    QTest::newRow("empty main list collapses its two rows")
        << QStringList {"toggle 120013", "toggle 120013"} << "4 1*25 7" << QStringList {"当前项目无母包数据"};
    QTest::newRow("expand a main version")
        << QStringList {"toggle 120001", "toggle 120001/30"} << "4 1 5 2 6 3*25 9 2*24 8 1*24 7" << QStringList {};
    QTest::newRow("collapse a channel with an open sub block")
        << QStringList {"toggle 120001", "toggle 120001/30", "toggle 120001"} << "4 1*25 7" << QStringList {};
    QTest::newRow("collapse a main version")
        << QStringList {"toggle 120001", "toggle 120001/30", "toggle 120001/30"} << "4 1 5 2*25 8 1*24 7"
        << QStringList {};
    // The block of 120002, with its sub block inside, has to go without touching the block of
    // 120003 beneath it. The two versions of 120003 remain below the third channel: 3 + 22 = 25.
    QTest::newRow("collapse one channel, the other stays")
        << QStringList {"toggle 120002", "toggle 120003", "toggle 120002/5", "toggle 120002"}
        << "4 1*3 5 2*2 8 1*22 7" << QStringList {};
    // The sub block opens below the first of the five versions of 120002, splitting them into 1
    // and 4. The block of 120003 was opened earlier and has to move down by the six rows inserted:
    // a header, four sub versions and a pager.
    QTest::newRow("two channels and a sub block")
        << QStringList {"toggle 120002", "toggle 120003", "toggle 120002/5"}
        << "4 1*2 5 2 6 3*4 9 2*4 8 1 5 2*2 8 1*22 7" << QStringList {};
    // Version 1 is the second of the two in 120003, so the empty sub block, header and pager only,
    // stands between the last version and the main pager.
    QTest::newRow("empty sub list")
        << QStringList {"toggle 120003", "toggle 120003/1"} << "4 1*3 5 2*2 6 9 8 1*22 7"
        << QStringList {"当前项目无子包数据"};
    QTest::newRow("empty sub list collapses")
        << QStringList {"toggle 120003", "toggle 120003/1", "toggle 120003/1", "toggle 120003"} << "4 1*25 7"
        << QStringList {"当前项目无子包数据"};
    QTest::newRow("main page turn") << QStringList {"toggle 120001", "next main 120001"}
                                    << "4 1 5 2*5 8 1*24 7" << QStringList {};
    // A page turn replaces the versions in place. A sub block open below one of the old versions
    // goes with them, since its main version is no longer shown.
    QTest::newRow("main page turn drops the open sub block")
        << QStringList {"toggle 120001", "toggle 120001/30", "next main 120001"} << "4 1 5 2*5 8 1*24 7"
        << QStringList {};
    QTest::newRow("main page back") << QStringList {"toggle 120001", "next main 120001", "prev main 120001"}
                                    << "4 1 5 2*25 8 1*24 7" << QStringList {};
    QTest::newRow("main jump") << QStringList {"toggle 120001", "jump 2 main 120001"} << "4 1 5 2*5 8 1*24 7"
                               << QStringList {};
    // Page 50 is brought down to the last page, 2, with its 5 versions, and no notice is shown.
    // Turning past either end, in contrast, leaves the rows alone and says so.
    QTest::newRow("main jump beyond the last page")
        << QStringList {"toggle 120001", "jump 50 main 120001"} << "4 1 5 2*5 8 1*24 7" << QStringList {};
    QTest::newRow("previous main page on the first")
        << QStringList {"toggle 120001", "prev main 120001"} << "4 1 5 2*25 8 1*24 7"
        << QStringList {"已经到第一页啦！"};
    QTest::newRow("next main page on the last")
        << QStringList {"toggle 120002", "next main 120002"} << "4 1*2 5 2*5 8 1*23 7"
        << QStringList {"已经是最后一页啦！"};
    // Version 30 of 120001 has 28 sub versions, so its second page holds 3. The 24 versions below
    // the sub block stay where they are.
    QTest::newRow("sub page turn") << QStringList {"toggle 120001", "toggle 120001/30", "next sub 120001/30"}
                                   << "4 1 5 2 6 3*3 9 2*24 8 1*24 7" << QStringList {};
    QTest::newRow("sub page turn leaves the other channel")
        << QStringList {"toggle 120001", "toggle 120002", "toggle 120001/30", "next sub 120001/30"}
        << "4 1 5 2 6 3*3 9 2*24 8 1 5 2*5 8 1*23 7" << QStringList {};
    // Collapsing after a page turn shows that the stored child counts followed the change from 25
    // sub versions to 3. A count left at the old size would take channels below the block away as
    // well.
    QTest::newRow("collapse after a sub page turn")
        << QStringList {"toggle 120001", "toggle 120001/30", "next sub 120001/30", "toggle 120001"} << "4 1*25 7"
        << QStringList {};
    QTest::newRow("collapse after a main page turn")
        << QStringList {"toggle 120001", "toggle 120001/30", "next main 120001", "toggle 120001"} << "4 1*25 7"
        << QStringList {};
    QTest::newRow("next sub page on the last")
        << QStringList {"toggle 120002", "toggle 120002/5", "next sub 120002/5"} << "4 1*2 5 2 6 3*4 9 2*4 8 1*23 7"
        << QStringList {"已经是最后一页啦！"};
    QTest::newRow("channel page turn drops every expansion")
        << QStringList {"toggle 120001", "toggle 120001/30", "next channels"} << "4 1*25 7" << QStringList {};
    QTest::newRow("previous channel page on the first") << QStringList {"prev channels"} << "4 1*25 7"
                                                        << QStringList {"已经到第一页啦！"};
    QTest::newRow("next channel page on the last") << QStringList {"jump 3 channels", "next channels"}
                                                   << "4 1*12 7" << QStringList {"已经是最后一页啦！"};
    QTest::newRow("channel jump beyond the last page") << QStringList {"jump 99 channels"} << "4 1*12 7"
                                                       << QStringList {};
    QTest::newRow("channel jump to a page cell that is not a number")
        << QStringList {"jump 2 channels", "jump x channels"} << "4 1*25 7" << QStringList {};
}

void tst_chlistmodel::step(const QString& text)
{
    // A step is plain words: "toggle 120001/30" gives "toggle" and "120001/30", and "jump 2 main
    // 120001" gives four words with the page number second.
    const QStringList words = text.split(QLatin1Char(' '));
    if (words.first() == QLatin1String("toggle")) {
        const QStringList target = words.at(1).split(QLatin1Char('/'));
        // Without a slash value(1) is an empty string, and rowOf() then gives the row of the
        // channel itself rather than one of its versions.
        const int row = rowOf(*m_model, target.first(), target.value(1));
        // A failed check returns from step() only, not from the test that called it.
        // rowArithmetic() therefore asks currentTestFailed() after each step.
        QVERIFY2(row >= 0, qPrintable(text));
        m_model->clickCell(m_model->index(row, 15));
        return;
    }
    // next|prev LEVEL..., jump N LEVEL...
    const bool jump = words.first() == QLatin1String("jump");
    // What is left names the level: for "next sub 120001/30" one word is dropped, for "jump 2 main
    // 120001" two, leaving "main" and "120001".
    const QStringList level = words.mid(jump ? 2 : 1);
    int pager = -1;
    if (level.first() == QLatin1String("channels")) {
        pager = pagerOf(*m_model);
    } else {
        const QStringList target = level.at(1).split(QLatin1Char('/'));
        pager = pagerOf(*m_model, target.first(), level.first() == QLatin1String("sub") ? target.value(1) : QString());
    }
    QVERIFY2(pager >= 0, qPrintable(text));
    // The controls sit in different columns for each pager kind, so they are looked up by the kind
    // of the row found and not written as numbers.
    const chlist::PagerColumns columns = chlist::pagerColumns(m_model->rowKind(pager));
    if (jump) {
        // The page cell is written first, as an edit in the table would do, because the click on
        // the jump button takes the page from that cell.
        m_model->setData(m_model->index(pager, columns.pageCell), words.at(1), Qt::EditRole);
        m_model->clickCell(m_model->index(pager, columns.jump));
    } else {
        m_model->clickCell(m_model->index(pager, words.first() == QLatin1String("next") ? columns.next : columns.previous));
    }
}

void tst_chlistmodel::rowArithmetic()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, rows);
    QFETCH(QStringList, notices);

    load();
    QCOMPARE(kindRuns(*m_model), QStringLiteral("4 1*25 7"));
    // Provides one OK for each notice expected. The load above runs outside its reach, so its
    // shape check stands on its own.
    Boxes boxes(Boxes::ok(notices.size()));
    for (const QString& text : steps) {
        step(text);
        if (QTest::currentTestFailed())
            return;
        // The child counts are checked after each step, not just at the end, so the message names
        // the step that broke them even if a later one would have hidden it.
        QVERIFY2(brokenChildCount(*m_model).isEmpty(), qPrintable(text + ": " + brokenChildCount(*m_model)));
    }
    QCOMPARE(kindRuns(*m_model), rows);
    QCOMPARE(boxes.texts(), notices);

    // Every version row sits below the channel it belongs to.
    int channel = -1;
    // Walks down with the last channel row seen and compares the channel id of each version and
    // pager row with it. A block inserted below the wrong channel could have the right shape and
    // would be caught only here. The header rows are left out of the comparison.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const int kind = m_model->rowKind(row);
        if (kind == chlist::Channel)
            channel = row;
        if (kind == chlist::MainVersion || kind == chlist::SubVersion || kind == chlist::MainPager
            || kind == chlist::SubPager)
            QCOMPARE(m_model->cellText(row, chlist::SubchidColumn), m_model->cellText(channel, chlist::SubchidColumn));
    }
}

void tst_chlistmodel::failedListShowsTheEmptyLevel_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("notice");

    // The same refusal with its code as text and as number; both must be read as a failure and
    // show the service's own message. The faults here have no "times", so they hold until init()
    // clears them.
    const QJsonObject refused {{"reply", QJsonObject {{"code", "7"}, {"msg", "账号已冻结"}, {"data", ""}}}};
    const QJsonObject numericRefusal {{"reply", QJsonObject {{"code", 7}, {"msg", "账号已冻结"}, {"data", ""}}}};
    const QJsonObject malformed {{"malformed", "<html>oops</html>"}};
    const QJsonObject noCode {{"reply", QJsonObject {{"msg", "?"}, {"data", QJsonObject {}}}}};
    const QJsonObject broken {{"status", 502}};
    QTest::newRow("channels refused") << "channellist" << refused << "4 7" << "账号已冻结";
    QTest::newRow("channels refused, numeric code") << "channellist" << numericRefusal << "4 7" << "账号已冻结";
    QTest::newRow("channels unreadable") << "channellist" << malformed << "4 7" << "服务器返回的数据无法识别";
    QTest::newRow("channels without a code") << "channellist" << noCode << "4 7" << "缺少结果代码";
    QTest::newRow("channels transport") << "channellist" << broken << "4 7" << "Bad Gateway";
    // A failed version list looks like an empty one, header and pager with nothing between. The
    // difference is the notice, which gives the reason.
    QTest::newRow("main versions refused") << "mainverlist" << refused << "4 1 5 8 1*24 7" << "账号已冻结";
    QTest::newRow("main versions unreadable") << "mainverlist" << malformed << "4 1 5 8 1*24 7"
                                              << "服务器返回的数据无法识别";
    QTest::newRow("sub versions refused") << "subverlist" << refused << "4 1 5 2 6 9 2*24 8 1*24 7" << "账号已冻结";
}

void tst_chlistmodel::failedListShowsTheEmptyLevel()
{
    QFETCH(QString, action);
    QFETCH(QJsonObject, fault);
    QFETCH(QString, rows);
    QFETCH(QString, notice);

    const bool channels = action == QLatin1String("channellist");
    // The levels above the one under test are loaded before the fault is set. Channel loads need
    // none of this, as the failing load is the first thing the empty table sees.
    if (!channels)
        load();
    if (action == QLatin1String("subverlist"))
        m_model->clickCell(m_model->index(rowOf(*m_model, "120001"), 15));
    // The key names a single action of mvota.php, so the other requests of the case are answered
    // as usual.
    QVERIFY(setFault("mvota.php:" + action, fault));
    Boxes boxes(Boxes::ok(1));
    if (channels)
        load();
    else if (action == QLatin1String("mainverlist"))
        m_model->clickCell(m_model->index(rowOf(*m_model, "120001"), 15));
    else
        m_model->clickCell(m_model->index(rowOf(*m_model, "120001", "30"), 15));

    QCOMPARE(kindRuns(*m_model), rows);
    // One notice: what went wrong, not also "no data".
    QCOMPARE(boxes.shown().size(), 1);
    QVERIFY2(boxes.shown().first().startsWith(QStringLiteral("提示: ")), qPrintable(boxes.shown().first()));
    QVERIFY2(boxes.texts().first().contains(notice), qPrintable(boxes.texts().first()));
    // Looks for the pager of the level that failed, since the channel pager at the bottom still
    // shows its own page count in the version cases.
    const int pager = channels ? pagerOf(*m_model)
                               : action == QLatin1String("mainverlist") ? pagerOf(*m_model, "120001")
                                                                        : pagerOf(*m_model, "120001", "30");
    QCOMPARE(pagerLabel(*m_model, pager), QStringLiteral("0/0页"));
    QVERIFY2(brokenChildCount(*m_model).isEmpty(), qPrintable(brokenChildCount(*m_model)));
}

// A table that shows channels and is reloaded or paged when the service
// fails: the reason is shown, and the rows, the page and the pager stay.
void tst_chlistmodel::failedReloadKeepsTheRowsShown_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("trigger");  // "reload" the page shown, or its pager's "下一页"
    QTest::addColumn<QString>("notice");

    const QJsonObject serverError {{"status", 500}};
    const QJsonObject dropped {{"drop", true}};
    const QJsonObject refused {{"reply", QJsonObject {{"code", "7"}, {"msg", "账号已冻结"}, {"data", ""}}}};
    QTest::newRow("HTTP 500") << serverError << "reload" << "Internal Server Error";
    // Qt's words for it depend on when the connection closes; the notice names the request.
    QTest::newRow("connection dropped") << dropped << "reload" << "channellist";
    QTest::newRow("refused") << refused << "reload" << "账号已冻结";
    // Each holds its request until its own gate opens.
    QTest::newRow("no answer") << QJsonObject {{"wait_for", "silent reload"}} << "reload" << "网络请求超时!";
    QTest::newRow("HTTP 500 on the next page") << serverError << "next" << "Internal Server Error";
    QTest::newRow("no answer on the next page") << QJsonObject {{"wait_for", "silent page turn"}} << "next"
                                                << "网络请求超时!";
}

void tst_chlistmodel::failedReloadKeepsTheRowsShown()
{
    QFETCH(QJsonObject, fault);
    QFETCH(QString, trigger);
    QFETCH(QString, notice);

    // Page 2 with an open channel: a reload that fell back to page 1 or closed the block would
    // show in the shape, the first channel or the label. 120027 is the second channel of that
    // page, so 2 + 23 = 25.
    load(QStringLiteral("2"));
    m_model->clickCell(m_model->index(rowOf(*m_model, "120027"), 15));
    const QString rows = kindRuns(*m_model);
    QCOMPARE(rows, QStringLiteral("4 1*2 5 2*5 8 1*23 7"));
    QCOMPARE(pagerLabel(*m_model, pagerOf(*m_model)), QStringLiteral("2/3页"));
    const QString firstChannel = m_model->cellText(1, 2);

    // The service holds the silent request; the limit, shortened from
    // 15000 ms, ends the wait.
    const bool silentService = fault.contains("wait_for");
    if (silentService)
        FormPost::setLimitOverride(400);
    // Set after the table has been loaded and expanded, so the failure meets rows that are worth
    // keeping.
    QVERIFY(setFault("mvota.php:channellist", fault));
    {
        Boxes boxes(Boxes::ok(1));
        if (trigger == QLatin1String("reload"))
            load(QString::number(m_model->page));
        else
            m_model->clickCell(m_model->index(pagerOf(*m_model), chlist::pagerColumns(chlist::ChannelPager).next));
        // The box is checked inside this block; the recovery at the end runs after `boxes` has
        // gone and expects no notice.
        QCOMPARE(boxes.shown().size(), 1);
        QVERIFY2(boxes.texts().first().contains(notice), qPrintable(boxes.texts().first()));
    }
    if (silentService)
        QVERIFY(m_service->openGate(fault.value("wait_for").toString()));
    QCOMPARE(kindRuns(*m_model), rows);
    QCOMPARE(m_model->cellText(1, 2), firstChannel);
    QCOMPARE(pagerLabel(*m_model, pagerOf(*m_model)), QStringLiteral("2/3页"));
    // A failed turn to page 3 must leave `page` at 2 as well. Were it moved on, the next click
    // would count from 3 and the check for 3/3 at the end would no longer show a turn from the
    // page displayed.
    QCOMPARE(m_model->page, 2);
    QVERIFY2(brokenChildCount(*m_model).isEmpty(), qPrintable(brokenChildCount(*m_model)));
    if (QTest::currentDataTag() == QLatin1String("HTTP 500")) {
        m_view->resize(1500, 1100);
        QVERIFY(!grabs::grabToPng(m_view.get(), QStringLiteral("chlist_failed_reload")).isEmpty());
    }

    // Once the service answers again, the next page comes.
    QVERIFY(m_service->clearFaults());
    FormPost::setLimitOverride(0);
    // The same click that failed in the "next" cases, now without a fault: 2 + 1 gives page 3.
    m_model->clickCell(m_model->index(pagerOf(*m_model), chlist::pagerColumns(chlist::ChannelPager).next));
    QCOMPARE(pagerLabel(*m_model, pagerOf(*m_model)), QStringLiteral("3/3页"));
}

void tst_chlistmodel::slowListIsAbandoned()
{
    load();
    // The service holds the request; the limit, shortened from 15000 ms,
    // ends the wait.
    FormPost::setLimitOverride(400);
    // The two uses are spent in turn: the first on the versions of 120002, the second on the
    // channel list loaded afterwards. Both are held behind the one gate opened at the end.
    QVERIFY(setFault("mvota.php:*", QJsonObject {{"wait_for", "silent"}, {"times", 2}}));
    {
        Boxes boxes(Boxes::ok(1));
        m_model->clickCell(m_model->index(rowOf(*m_model, "120002"), 15));
        QCOMPARE(boxes.texts(), QStringList {"网络请求超时!"});
    }
    // The block that timed out is there but empty, header and pager, with 2 channels above and 23
    // below. The timed-out channel load afterwards must leave exactly this shape.
    QCOMPARE(kindRuns(*m_model), QStringLiteral("4 1*2 5 8 1*23 7"));
    QCOMPARE(pagerLabel(*m_model, pagerOf(*m_model, "120002")), QStringLiteral("0/0页"));

    // The same for the channel level, which keeps the rows it shows.
    {
        Boxes boxes(Boxes::ok(1));
        load();
        QCOMPARE(boxes.texts(), QStringList {"网络请求超时!"});
    }
    QCOMPARE(kindRuns(*m_model), QStringLiteral("4 1*2 5 8 1*23 7"));
    // Lets the held requests go, so the service does not carry them into the next test.
    QVERIFY(m_service->openGate("silent"));
}

void tst_chlistmodel::answerArrivingAfterARebuildIsDropped()
{
    load();
    m_service->clearJournal();
    // While the versions of the first channel are held by the service, a
    // search rebuilds the table: they must not land below whatever row is
    // there now.
    QVERIFY(setFault("mvota.php:mainverlist", QJsonObject {{"wait_for", "versions"}, {"times", 1}}));
    // The gate opens while the search is under way, not after it: on a busy
    // machine the search's own request can wait for a connection until the
    // held one ends. Either way the answer comes after the rebuild began.
    QTimer::singleShot(0, m_model.get(), [this] {
        m_model->nameFilter = QStringLiteral("三国霸业");
        QTimer::singleShot(300, m_model.get(), [this] { QVERIFY(m_service->openGate("versions")); });
        load();
    });
    Boxes boxes;
    m_model->clickCell(m_model->index(rowOf(*m_model, "120001"), 15));
    QCOMPARE(boxes.shown(), QStringList());
    QStringList sent = journalActions();
    // Sorted because the two requests overlap, and the order in which they reach the journal is
    // not what this test is about.
    sent.sort();
    QCOMPARE(sent, (QStringList {"channellist", "mainverlist"}));
    // No 5, 2 or 8 in the shape: the late versions were dropped. The child count of 0 in row 1
    // shows that they were not counted for the new first channel either.
    QCOMPARE(kindRuns(*m_model), QStringLiteral("4 1*25 7"));
    QCOMPARE(m_model->cellText(1, 2), QStringLiteral("三国霸业-官方渠道"));
    QCOMPARE(m_model->cellText(1, chlist::ChildCountColumn), QStringLiteral("0"));

    // A channel load overtaken by a newer one leaves the newer page.
    m_service->clearJournal();
    QVERIFY(setFault("mvota.php:channellist", QJsonObject {{"wait_for", "overtaken"}, {"times", 1}}));
    // Runs inside the wait of the load for page 2 started further down. It lets that request
    // arrive first, completes a newer load, and then opens the gate for the older one.
    QTimer::singleShot(0, m_model.get(), [this] {
        // The held load (page 2, no search) has reached the service.
        QTRY_COMPARE_WITH_TIMEOUT(journalActions().size(), 1, 30000);
        m_model->nameFilter = QStringLiteral("官方");
        load();
        QVERIFY(m_service->openGate("overtaken"));
    });
    // Cleared before the outer load, so the held request goes out without a search and its reply
    // would bring a full page of other channels.
    m_model->nameFilter.clear();
    load(QStringLiteral("2"));
    QCOMPARE(lastRequest("channellist").value("chname").toString(), QStringLiteral("官方"));
    // Two channels are the result of the search for 官方. The page 2 that was held would have given
    // 25.
    QCOMPARE(kindRuns(*m_model), QStringLiteral("4 1*2 7"));
}

void tst_chlistmodel::requestsCarryFiltersAndOrder()
{
    m_model->nameFilter = QStringLiteral("应用宝");
    load(QStringLiteral("1"));
    QJsonObject request = lastRequest("channellist");
    // Whole objects are compared, so a field too many fails as well as one too few. An unset
    // filter or order must not be sent at all: this request has neither clientchid nor
    // order_field.
    QCOMPARE(request, (QJsonObject {{"action", "channellist"}, {"chid", kAccount}, {"pagecode", "1"},
                                    {"pagesize", "25"}, {"chname", "应用宝"}}));
    QCOMPARE(kindRuns(*m_model), QStringLiteral("4 1*2 7"));

    m_model->nameFilter.clear();
    // The field names differ between model and request: nameFilter travels as chname, chidFilter
    // as clientchid.
    m_model->chidFilter = QStringLiteral("sgby_");
    m_model->orderField = QStringLiteral("vercode");
    m_model->orderType = QStringLiteral("down");
    load(QStringLiteral("2"));
    request = lastRequest("channellist");
    QCOMPARE(request, (QJsonObject {{"action", "channellist"}, {"chid", kAccount}, {"pagecode", "2"},
                                    {"pagesize", "25"}, {"clientchid", "sgby_"}, {"order_field", "vercode"},
                                    {"order_type", "down"}}));
    QCOMPARE(pagerLabel(*m_model, pagerOf(*m_model)), QStringLiteral("2/2页"));

    // The model keeps its filters and order from load to load. They are cleared here so that
    // 120001 is on the first page again for the version requests.
    m_model->chidFilter.clear();
    m_model->orderField.clear();
    m_model->orderType.clear();
    load();
    // The sub version request needs an open main version, so the two levels are opened in turn and
    // each request is compared before the next click.
    m_model->clickCell(m_model->index(rowOf(*m_model, "120001"), 15));
    QCOMPARE(lastRequest("mainverlist"), (QJsonObject {{"action", "mainverlist"}, {"chid", kAccount},
                                                       {"pagecode", "1"}, {"pagesize", "25"}, {"subchid", "120001"}}));
    m_model->clickCell(m_model->index(rowOf(*m_model, "120001", "30"), 15));
    QCOMPARE(lastRequest("subverlist"),
             (QJsonObject {{"action", "subverlist"}, {"chid", kAccount}, {"pagecode", "1"}, {"pagesize", "25"},
                           {"subchid", "120001"}, {"mainver", "30"}}));
    // Every request is the account's envelope, sent as a form.
    for (const QJsonObject& line : m_service->journal("mvota.php")) {
        QCOMPARE(line.value("form").toString(), QStringLiteral("encrypted"));
        QCOMPARE(line.value("content_type").toString(), QStringLiteral("application/x-www-form-urlencoded"));
    }
}

void tst_chlistmodel::replyShapes_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");

    // The service may send a flag as number or as text, and both have to give the same label.
    // Column 32 names the action on offer and not the state: a channel with overflag 1 is offline
    // and offers 上线.
    QTest::newRow("revert set, as a number") << listReply({channelEntry({{"revertflag", 1}})}) << 31 << "已设回退";
    QTest::newRow("revert set, as a text") << listReply({channelEntry({{"revertflag", "1"}})}) << 31 << "已设回退";
    QTest::newRow("no revert") << listReply({channelEntry({{"revertflag", 0}})}) << 31 << "版本回退";
    QTest::newRow("offline, as a text") << listReply({channelEntry({{"overflag", "1"}})}) << 32 << "上线";
    QTest::newRow("offline, as a number") << listReply({channelEntry({{"overflag", 1}})}) << 32 << "上线";
    QTest::newRow("online") << listReply({channelEntry({{"overflag", "0"}})}) << 32 << "下线";
    QTest::newRow("no download limit") << listReply({channelEntry()}) << 7 << "12/无限制";
    QTest::newRow("download limit") << listReply({channelEntry({{"dloadmax", "500"}})}) << 7 << "12/500";
    QTest::newRow("numbers where texts were expected")
        << listReply({channelEntry({{"dloadcnt", 12}, {"dloadmax", 500}, {"vercode", 37}})}) << 7 << "12/500";
    QTest::newRow("version name and code") << listReply({channelEntry()}) << 5 << "2.0.1(37)";
    // With no name and no code the cell stays empty, where plain joining would leave a pair of
    // brackets.
    QTest::newRow("channel without a version")
        << listReply({channelEntry({{"gamevername", ""}, {"vercode", ""}})}) << 5 << "";
    QTest::newRow("page count as a number") << listReply({channelEntry()}, 4, 90) << 1 << "1/4页";
    QTest::newRow("page count as a text") << listReply({channelEntry()}, "4", "90") << 1 << "1/4页";
    // Without a page count it is worked out from the total: 90 channels at 25 to a page are 3.6
    // pages, rounded up to 4.
    QTest::newRow("no page count") << listReply({channelEntry()}, QJsonValue(), "90") << 1 << "1/4页";
    QJsonObject numericCode = listReply({channelEntry()});
    // Replaces the text "0" that listReply() puts in, so success has to be recognised from a
    // number too.
    numericCode.insert("code", 0);
    QTest::newRow("code as a number") << numericCode << 2 << "测试渠道";
    QJsonObject noMessage = listReply({channelEntry()});
    noMessage.remove("msg");
    QTest::newRow("no msg") << noMessage << 2 << "测试渠道";
}

void tst_chlistmodel::replyShapes()
{
    QFETCH(QJsonObject, reply);
    QFETCH(int, column);
    QFETCH(QString, text);

    QVERIFY(setFault("mvota.php:channellist", QJsonObject {{"reply", reply}, {"times", 1}}));
    Boxes boxes;
    load();
    QCOMPARE(boxes.shown(), QStringList());
    QCOMPARE(kindRuns(*m_model), QStringLiteral("4 1 7"));
    // The table is title row, one channel and pager. The column 1 cases look at the pager in row
    // 2, which has its label there, and the other columns at the channel in row 1.
    const int row = column == 1 ? 2 : 1;
    QCOMPARE(m_model->cellText(row, column), text);
}

void tst_chlistmodel::mainVersionRows()
{
    const QJsonArray versions {
        QJsonObject {{"subchid", "7001"}, {"gamever", "4"}, {"gamevername", "2.0.1"}, {"vercode", "37"},
                     {"dmd5", "0123456789abcdef0123456789abcdef"}, {"forceflag", "1"}, {"publishflag", "0"},
                     {"shellflag", "0"}, {"modifydate", "2025-03-14 16:22:05"}, {"verzippatch", "2"},
                     {"patchsize", "12.6MB"}, {"vercnt", "318"}, {"verdesc", "新增春节活动"},
                     {"newperm", "android.permission.CAMERA|android.permission.RECORD_AUDIO"},
                     {"durl", "http://example.com/a.apk"}},
    };
    // Both replies are set up before the load, each for a single use, so the click further down
    // gets the made-up version list and not the service's own data.
    QVERIFY(setFault("mvota.php:channellist", QJsonObject {{"reply", listReply({channelEntry()})}, {"times", 1}}));
    QVERIFY(setFault("mvota.php:mainverlist", QJsonObject {{"reply", listReply(versions)}, {"times", 1}}));
    load();
    m_model->clickCell(m_model->index(1, 15));
    QCOMPARE(kindRuns(*m_model), QStringLiteral("4 1 5 2 8 7"));
    // The list index is the column number. Column 18 has the package name although the version
    // entry sends none: it is taken over from the channel. Column 16 is the row kind, and 17 the
    // channel id.
    const QStringList expected {"0", "", "4", "0123456789abcdef0123456789abcdef", "2.0.1(37)", "强制升级", "未上线", "否",
                                "2025-03-14 16:22:05", "新完整APK差分", "12.6MB", "318", "新增春节活动", "", "", ">>",
                                "2", "7001", "com.example.game", "http://example.com/a.apk"};
    // Row 3 is the version, after the title, the channel and the block's header.
    for (int column = 0; column < expected.size(); ++column)
        QCOMPARE(m_model->cellText(3, column), expected.at(column));
    // New permissions: the warning icon and one line per permission.
    QStandardItem* state = m_model->item(3, 6);
    QVERIFY(!state->icon().isNull());
    // The permissions arrive joined by "|" and are shown one to a line below the explanation.
    QCOMPARE(state->toolTip(), QStringLiteral("此版本比上一版本多出以下权限，老版本热更到新版本无法获取到这些权限\n"
                                              "android.permission.CAMERA\nandroid.permission.RECORD_AUDIO"));
    // The count covers the whole block and not just the versions: header, one version and pager
    // make 3. The channel and the pager of its block both carry it.
    QCOMPARE(m_model->cellText(4, 0), QStringLiteral("3"));
    QCOMPARE(m_model->cellText(1, 0), QStringLiteral("3"));
    QCOMPARE(pagerLabel(*m_model, 4), QStringLiteral("1/1页"));
}

void tst_chlistmodel::displayRoles_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("column");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("foreground"); // invalid: the item's own
    QTest::addColumn<bool>("bold");

    const QColor white(255, 255, 255);
    const QColor page(216, 222, 228);
    // "Middle" and "outside" are about the block's coloured band: columns beyond it take the
    // colour of the page around it. Where foreground and background are the same, as in the
    // gamever column of sub rows, the text is in the cell but cannot be seen.
    QTest::newRow("title row") << 4 << 2 << QColor(21, 164, 252) << white << true;
    QTest::newRow("channel") << 1 << 2 << white << QColor() << false;
    QTest::newRow("channel pager") << 7 << 10 << white << QColor() << false;
    QTest::newRow("main header, middle") << 5 << 8 << QColor(111, 126, 149) << white << true;
    QTest::newRow("main header, outside") << 5 << 15 << white << white << true;
    QTest::newRow("main version, middle") << 2 << 8 << page << QColor() << false;
    QTest::newRow("main version, outside") << 2 << 1 << white << QColor() << false;
    QTest::newRow("main version offline") << 2 << 6 << page << QColor(255, 0, 0) << false;
    QTest::newRow("sub header, middle") << 6 << 8 << QColor(69, 92, 128) << white << true;
    QTest::newRow("sub header, gamever") << 6 << 2 << page << page << true;
    QTest::newRow("sub version, middle") << 3 << 5 << QColor(193, 205, 215) << QColor() << false;
    QTest::newRow("sub version, gamever") << 3 << 2 << page << page << false;
    QTest::newRow("sub version, edge") << 3 << 13 << page << QColor() << false;
    QTest::newRow("sub pager, gamever") << 9 << 2 << page << page << false;
}

void tst_chlistmodel::displayRoles()
{
    QFETCH(int, kind);
    QFETCH(int, column);
    QFETCH(QColor, background);
    QFETCH(QColor, foreground);
    QFETCH(bool, bold);

    load();
    // Opening 120003 and then its version 2 puts all nine row kinds into one table, so each case
    // finds its kind without steps of its own.
    m_model->clickCell(m_model->index(rowOf(*m_model, "120003"), 15));
    m_model->clickCell(m_model->index(rowOf(*m_model, "120003", "2"), 15));
    int row = -1;
    // Takes the first row of the kind. For kind 2 this is the newest version of 120003, which the
    // "main version offline" case relies on being offline.
    for (int r = 0; r < m_model->rowCount() && row < 0; ++r) {
        if (m_model->rowKind(r) == kind)
            row = r;
    }
    QVERIFY(row >= 0);
    const QModelIndex index = m_model->index(row, column);
    QCOMPARE(index.data(Qt::BackgroundRole).value<QBrush>().color(), background);
    const QVariant fore = index.data(Qt::ForegroundRole);
    // An invalid colour in the table means the model must give no foreground at all, leaving the
    // text to the default colour, so the variant is checked for being empty.
    if (foreground.isValid())
        QCOMPARE(fore.value<QBrush>().color(), foreground);
    else
        QVERIFY(!fore.isValid());
    const QFont font = index.data(Qt::FontRole).value<QFont>();
    QCOMPARE(font.family(), QStringLiteral("微软雅黑"));
    // Bold and size go together: the title and header rows are bold at 11 points, the others plain
    // at 10.
    QCOMPARE(font.pointSize(), bold ? 11 : 10);
    QCOMPARE(font.bold(), bold);
    QCOMPARE(index.data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
}

void tst_chlistmodel::deleteChannel_data()
{
    // `answers` are given to the boxes in turn, `boxes` are the beginnings of their texts, and
    // `actions` are the requests expected after the first load.
    QTest::addColumn<QString>("subchid");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<bool>("gone");

    const QList<int> ok {QMessageBox::Ok, QMessageBox::Ok};
    const QList<int> cancel {QMessageBox::Cancel};
    // A confirmed delete takes two requests. The first, with checked "0", lets the service ask for
    // confirmation; the second, with "1", deletes. The list is then fetched again.
    QTest::newRow("confirmed") << "120007" << QJsonObject {} << ok
                               << QStringList {"提示: 删除后不可恢复,确认删除该渠道?", "提示: 渠道 星穹战记-百度手机助手 已删除"}
                               << QStringList {"delchannel", "delchannel", "channellist"} << true;
    // After a refusal in the box no second request goes out and the list is not reloaded, so a
    // single delchannel remains.
    QTest::newRow("cancelled") << "120008" << QJsonObject {} << cancel
                               << QStringList {"提示: 删除后不可恢复,确认删除该渠道?"} << QStringList {"delchannel"}
                               << false;
    // A channel without versions goes at once: a result, and the list without it.
    QTest::newRow("deleted at once") << "120026" << QJsonObject {} << QList<int> {QMessageBox::Ok}
                                     << QStringList {"提示: 渠道 星穹战记-拇指玩 已删除"}
                                     << QStringList {"delchannel", "channellist"} << true;
    QTest::newRow("refused") << "120009"
                             << QJsonObject {{"reply", QJsonObject {{"code", "5"}, {"msg", "渠道正在更新"}, {"data", ""}}},
                                             {"times", 1}}
                             << QList<int> {QMessageBox::Ok} << QStringList {"错误: 渠道正在更新"}
                             << QStringList {"delchannel"} << false;
    QTest::newRow("transport") << "120009" << QJsonObject {{"status", 503}, {"times", 1}}
                               << QList<int> {QMessageBox::Ok} << QStringList {"错误: "} << QStringList {"delchannel"}
                               << false;
}

void tst_chlistmodel::deleteChannel()
{
    QFETCH(QString, subchid);
    QFETCH(QJsonObject, fault);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, actions);
    QFETCH(bool, gone);

    // 120026 is the first channel of page 2, as a page holds 25. The row check at the end would
    // prove nothing if its page had not been loaded.
    load(subchid == QLatin1String("120026") ? "2" : "1");
    // Drops the load from the journal, so that the first entry below is the delete request.
    m_service->clearJournal();
    if (!fault.isEmpty())
        QVERIFY(setFault("mvota.php:delchannel", fault));
    Boxes shown(answers);
    m_model->deleteChannel(subchid);
    QCOMPARE(shown.shown().size(), boxes.size());
    // Compared by their beginnings, since the transport error ends in words that are not fixed
    // here. The sizes are compared first, which keeps at(i) within the list.
    for (int i = 0; i < boxes.size(); ++i)
        QVERIFY2(shown.shown().at(i).startsWith(boxes.at(i)), qPrintable(shown.shown().at(i)));
    QCOMPARE(journalActions(), actions);
    const QList<QJsonObject> posts = m_service->journal("mvota.php");
    QCOMPARE(posts.first().value("map").toObject().value("checked").toString(), QStringLiteral("0"));
    if (actions.count("delchannel") == 2)
        QCOMPARE(posts.at(1).value("map").toObject().value("checked").toString(), QStringLiteral("1"));
    // Asks the service's database directly, so a delete that only took the row out of the table
    // does not pass.
    const QJsonArray left = m_service->sql("SELECT chid FROM channels WHERE chid = ?", {subchid});
    QCOMPARE(left.isEmpty(), gone);
    if (gone)
        QCOMPARE(rowOf(*m_model, subchid), -1);
}

void tst_chlistmodel::deleteVersion_data()
{
    QTest::addColumn<QString>("subchid");
    QTest::addColumn<QString>("gamever");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<bool>("gone");

    // 120010 has a single version, 120011 three (all online), 120023 two (the newest offline).
    QTest::newRow("only version, confirmed")
        << "120010" << "1" << QList<int> {QMessageBox::Ok, QMessageBox::Ok}
        << QStringList {"提示: 删除后不可恢复", "提示: 版本"} << QStringList {"delversion", "delversion", "channellist"}
        << true;
    // Unlike a cancelled channel delete, a cancelled version delete still fetches the channel list
    // again.
    QTest::newRow("online version, cancelled: the page again")
        << "120011" << "3" << QList<int> {QMessageBox::Cancel} << QStringList {"提示: 删除后不可恢复"}
        << QStringList {"delversion", "channellist"} << false;
    QTest::newRow("offline version goes at once")
        << "120023" << "2" << QList<int> {QMessageBox::Ok} << QStringList {"提示: 版本 1.0.2 已删除"}
        << QStringList {"delversion", "channellist"} << true;
    // `gone` is true though nothing was deleted: version 99 was not there to begin with, and the
    // check just asks whether it exists afterwards.
    QTest::newRow("unknown version") << "120012" << "99" << QList<int> {QMessageBox::Ok} << QStringList {"错误: 版本不存在"}
                                     << QStringList {"delversion", "channellist"} << true;
}

void tst_chlistmodel::deleteVersion()
{
    QFETCH(QString, subchid);
    QFETCH(QString, gamever);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, actions);
    QFETCH(bool, gone);

    // The delete is given its ids directly and needs no open version block; the load supplies the
    // page that is fetched again afterwards.
    load();
    m_service->clearJournal();
    Boxes shown(answers);
    m_model->deleteVersion(subchid, gamever);
    QCOMPARE(shown.shown().size(), boxes.size());
    for (int i = 0; i < boxes.size(); ++i)
        QVERIFY2(shown.shown().at(i).startsWith(boxes.at(i)), qPrintable(shown.shown().at(i)));
    QCOMPARE(journalActions(), actions);
    const QList<QJsonObject> posts = m_service->journal("mvota.php");
    const QJsonObject first = posts.first().value("map").toObject();
    // chklast plays the part that checked has for channels: "0" in the first request, and "1" once
    // the box has been confirmed.
    QCOMPARE(first.value("chklast").toString(), QStringLiteral("0"));
    QCOMPARE(first.value("delver").toString(), gamever);
    QCOMPARE(first.value("subchid").toString(), subchid);
    if (actions.count("delversion") == 2)
        QCOMPARE(posts.at(1).value("map").toObject().value("chklast").toString(), QStringLiteral("1"));
    // Both columns are in the condition, because version numbers repeat from channel to channel.
    const QJsonArray left =
        m_service->sql("SELECT gamever FROM main_versions WHERE subchid = ? AND gamever = ?", {subchid, gamever});
    QCOMPARE(left.isEmpty(), gone);
}

void tst_chlistmodel::release_data()
{
    QTest::addColumn<QString>("subchid");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("publishflag");

    // `value` is the state asked for, "0" offline and "1" online, and `publishflag` the one stored
    // afterwards. For the channel with a revert they differ: "1" is asked for, and "0" stays.
    QTest::newRow("offline") << "120014" << "0" << QStringList {} << "0";
    QTest::newRow("online") << "120018" << "1" << QStringList {} << "1";
    QTest::newRow("revert set") << "120006" << "1" << QStringList {"错误: 该渠道已经设置版本回退,请勿上线"} << "0";
}

void tst_chlistmodel::release()
{
    QFETCH(QString, subchid);
    QFETCH(QString, value);
    QFETCH(QStringList, boxes);
    QFETCH(QString, publishflag);

    // A search is set so that its fate can be seen: a release that went through drops it, a
    // refused one leaves it alone.
    m_model->nameFilter = QStringLiteral("星穹战记");
    load();
    m_service->clearJournal();
    const int row = rowOf(*m_model, subchid);
    QVERIFY(row >= 0);
    // In a channel row column 19 holds the current version number, which the request sends as
    // curver. In a main version row the same column is the download address.
    const QString gamever = m_model->cellText(row, 19);
    Boxes shown(Boxes::ok(boxes.size()));
    m_model->releaseVersion(subchid, value, m_model->index(row, 12), m_view.get());
    QCOMPARE(shown.shown(), boxes);
    const QJsonObject sent = m_service->journal("mvota.php").first().value("map").toObject();
    // Compared as a whole, so no field beyond these five may be sent.
    QCOMPARE(sent, (QJsonObject {{"action", "release"}, {"chid", kAccount}, {"subchid", subchid}, {"curver", gamever},
                                 {"release", value}}));
    const QJsonArray flag =
        m_service->sql("SELECT publishflag FROM main_versions WHERE subchid = ? AND gamever = ?", {subchid, gamever});
    QCOMPARE(flag.first().toObject().value("publishflag").toString(), publishflag);
    if (boxes.isEmpty()) {
        // Released: the search is dropped and the page shows the new state.
        QCOMPARE(m_model->nameFilter, QString());
        QCOMPARE(journalActions(), (QStringList {"release", "channellist"}));
        // The cell offers the opposite of what was just done: once online, the channel can be
        // taken offline. Its row is looked up again because the reload has rebuilt the table.
        QCOMPARE(m_model->cellText(rowOf(*m_model, subchid), 32), value == QLatin1String("1") ? "下线" : "上线");
    } else {
        QCOMPARE(m_model->nameFilter, QStringLiteral("星穹战记"));
        QCOMPARE(journalActions(), QStringList {"release"});
    }
}

void tst_chlistmodel::sortKeepsItsOrderOnlyWhenAnswered()
{
    load(QStringLiteral("2"));
    // Set after the load, so the table still shows page 2 without a search. The failed sort has to
    // leave this text in place, and the successful one has to clear it.
    m_model->nameFilter = QStringLiteral("应用");
    m_service->clearJournal();
    // Used up by the first sort, so the second one is answered normally without clearing faults.
    QVERIFY(setFault("mvota.php:channellist", QJsonObject {{"status", 500}, {"times", 1}}));
    const QString before = m_model->cellText(1, 2);
    {
        Boxes boxes(Boxes::ok(1));
        // The new order counts only once the list has arrived: on failure sortList() returns
        // false, and the order fields stay empty as they were.
        QVERIFY(!m_model->sortList(QStringLiteral("up"), QStringLiteral("chname"), m_view.get()));
        QCOMPARE(boxes.shown().size(), 1);
        QVERIFY(boxes.shown().first().startsWith(QStringLiteral("错误: ")));
    }
    QCOMPARE(m_model->orderField, QString());
    QCOMPARE(m_model->orderType, QString());
    QCOMPARE(m_model->nameFilter, QStringLiteral("应用"));
    QCOMPARE(m_model->cellText(1, 2), before);

    Boxes none;
    QVERIFY(m_model->sortList(QStringLiteral("down"), QStringLiteral("cpmeta"), m_view.get()));
    QCOMPARE(none.shown(), QStringList());
    // The request has no chname although a search was set just before, so the search is dropped
    // before sending. The page stays 2.
    QCOMPARE(lastRequest("channellist"), (QJsonObject {{"action", "channellist"}, {"chid", kAccount},
                                                       {"order_field", "cpmeta"}, {"order_type", "down"},
                                                       {"pagecode", "2"}, {"pagesize", "25"}}));
    QCOMPARE(m_model->orderField, QStringLiteral("cpmeta"));
    QCOMPARE(m_model->orderType, QStringLiteral("down"));
    QCOMPARE(m_model->nameFilter, QString());
    QCOMPARE(m_model->page, 2);
    QCOMPARE(pagerLabel(*m_model, pagerOf(*m_model)), QStringLiteral("2/3页"));
    // Page 2 of the ClientChIds in descending order.
    QStringList shown;
    // Leaves out the title in row 0 and the pager in the last row, which have no channel id to
    // sort by.
    for (int row = 1; row < m_model->rowCount() - 1; ++row)
        shown.append(m_model->cellText(row, 1));
    QStringList sorted = shown;
    std::sort(sorted.begin(), sorted.end(), std::greater<QString>());
    QCOMPARE(shown, sorted);
}

// Ctrl-C, TERM or a closed terminal ends the console while the sort's request
// waits: every loop returns, the request is given up, and that is no failure
// to tell in a box. The order stays the one shown.
void tst_chlistmodel::sortCutShortByTheConsoleEndTellsNothing()
{
    load();
    m_service->clearJournal();
    // HeldRequest works on the service without going through setFault(), so the flag is raised by
    // hand to have init() clear up after it.
    m_faulted = true;
    HeldRequest held(*m_service, QStringLiteral("mvota.php"), QStringLiteral("channellist"));
    QVERIFY(held.isSet());
    // What the termination signal's handler does once the GUI thread reads it.
    held.whenArrived([] { QCoreApplication::quit(); });
    // A box, even one that its loop returns at once, fails the test as it comes.
    ModalAnswerer none;
    // Starts as true, so the check for false also fails if the timer below did not run.
    bool sorted = true;
    // The sort is started from inside exec(), because quit() acts on loops that are already
    // running. The wait within sortList() is then nested in the main loop, as it is in the
    // console.
    QTimer::singleShot(0, this, [this, &sorted] {
        sorted = m_model->sortList(QStringLiteral("up"), QStringLiteral("chname"), m_view.get());
        // Ends exec() also when sortList() comes back without its request having arrived; the
        // check of arrived() then reports that instead of the test hanging.
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    QCOMPARE(held.arrived(), 1);
    QVERIFY(!sorted);
    QCOMPARE(none.toldCount(), 0);
    QCOMPARE(m_model->orderField, QString());
    QCOMPARE(m_model->orderType, QString());
}

QTEST_MAIN(tst_chlistmodel)
#include "tst_chlistmodel.moc"
