// The iOS subpackage and compression records pages offscreen against the
// stand-in's seeded records of the iOS demo account: cells, states and
// sizes, the row buttons and the state each waits for, replies that are no
// success, paging, the warning tooltip and the resource-sync guide.

#include "foundation/ServerUrls.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/widgets/ExternalLink.h"
#include "foundation/widgets/PageControls.h"
#include "ios/jobs/IosJobRecords.h"
#include "ios/jobs/ios_compress_record.h"
#include "ios/jobs/ios_record.h"
#include "jobs/TrialScript.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/IpaFixtureBuilder.h"
#include "support/JobFixtures.h"
#include "support/LogCapture.h"
#include "support/ModalAnswerer.h"
#include "support/MouseDrive.h"
#include "support/Patience.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/WidgetGrab.h"

#include <QIcon>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

// The account signed in by initTestCase(), the id each page is made with and the chid expected in
// the requests. deleteEmptyingTheLastPage() writes the same number literally in its SQL, so the
// two must change together.
constexpr int kChid = 80002;
// The link of each record that is given no other. buttonsActOnTheirRow() replaces it in the
// clicked record alone, so a click that took a neighbour's link would show up as this address.
const QString kLink = QStringLiteral("http://127.0.0.1:9/files/jobs/1/demo_trial.ipa");

// Keeps the addresses the pages open, in the order they were opened. The hook set in
// initTestCase() calls open() directly, and init() empties the list, so a test sees its own
// addresses and no earlier ones.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

// A record of either script; `more` replaces members, a null value removes one.
QJsonObject record(const QString& md5, const QJsonObject& more = {})
{
    // The defaults describe a finished record without a warning, and every value is text. The
    // types matter: cellsOfRecords() shows that a state, size or checked version sent as a number
    // is read differently from the same value as text.
    QJsonObject result {{"state", "3"},          {"oldname", "demo_v1.0.0.ipa"}, {"vername", "1.0.0"},
                        {"vercode", "100"},      {"chkvcode", "1"},              {"pkgname", "com.movane.demo"},
                        {"bmd5", md5},           {"smd5", QString(32, 'f')},     {"modifytime", "2025-04-01 10:00:00"},
                        {"ssize", "1572864"},    {"download", kLink}};
    // A default-constructed QJsonValue is null, so {"vercode", QJsonValue()} drops vercode from
    // the record. A record with a literal null member therefore can't be built here.
    for (auto it = more.begin(); it != more.end(); ++it) {
        if (it.value().isNull())
            result.remove(it.key());
        else
            result.insert(it.key(), it.value());
    }
    return result;
}

// The defaults use the types the pages read: the page count is a number and the page code is text.
// They describe page 2 of 3, whatever page the test asked for.
QJsonObject listReply(const QJsonArray& records, const QJsonValue& totalpage = 3, const QJsonValue& pagecode = "2")
{
    return {{"code", 0},
            {"msg", "success"},
            {"data", QJsonObject {{"list", records}, {"pagebar", QJsonObject {{"totalpage", totalpage}, {"pagecode", pagecode}}}}}};
}

// There is no "times" member here, because tests count on one fault answering again and again: in
// paging() a single injected list serves getList(1), the jump and the refresh. It holds until the
// same key is set again or cleanup() clears it.
QJsonObject fault(const QJsonObject& reply)
{
    return {{"reply", reply}};
}

QJsonObject okReply(const QJsonValue& data = QString())
{
    return {{"code", 0}, {"msg", "success"}, {"data", data}};
}

} // namespace

// One service and one sign-in serve the whole class, while the model and the faults last for one
// test. What a test changes in the service's stored records stays for the tests after it.
class tst_ios_records : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // Qt Test runs these slots in the order they are declared. deleteEmptyingTheLastPage() and
    // savedJobsAreListed() change the stored records, so tests that rely on the seeded counts and
    // row order have to stay above them.
    void recordTexts_data();
    void recordTexts();
    void seededRecordsOfBothPages();
    void cellsOfRecords_data();
    void cellsOfRecords();
    void buttonsActOnTheirRow_data();
    void buttonsActOnTheirRow();
    void cancelledDeleteSendsNothing_data();
    void cancelledDeleteSendsNothing();
    void unsuccessfulRepliesChangeNothing_data();
    void unsuccessfulRepliesChangeNothing();
    void paging_data();
    void paging();
    void deleteEmptyingTheLastPage();
    void warningTooltip();
    void syncGuideOpensTheArchive();
    void syncGuideOpensOnlyWebAddresses();
    void savedJobsAreListed();

private:
    // The data tables store the kind as a plain int and cast it back with Kind(kind), and
    // scriptOf() compares it with 0. Subpackage must stay 0 and Compression 1.
    enum Kind { Subpackage, Compression };

    // A page of that kind on a fresh model, wired and shown.
    std::unique_ptr<IosRecordPage> makePage(Kind kind);
    // The key is script and action joined by a colon, such as "sdktrialios.php:getList". The flag
    // is set before the service is asked, so cleanup() clears the faults even when setting one
    // reports failure.
    bool inject(const QString& key, const QJsonObject& value)
    {
        m_faulted = true;
        return m_service->setFault(key, value);
    }
    // Reads the display text from the model, not from the view. A row or column outside the model
    // gives an invalid index and so an empty string, which means a wrong index shows up as a text
    // mismatch and not as a crash.
    QString cell(int row, int column) const { return m_model->data(m_model->index(row, column)).toString(); }
    // Entries come in the order they were sent, which the tests use through first(), last() and
    // at(1). The action can be read from the entry itself, and the parameters are under its "map"
    // member.
    QList<QJsonObject> requests(const QString& script) const { return m_service->journal(script); }
    void clickCell(IosRecordPage* page, int row, int column);

    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
    // The page gets this as a raw pointer, so the model has to outlive the page's use of it. Pages
    // are locals of the test functions and are gone by the time cleanup() resets the model.
    std::unique_ptr<QStandardItemModel> m_model;
    UrlCatcher m_browser;
    bool m_faulted = false;
};


namespace {

// Takes an int because the data rows carry the kind as one and because Kind is private to the test
// class. Any value but 0 selects the compression script.
QString scriptOf(int kind)
{
    return kind == 0 ? QStringLiteral("sdktrialios.php") : QStringLiteral("sdkcomios.php");
}

} // namespace

void tst_ios_records::initTestCase()
{
    applyConsoleLook();
    // What the page hands to the browser is caught here.
    setWebAddressHookForTesting([this](const QUrl& url) {
        m_browser.open(url);
        return true;
    });
    m_work = std::make_unique<TempWorkDir>();
    m_service = std::make_unique<DevService>();
    // When initTestCase() fails, Qt Test runs none of the test functions, so a service that did
    // not start is reported once, with its own error text, and not as a failure of each test.
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    // The main_chid given here has to be the id that makePage() hands to the pages, since the
    // tests compare the chid of the sent requests with it.
    QVERIFY(signInIosForTest(*m_service, {{"plat", "i"}, {"main_chid", QString::number(kChid)}, {"subpack", "1"},
                                          {"compress", "1"}}));
}

void tst_ios_records::init()
{
    // Both records start empty for each test and each data row, so counts such as "two requests"
    // or "nothing opened" cover that row alone.
    m_browser.opened.clear();
    m_service->clearJournal();
}

void tst_ios_records::cleanup()
{
    // This runs after a failed test too, so an injected reply can't leak into the next one. The
    // flag spares the call to the service in tests that injected nothing.
    if (m_faulted)
        m_service->clearFaults();
    m_faulted = false;
    m_model.reset();
}

void tst_ios_records::cleanupTestCase()
{
    // The hook's lambda captures this test object, so it is taken out before anything it could
    // reach goes away. The rest follows in the reverse of the order in which initTestCase() made
    // it.
    setWebAddressHookForTesting({});
    m_service.reset();
    m_work.reset();
}

// init() is called while the concrete type is still known, and the page is then handed back as its
// base. The new model replaces m_model, so cell() and clickCell() refer to the page made last. No
// list is loaded here: each test calls getList() itself, and paging() checks what the page shows
// before that.
std::unique_ptr<IosRecordPage> tst_ios_records::makePage(Kind kind)
{
    m_model = std::make_unique<QStandardItemModel>();
    std::unique_ptr<IosRecordPage> page;
    if (kind == Subpackage) {
        auto records = std::make_unique<ios_record>(2, kChid, m_model.get(), QVector<item_data>());
        records->init();
        page = std::move(records);
    } else {
        auto records = std::make_unique<ios_compress_record>(kChid, m_model.get(), QVector<item_data>());
        records->init();
        page = std::move(records);
    }
    // The size is set so that the columns and rows the tests click have room on screen;
    // clickCell() fails on a cell whose centre lies outside the viewport.
    page->resize(1700, 800);
    page->show();
    return page;
}

// Clicks the centre of the cell as a user would, so the view's own mouse handling is tested too. A
// click may open a modal box and not return until that is answered, so callers set up their
// ModalAnswerer before calling this. A failed check here leaves only this helper: the failure is
// recorded, but the calling test goes on to its next line.
void tst_ios_records::clickCell(IosRecordPage* page, int row, int column)
{
    QTableView* view = page->tableView();
    view->scrollTo(m_model->index(row, column));
    const QRect rect = view->visualRect(m_model->index(row, column));
    QVERIFY2(rect.isValid() && view->viewport()->rect().contains(rect.center()), "cell not on screen");
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

void tst_ios_records::recordTexts_data()
{
    QTest::addColumn<QString>("bytes");
    QTest::addColumn<QString>("size");

    // Sizes are bytes divided by 1048576 with two decimals: 1572864 / 1048576 = 1.50.
    QTest::newRow("1.5 MiB") << "1572864" << "1.50M";
    QTest::newRow("nothing") << "0" << "0.00M";
    // 4831838208 is above 4294967296, so a size held in 32 bits would wrap; 4831838208 / 1048576 =
    // 4608.
    QTest::newRow("4.5 GiB") << "4831838208" << "4608.00M";
    // This has 20 digits and is larger than the largest unsigned 64-bit value,
    // 18446744073709551615. It gives the same text as zero, as do negative, malformed and empty
    // sizes.
    QTest::newRow("beyond 64 bits") << "99999999999999999999" << "0.00M";
    QTest::newRow("negative") << "-1048576" << "0.00M";
    QTest::newRow("not a number") << "1.5MB" << "0.00M";
    QTest::newRow("empty") << "" << "0.00M";
}

void tst_ios_records::recordTexts()
{
    QFETCH(QString, bytes);
    QFETCH(QString, size);
    QCOMPARE(IosJobRecords::sizeText(bytes), size);

    // The state texts, whatever the page's running text.
    QCOMPARE(IosJobRecords::stateText("1", "制作中"), QStringLiteral("制作中"));
    // The running text passed in matters for state "1" alone; a finished record reads the same on
    // both pages.
    QCOMPARE(IosJobRecords::stateText("3", "压缩中"), QStringLiteral("已完成"));
    // "13" contains both known codes, so it shows that the state is compared as a whole and not by
    // its start or by a search.
    for (const char* other : {"2", "0", "", "13"})
        QCOMPARE(IosJobRecords::stateText(other, "制作中"), QStringLiteral("失败"));
    // Page counts: a number only; page codes: text only.
    QCOMPARE(IosJobRecords::totalPageText({{"totalpage", 7}}), QStringLiteral("7"));
    // A count sent as text is read as 0, not converted. paging() shows the effect: the label reads
    // "1/0页" and each jump goes to page 1.
    QCOMPARE(IosJobRecords::totalPageText({{"totalpage", "7"}}), QStringLiteral("0"));
    QCOMPARE(IosJobRecords::totalPageText({}), QStringLiteral("0"));
    QCOMPARE(IosJobRecords::pageCodeText({{"pagecode", "2"}}), QStringLiteral("2"));
    QCOMPARE(IosJobRecords::pageCodeText({{"pagecode", 2}}), QString());
}

void tst_ios_records::seededRecordsOfBothPages()
{
    // Subpackaging: 26 seeded records, the newest first.
    auto page = makePage(Subpackage);
    QVERIFY(page->getList(1));
    // A page holds 20 records, so 26 make two pages: 20 rows here and the other 6 after the jump
    // below.
    QCOMPARE(m_model->rowCount(), 20);
    QCOMPARE(m_model->columnCount(), 13);
    QCOMPARE(page->paging()->label()->text(), QStringLiteral("1/2页"));
    QCOMPARE(page->paging()->pageBox()->value(), 1);
    // The checks on rows 0 to 3 depend on the seeded records and on their newest-first order. A
    // change to the seed, or a test that adds a record before this one, shifts them.
    QCOMPARE(cell(0, ios_record::StateColumn), QStringLiteral("制作中"));
    QCOMPARE(cell(1, ios_record::SizeColumn), QStringLiteral("4608.00M"));
    QCOMPARE(cell(2, ios_record::WarningColumn), ios_record::kSystemMadeText);
    QCOMPARE(cell(3, ios_record::StateColumn), QStringLiteral("失败"));
    QVERIFY(page->downloadUrl(1).startsWith(m_service->baseUrl() + "/files/jobs/"));
    QStringList states;
    for (int row = 0; row < m_model->rowCount(); ++row)
        states.append(cell(row, ios_record::StateColumn));
    for (const char* state : {"制作中", "已完成", "失败"})
        QVERIFY2(states.contains(QString::fromUtf8(state)), state);
    grabs::grabToPng(page.get(), "ios_record");
    // The jump button reads the page from the box, so the value is set first. Page 2 is within the
    // count of 2 that the first list brought; a page beyond the count would load page 1.
    page->paging()->pageBox()->setValue(2);
    page->paging()->jumpButton()->click();
    QCOMPARE(m_model->rowCount(), 6);
    QCOMPARE(page->paging()->label()->text(), QStringLiteral("2/2页"));

    // Compression: 13 seeded records.
    page = makePage(Compression);
    QVERIFY(page->getList(1));
    QCOMPARE(m_model->rowCount(), 13);
    QCOMPARE(m_model->columnCount(), 11);
    QCOMPARE(page->paging()->label()->text(), QStringLiteral("1/1页"));
    QCOMPARE(cell(0, ios_compress_record::StateColumn), QStringLiteral("已完成"));
    QCOMPARE(cell(0, ios_compress_record::SizeColumn), QStringLiteral("5120.00M"));
    // The version cell joins vername and vercode, as in "1.0.0(100)"; the seeded values vary, so
    // the shape is checked and not the text.
    QVERIFY(QRegularExpression("^\\d+\\.\\d+\\.\\d+\\(\\d+\\)$").match(cell(0, ios_compress_record::VersionColumn)).hasMatch());
    QCOMPARE(cell(0, ios_compress_record::TrialMd5Column).size(), 32);
    grabs::grabToPng(page.get(), "ios_compress_record");
}

void tst_ios_records::cellsOfRecords_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QJsonObject>("more");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("size");
    QTest::addColumn<bool>("warned");
    // Subpackaging rows leave this empty, and cellsOfRecords() does not compare it for them.
    QTest::addColumn<QString>("version"); // compression page

    QTest::newRow("done, 1.5 MiB") << 0 << QJsonObject() << "已完成" << "1.50M" << false << "";
    // The warning needs chkvcode to be the text "0". The three rows after this one show that an
    // empty value, a missing member and the number 0 each bring none.
    QTest::newRow("made by the system") << 0 << QJsonObject {{"chkvcode", "0"}} << "已完成" << "1.50M" << true << "";
    QTest::newRow("checked version empty") << 0 << QJsonObject {{"chkvcode", ""}} << "已完成" << "1.50M" << false << "";
    QTest::newRow("checked version missing") << 0 << QJsonObject {{"chkvcode", QJsonValue()}} << "已完成" << "1.50M"
                                             << false << "";
    QTest::newRow("checked version as a number") << 0 << QJsonObject {{"chkvcode", 0}} << "已完成" << "1.50M" << false
                                                 << "";
    QTest::newRow("above 4 GiB") << 0 << QJsonObject {{"ssize", "4831838208"}} << "已完成" << "4608.00M" << false << "";
    // A number is no text, so it is read as no size at all: "0.00M", though the same digits as
    // text give "1.50M".
    QTest::newRow("size as a number") << 0 << QJsonObject {{"ssize", 1572864}} << "已完成" << "0.00M" << false << "";
    QTest::newRow("making") << 0 << QJsonObject {{"state", "1"}} << "制作中" << "1.50M" << false << "";
    QTest::newRow("state as a number") << 0 << QJsonObject {{"state", 3}} << "失败" << "1.50M" << false << "";
    QTest::newRow("compressed") << 1 << QJsonObject() << "已完成" << "1.50M" << false << "1.0.0(100)";
    QTest::newRow("compressing") << 1 << QJsonObject {{"state", "1"}} << "压缩中" << "1.50M" << false << "1.0.0(100)";
    QTest::newRow("compressed above 4 GiB") << 1 << QJsonObject {{"ssize", "5368709120"}} << "已完成" << "5120.00M"
                                            << false << "1.0.0(100)";
    // Without vercode the brackets stay, with nothing between them.
    QTest::newRow("no version code") << 1 << QJsonObject {{"vercode", QJsonValue()}} << "已完成" << "1.50M" << false
                                     << "1.0.0()";
}

void tst_ios_records::cellsOfRecords()
{
    QFETCH(int, kind);
    QFETCH(QJsonObject, more);
    QFETCH(QString, state);
    QFETCH(QString, size);
    QFETCH(bool, warned);
    QFETCH(QString, version);
    // The reply has to be in place before getList() is called. It holds a single record, so row 0
    // is the one described by the data row.
    QVERIFY(inject(scriptOf(kind) + ":getList", fault(listReply({record(QString(32, 'a'), more)}))));
    auto page = makePage(Kind(kind));
    QVERIFY(page->getList(1));
    QCOMPARE(m_model->rowCount(), 1);
    if (kind == Subpackage) {
        QCOMPARE(cell(0, ios_record::StateColumn), state);
        QCOMPARE(cell(0, ios_record::SizeColumn), size);
        QCOMPARE(cell(0, ios_record::FileNameColumn), QStringLiteral("demo_v1.0.0.ipa"));
        QCOMPARE(cell(0, ios_record::Md5Column), QString(32, 'a'));
        const QModelIndex warning = m_model->index(0, ios_record::WarningColumn);
        QCOMPARE(warning.data().toString(), warned ? ios_record::kSystemMadeText : QString());
        // The icon and the text of the warning go together: a record without the warning must have
        // neither.
        QCOMPARE(!warning.data(Qt::DecorationRole).value<QIcon>().isNull(), warned);
    } else {
        QCOMPARE(cell(0, ios_compress_record::StateColumn), state);
        QCOMPARE(cell(0, ios_compress_record::SizeColumn), size);
        QCOMPARE(cell(0, ios_compress_record::VersionColumn), version);
        QCOMPARE(cell(0, ios_compress_record::Md5Column), QString(32, 'a'));
        QCOMPARE(cell(0, ios_compress_record::TrialMd5Column), QString(32, 'f'));
    }
}

void tst_ios_records::buttonsActOnTheirRow_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QJsonValue>("state"); // undefined: no state member
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("notice");   // the notice shown instead, if any
    QTest::addColumn<QString>("action");   // the request sent, if any
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("reload");   // the page loaded afterwards, if any

    // The value is a QJsonValue and not a QString, so that "missing" can be told apart from
    // "empty": undefined takes the member out of the record, while "" leaves it there with no
    // text.
    struct State {
        const char* name;
        QJsonValue value;
    };
    const QList<State> states {{"making", "1"}, {"done", "3"}, {"failed", "2"}, {"empty", ""},
                               {"missing", QJsonValue(QJsonValue::Undefined)}};
    for (const State& state : states) {
        // An undefined value turns into an empty string here, so "missing" and "empty" expect the
        // same: neither done nor running. Such a record can be redone and deleted like a failed
        // one, but neither downloaded nor synced.
        const QString s = state.value.toString();
        const bool done = s == "3";
        const bool running = s == "1";
        // Hands back a pointer because newRow() returns a reference, which lets each call below go
        // on with <<. The formatted name is a temporary; newRow() copies it.
        const auto row = [&](const char* what, int kind) {
            return &QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3").arg(kind == 0 ? "subpackage" : "compression", what, state.name)));
        };
        // Subpackaging.
        *row("download", 0) << 0 << state.value << int(ios_record::DownloadColumn)
                            << (done ? "" : "请在小包制作完成后,点击下载") << "" << "" << "";
        *row("redo", 0) << 0 << state.value << int(ios_record::RedoColumn)
                        << (running ? "请在小包制作完成或失败情况下,点击重新制作" : "")
                        << (running ? "" : "redoTrial") << "RedoTrial" << (running ? "" : "1");
        *row("delete", 0) << 0 << state.value << int(ios_record::DeleteColumn) << "" << "delTrial" << "DelTrial"
                          << "2";
        *row("sync", 0) << 0 << state.value << int(ios_record::SyncColumn) << (done ? "" : "请在小包制作完成后,点击同步")
                        << (done ? "resPath" : "") << "ResPath" << "";
        // Compression.
        *row("download", 1) << 1 << state.value << int(ios_compress_record::DownloadColumn)
                            << (done ? "" : "请在小包压缩完成后,点击下载") << "" << "" << "";
        *row("redo", 1) << 1 << state.value << int(ios_compress_record::RedoColumn)
                        << (running ? "请在小包压缩完成或失败情况下,点击重新制作" : "")
                        << (running ? "" : "redoComIos") << "Get_List" << (running ? "" : "1");
        *row("delete", 1) << 1 << state.value << int(ios_compress_record::DeleteColumn) << "" << "delCompress"
                          << "DelCompress" << "2";
    }
}

void tst_ios_records::buttonsActOnTheirRow()
{
    QFETCH(int, kind);
    QFETCH(QJsonValue, state);
    QFETCH(int, column);
    QFETCH(QString, notice);
    QFETCH(QString, action);
    QFETCH(QString, tag);
    QFETCH(QString, reload);
    const QString script = scriptOf(kind);

    // The clicked record between two others of another state, on page 2 of 3.
    const QString md5 = QString(32, 'c');
    // The link differs from the neighbours' links, so the address that reaches the browser tells
    // which row was used.
    QJsonObject clicked = record(md5, {{"download", "https://cdn.example.test/clicked.ipa"}});
    if (state.isUndefined())
        clicked.remove("state");
    else
        clicked.insert("state", state);
    // The neighbours get a state that leads elsewhere: a clicked "3" stands between two "2", any
    // other state between two "3". With a failed record clicked, a download that looked at a
    // neighbour would open a link and not show the notice.
    const QString otherState = state.toString() == "3" ? "2" : "3";
    const QJsonArray records {record(QString(32, 'b'), {{"state", otherState}}), clicked,
                              record(QString(32, 'd'), {{"state", otherState}})};
    QVERIFY(inject(script + ":getList", fault(listReply(records))));
    if (!action.isEmpty()) {
        // The sync guide needs a resource path in the reply's data; the other actions are given an
        // empty text.
        const QJsonValue data = action == "resPath"
            ? QJsonValue(QJsonObject {{"fullrespath", "mvres/80002/com.movane.demo/100/7/20250401_1/"}})
            : QJsonValue(QString());
        QVERIFY(inject(script + ":" + action, fault(okReply(data))));
    }
    auto page = makePage(Kind(kind));
    QVERIFY(page->getList(2));
    QCOMPARE(m_model->rowCount(), 3);
    // The request of getList(2) is dropped, so what the journal holds from here on comes from the
    // click.
    m_service->clearJournal();

    LogCapture log;
    ModalAnswerer boxes;
    // Answers have to be lined up before the click. A delete asks for confirmation and a notice
    // has an OK button, one Ok each; the sync guide is simply closed. When none of these applies,
    // no answer is lined up.
    if (column == (kind == 0 ? int(ios_record::DeleteColumn) : int(ios_compress_record::DeleteColumn)))
        boxes.press(QMessageBox::Ok);
    if (!notice.isEmpty())
        boxes.press(QMessageBox::Ok);
    if (action == "resPath")
        boxes.close();
    clickCell(page.get(), 1, column);
    QVERIFY2(boxes.done(), qPrintable(boxes.error()));

    // For a redo of a failed compression record this is redoComIos followed by getList with
    // pagecode "1". A record whose state blocks the button leaves it empty.
    const QList<QJsonObject> sent = requests(script);
    if (!notice.isEmpty()) {
        QCOMPARE(boxes.title(), QStringLiteral("提示"));
        QCOMPARE(boxes.text(), notice);
        QVERIFY(sent.isEmpty());
        QVERIFY(m_browser.opened.isEmpty());
        return;
    }
    if (action.isEmpty()) {
        // 下载 of a finished record: its own link, in the browser.
        QCOMPARE(m_browser.opened, QList<QUrl> {QUrl("https://cdn.example.test/clicked.ipa")});
        QVERIFY(sent.isEmpty());
        return;
    }
    QVERIFY(!sent.isEmpty());
    // The md5 checked below is the middle record's; the neighbours have 'b' and 'd' in its place,
    // so the right action sent for the wrong row fails too.
    const QJsonObject request = sent.first().value("map").toObject();
    QCOMPARE(request.value("action").toString(), action);
    QCOMPARE(request.value("md5").toString(), md5);
    QCOMPARE(request.value("chid").toString(), QString::number(kChid));
    QVERIFY2(log.contains("FUNCTION:\t" + tag), qPrintable(log.messages().join('\n')));
    if (action == "resPath") {
        QCOMPARE(request.value("vercode").toString(), QStringLiteral("100"));
        QCOMPARE(request.value("pkgname").toString(), QStringLiteral("com.movane.demo"));
        QCOMPARE(boxes.title(), QStringLiteral("同步指引"));
    }
    // Of the buttons that send a request, sync is the one that loads nothing afterwards, so its
    // request stands alone and the rows stay.
    if (reload.isEmpty()) {
        QCOMPARE(sent.size(), 1);
        QCOMPARE(m_model->rowCount(), 3);
        return;
    }
    // The action comes first and the reload second. The injected list answers the reload as well,
    // so there are still 3 rows, even after a delete.
    QCOMPARE(sent.size(), 2);
    const QJsonObject list = sent.last().value("map").toObject();
    QCOMPARE(list.value("action").toString(), QStringLiteral("getList"));
    QCOMPARE(list.value("pagecode").toString(), reload);
    QCOMPARE(m_model->rowCount(), 3);
}

void tst_ios_records::cancelledDeleteSendsNothing_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("subpackage") << 0;
    QTest::newRow("compression") << 1;
}

void tst_ios_records::cancelledDeleteSendsNothing()
{
    QFETCH(int, kind);
    auto page = makePage(Kind(kind));
    QVERIFY(page->getList(1));
    m_service->clearJournal();
    const int column = kind == 0 ? int(ios_record::DeleteColumn) : int(ios_compress_record::DeleteColumn);
    // Cancel and closing the box from its title bar must both count as a no; 0 stands for the
    // latter. Both rounds use the same page, and the journal is checked once after them.
    for (int answer : {int(QMessageBox::Cancel), 0}) {
        ModalAnswerer boxes;
        if (answer == 0)
            boxes.close(); // closed from its title bar
        else
            boxes.press(answer);
        clickCell(page.get(), 0, column);
        QVERIFY2(boxes.done(), qPrintable(boxes.error()));
        QCOMPARE(boxes.text(), QStringLiteral("删除后不可恢复! 大小包都会删除, 确认删除?"));
    }
    QVERIFY(requests(scriptOf(kind)).isEmpty());
    QCOMPARE(m_model->rowCount(), kind == 0 ? 20 : 13);
}

void tst_ios_records::unsuccessfulRepliesChangeNothing_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("text"); // what the error box shows

    // Four kinds of failure: JSON without a result code, a code sent as text, a body that is no
    // JSON, and an HTTP 503. In the first, msg says "success", so the message alone must not pass
    // for one.
    const QJsonObject noCode = fault({{"msg", "success"}, {"data", ""}});
    const QJsonObject codeText = fault({{"code", "7"}, {"msg", "记录不存在"}, {"data", ""}});
    const QJsonObject notJson {{"malformed", "<html>502 Bad Gateway</html>"}};
    const QJsonObject lost {{"status", 503}};
    const QList<QPair<const char*, QJsonObject>> faults {
        {"without a code", noCode}, {"code as text", codeText}, {"not JSON", notJson}, {"lost", lost}};
    for (const auto& one : faults) {
        // A reply with the code "7" is taken as the service's refusal, so the box shows its msg.
        // The other three have no usable answer, and the box is known by the request's tag.
        const bool refused = one.second == codeText;
        const auto row = [&](const char* what) { return &QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(what, one.first))); };
        *row("subpackage list") << 0 << "getList" << one.second << (refused ? "记录不存在" : "Get_List");
        *row("subpackage delete") << 0 << "delTrial" << one.second << (refused ? "记录不存在" : "DelTrial");
        *row("subpackage redo") << 0 << "redoTrial" << one.second << (refused ? "记录不存在" : "RedoTrial");
        *row("subpackage sync") << 0 << "resPath" << one.second << (one.second == lost ? "ResPath" : "同步资源失败");
        *row("compression list") << 1 << "getList" << one.second << (refused ? "记录不存在" : "Get_List");
        *row("compression delete") << 1 << "delCompress" << one.second << (refused ? "记录不存在" : "DelCompress");
        *row("compression redo") << 1 << "redoComIos" << one.second << (refused ? "记录不存在" : "Get_List");
    }
}

void tst_ios_records::unsuccessfulRepliesChangeNothing()
{
    QFETCH(int, kind);
    QFETCH(QString, action);
    // From here on the name stands for the fetched reply and hides the helper fault(). The value
    // is already complete, so it goes to inject() as it is.
    QFETCH(QJsonObject, fault);
    QFETCH(QString, text);
    const QString script = scriptOf(kind);
    auto page = makePage(Kind(kind));
    QVERIFY(page->getList(1));
    const int rows = m_model->rowCount();
    // A finished record: every button acts on it.
    int row = 0;
    // Column 0 is read as the state on both pages. The seeded order decides which row this finds,
    // and the check below fails if page 1 has no finished record.
    while (row < rows && cell(row, 0) != QStringLiteral("已完成"))
        ++row;
    QVERIFY(row < rows);
    const QString firstMd5 = cell(0, kind == 0 ? int(ios_record::Md5Column) : int(ios_compress_record::Md5Column));
    // Set after the first list has loaded, so there are rows and a page label that the failure
    // could disturb.
    QVERIFY(inject(script + ":" + action, fault));
    m_service->clearJournal();

    ModalAnswerer boxes;
    // A delete brings two boxes, the confirmation and then the error, so it needs two Ok answers;
    // the others need one.
    if (action.startsWith("del"))
        boxes.press(QMessageBox::Ok);
    boxes.press(QMessageBox::Ok);
    if (action == "getList") {
        QVERIFY(!page->getList(2));
    } else {
        // Keyed by action, since the column numbers of the two pages belong to separate enums.
        // getList is not among them: it has no button in the row and is called directly above.
        const QMap<QString, int> columns {{"delTrial", ios_record::DeleteColumn},
                                          {"redoTrial", ios_record::RedoColumn},
                                          {"resPath", ios_record::SyncColumn},
                                          {"delCompress", ios_compress_record::DeleteColumn},
                                          {"redoComIos", ios_compress_record::RedoColumn}};
        clickCell(page.get(), row, columns.value(action));
    }
    QVERIFY2(boxes.done(), qPrintable(boxes.error()));
    QCOMPARE(boxes.title(), QStringLiteral("错误"));
    QVERIFY2(boxes.text().contains(text), qPrintable(boxes.text()));
    // Asked once, nothing reloaded, the rows as they were.
    const QList<QJsonObject> sent = requests(script);
    // Exactly one request means that the failed one was not repeated and that no reload followed
    // it.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().value("action").toString(), action);
    QCOMPARE(m_model->rowCount(), rows);
    QCOMPARE(cell(0, kind == 0 ? int(ios_record::Md5Column) : int(ios_compress_record::Md5Column)), firstMd5);
    // The label still gives page 1 of the seeded count: 26 records make 2 pages, 13 make 1.
    QCOMPARE(page->paging()->label()->text(), QStringLiteral("1/%1页").arg(kind == 0 ? 2 : 1));
    QVERIFY(m_browser.opened.isEmpty());
}

void tst_ios_records::paging_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("subpackage") << 0;
    QTest::newRow("compression") << 1;
}

void tst_ios_records::paging()
{
    QFETCH(int, kind);
    const QString script = scriptOf(kind);
    auto page = makePage(Kind(kind));
    QSpinBox* box = page->paging()->pageBox();
    // Before the first list: nothing on the label, page 1 in the box.
    QVERIFY(page->paging()->label()->text().isEmpty());
    QCOMPARE(box->value(), 1);

    // A full page, then a list of 3: 3 rows.
    QJsonArray full;
    // The digests run from 32 times 'a' to 32 times 't', so no two of the 20 records share one.
    for (int i = 0; i < 20; ++i)
        full.append(record(QString(32, QChar('a' + i))));
    QVERIFY(inject(script + ":getList", fault(listReply(full, 2, "1"))));
    QVERIFY(page->getList(1));
    QCOMPARE(m_model->rowCount(), 20);
    // Replaces the list injected before under the same key. A shorter list after a full one shows
    // that rows of the previous page are not left behind.
    QVERIFY(inject(script + ":getList", fault(listReply({full[0], full[1], full[2]}, 2, "2"))));
    QVERIFY(page->getList(2));
    QCOMPARE(m_model->rowCount(), 3);
    QCOMPARE(page->paging()->label()->text(), QStringLiteral("2/2页"));
    QCOMPARE(box->value(), 2);
    // Row 3 had a record on the full page before and has none now, so a link kept from that page
    // would show here.
    QCOMPARE(page->downloadUrl(3), QString());

    // A page count sent as text counts as none: every jump and refresh loads page 1.
    QVERIFY(inject(script + ":getList", fault(listReply({full[0]}, "5", "1"))));
    QVERIFY(page->getList(1));
    QCOMPARE(page->paging()->label()->text(), QStringLiteral("1/0页"));
    // The box asks for page 2, but the count is 0, so both buttons fall back to page 1. The
    // journal is cleared in each round, so last() is that button's request.
    for (QPushButton* button : {page->paging()->jumpButton(), page->refreshButton()}) {
        m_service->clearJournal();
        box->setValue(2);
        button->click();
        QCOMPARE(requests(script).last().value("map").toObject().value("pagecode").toString(), QStringLiteral("1"));
    }

    // A page in the box within the count is loaded; beyond it, page 1.
    QVERIFY(inject(script + ":getList", fault(listReply(full, 7, "3"))));
    QVERIFY(page->getList(3));
    m_service->clearJournal();
    // The last page itself still counts as within the range: 7 of 7 is loaded as asked.
    box->setValue(7);
    page->paging()->jumpButton()->click();
    QCOMPARE(requests(script).last().value("map").toObject().value("pagecode").toString(), QStringLiteral("7"));

    // Pages beyond 99 can be chosen when the service has them.
    QVERIFY(inject(script + ":getList", fault(listReply(full, 200, "150"))));
    // A QSpinBox stops at 99 unless its maximum is raised, so without following the page count the
    // box would show 99 here and not 150.
    QVERIFY(page->getList(150));
    QCOMPARE(page->paging()->label()->text(), QStringLiteral("150/200页"));
    QCOMPARE(box->value(), 150);

    // A jump past the last page whose load fails: the rows are gone, and
    // the compression page's box shows the page it asked for.
    QVERIFY(inject(script + ":getList", fault(listReply(full, 2, "1"))));
    QVERIFY(page->getList(1));
    // The count is 2, so the jump asks for page 1, and that request then fails. The reply is
    // swapped after the good list has loaded, so there are rows to lose.
    box->setValue(3);
    QVERIFY(inject(script + ":getList", {{"status", 503}}));
    ModalAnswerer failed(QMessageBox::Ok);
    page->paging()->jumpButton()->click();
    QVERIFY2(failed.done(), qPrintable(failed.error()));
    QCOMPARE(failed.title(), QStringLiteral("错误"));
    QCOMPARE(m_model->rowCount(), 0);
    // The subpackaging page leaves the box at the 3 that was typed in; the compression page sets
    // it to the 1 it asked for.
    QCOMPARE(box->value(), kind == 0 ? 3 : 1);
}

void tst_ios_records::deleteEmptyingTheLastPage()
{
    // 21 subpackaging records: the last page holds one.
    const QJsonArray extra = m_service->sql("SELECT id FROM jobs WHERE account_id = 80002 AND script = 'sdktrialios.php' "
                                            "ORDER BY id LIMIT 5");
    // Of the 26 seeded records the five with the lowest ids go, leaving 21: 20 on page 1 and one
    // on page 2. No reply is injected in this test, because the service itself has to count its
    // pages again after the delete.
    for (const QJsonValue& row : extra)
        m_service->sql("DELETE FROM jobs WHERE id = ?", {QString::number(row.toObject().value("id").toInt())});
    auto page = makePage(Subpackage);
    QVERIFY(page->getList(2));
    QCOMPARE(m_model->rowCount(), 1);
    QCOMPARE(page->paging()->label()->text(), QStringLiteral("2/2页"));
    const QString md5 = cell(0, ios_record::Md5Column);

    m_service->clearJournal();
    ModalAnswerer ok(QMessageBox::Ok);
    clickCell(page.get(), 0, ios_record::DeleteColumn);
    QVERIFY2(ok.done(), qPrintable(ok.error()));
    QVERIFY(jobfixtures::job(*m_service, "sdktrialios.php", md5).isEmpty());
    // The page shown was asked for again; it is gone, so the new last page shows.
    QStringList pages;
    // The delete goes to the same script, so the journal is filtered down to the list requests.
    for (const QJsonObject& line : requests("sdktrialios.php"))
        if (line.value("action").toString() == "getList")
            pages.append(line.value("map").toObject().value("pagecode").toString());
    // With the last record of page 2 gone, 20 are left and there is one page. Asking for page 2
    // again finds it gone, and page 1 is asked for next.
    QCOMPARE(pages, (QStringList {"2", "1"}));
    QCOMPARE(m_model->rowCount(), 20);
    QCOMPARE(page->paging()->label()->text(), QStringLiteral("1/1页"));
}

void tst_ios_records::warningTooltip()
{
    QVERIFY(inject("sdktrialios.php:getList",
                   fault(listReply({record(QString(32, 'a'), {{"chkvcode", "0"}}), record(QString(32, 'b'))}))));
    auto page = makePage(Subpackage);
    QVERIFY(page->getList(1));
    QTableView* view = page->tableView();
    // The hover needs a window that is really on screen, since it is sent to a position in the
    // view.
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    const auto hoverOver = [&](int row, int column) {
        const QRect rect = view->visualRect(m_model->index(row, column));
        mouse::hover(view->viewport(), rect.center());
    };
    hoverOver(0, ios_record::WarningColumn);
    QTRY_COMPARE(QToolTip::text(), ios_record::kSystemMadeText);
    // A tooltip goes a moment after hideText(), so its end is waited for. Otherwise the old text
    // could still be there for the check that no tooltip shows.
    QToolTip::hideText();
    QTRY_VERIFY(QToolTip::text().isEmpty());
    // Another column, and the column of a record without the warning: none
    // (a tooltip comes with the move itself).
    hoverOver(0, ios_record::FileNameColumn);
    hoverOver(1, ios_record::WarningColumn);
    QVERIFY(QToolTip::text().isEmpty());
}

void tst_ios_records::syncGuideOpensTheArchive()
{
    auto page = makePage(Subpackage);
    QVERIFY(page->getList(1));
    int row = 0;
    while (row < m_model->rowCount() && cell(row, ios_record::StateColumn) != QStringLiteral("已完成"))
        ++row;
    QVERIFY(row < m_model->rowCount());
    // The resource path is read from the service's own record, so the guide and the requests are
    // compared with stored data and not with what the page says.
    const QJsonObject job = jobfixtures::job(*m_service, "sdktrialios.php", cell(row, ios_record::Md5Column));
    const QString resPath = job.value("respath").toString();
    QVERIFY(!resPath.isEmpty());
    m_service->clearJournal();

    ModalAnswerer guide;
    QStringList clipped;
    // The callback gets the open guide and leaves it open: it takes the picture, looks for cut-off
    // labels and sets up the click. The labels are collected and compared after the guide has
    // gone.
    guide.leave([&clipped](QWidget* dialog) {
        grabs::grabToPng(dialog, "ios_record_sync");
        // Every line of the guide shows whole.
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->isVisible() && !label->text().isEmpty() && label->sizeHint().width() > label->width())
                clipped.append(label->text());
        QPointer<QWidget> shown(dialog);
        QPushButton* download = nullptr;
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("下载"))
                download = button;
        QVERIFY(download);
        // The click waits for the event loop, so that this callback has returned first. With the
        // dialog as its context, the timer is dropped if the dialog goes earlier. The click may
        // itself end the guide, hence the guarded pointer before close().
        QTimer::singleShot(0, dialog, [download, shown] {
            download->click();
            if (shown)
                shown->close();
        });
    });
    clickCell(page.get(), row, ios_record::SyncColumn);
    QVERIFY2(guide.done(), qPrintable(guide.error()));
    QCOMPARE(guide.title(), QStringLiteral("同步指引"));
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join('\n')));
    // The archive is named after the last part of the path. For a path ending in "/7/20250401_1/",
    // the last 11 characters are "20250401_1/"; without the slash that gives "20250401_1.zip".
    QVERIFY2(guide.text().contains(QString(resPath.right(11)).remove('/') + ".zip"), qPrintable(guide.text()));

    const QList<QJsonObject> sent = requests("sdktrialios.php");
    // One request fetches the path when the guide is opened, the second fetches the archive's
    // address when its button is clicked. The second must hand back the path unchanged.
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(0).value("action").toString(), QStringLiteral("resPath"));
    const QJsonObject download = sent.at(1).value("map").toObject();
    QCOMPARE(download.value("action").toString(), QStringLiteral("resDownload"));
    QCOMPARE(download.value("resPath").toString(), resPath);
    QCOMPARE(download.value("chid").toString(), QString::number(kChid));
    QCOMPARE(m_browser.opened.size(), 1);
    QVERIFY2(m_browser.opened.first().toString().startsWith(m_service->baseUrl() + "/files/jobs/"),
             qPrintable(m_browser.opened.first().toString()));
    QVERIFY(m_browser.opened.first().toString().endsWith(".zip"));
}

void tst_ios_records::syncGuideOpensOnlyWebAddresses()
{
    // The archive's address and a record's link that are local files open nothing.
    QVERIFY(inject("sdktrialios.php:getList",
                   fault(listReply({record(QString(32, 'a'), {{"download", "file:///etc/passwd"}})}))));
    // Both replies are successes, so the guide opens normally and the address of the archive is
    // the one thing left to refuse.
    QVERIFY(inject("sdktrialios.php:resPath", fault(okReply(QJsonObject {{"fullrespath", "mvres/a/b/1/20250401_1/"}}))));
    QVERIFY(inject("sdktrialios.php:resDownload", fault(okReply("file:///etc/passwd"))));
    auto page = makePage(Subpackage);
    QVERIFY(page->getList(1));

    // The first click tests the record's own link; the guide's download button is tested
    // separately below. In both cases the box names the refused address.
    ModalAnswerer refused(QMessageBox::Ok);
    clickCell(page.get(), 0, ios_record::DownloadColumn);
    QVERIFY2(refused.done(), qPrintable(refused.error()));
    QVERIFY(refused.text().contains("file:///etc/passwd"));

    // Two boxes are expected in this order: the guide, which stays open while its button is
    // clicked, and then the refusal, which is answered with Ok. The timer closes the guide once
    // the click has returned.
    ModalAnswerer boxes;
    boxes.leave([](QWidget* dialog) {
        QPointer<QWidget> shown(dialog);
        QPushButton* download = nullptr;
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("下载"))
                download = button;
        QVERIFY(download);
        QTimer::singleShot(0, dialog, [download, shown] {
            download->click();
            if (shown)
                shown->close();
        });
    });
    boxes.press(QMessageBox::Ok);
    clickCell(page.get(), 0, ios_record::SyncColumn);
    QVERIFY2(boxes.done(), qPrintable(boxes.error()));
    QVERIFY(boxes.text().contains("file:///etc/passwd"));
    QVERIFY(m_browser.opened.isEmpty());
}

void tst_ios_records::savedJobsAreListed()
{
    // An IPA that the subpackaging page uploaded and registered comes first.
    const QString ipa = m_work->filePath("saved.ipa");
    QString error;
    QVERIFY2(IpaFixtureBuilder::movaneIpa(kChid, "secid").setAppName("Saved").build(ipa, &error), qPrintable(error));
    // The upload is registered first because the save refers to the file by the id this returns;
    // without an id there is nothing to save.
    const QString fileId = jobfixtures::registerUpload(*m_service, ipa, "11", kChid);
    QVERIFY(!fileId.isEmpty());
    // The request is built by TrialScript and posted directly, without an upload page.
    // ServiceReply then judges the answer, so a refused save fails here and not as a missing row
    // later.
    const JobRequest save = TrialScript::saveTrial(QString::number(kChid), fileId);
    QVERIFY(ServiceReply(save.post(g_urlSdkTrialIos), save.tag).isSuccess());
    auto page = makePage(Subpackage);
    QVERIFY(page->getList(1));
    // The list is newest first, so the job just saved is in row 0, still being made. It stays in
    // the service's records afterwards.
    QCOMPARE(cell(0, ios_record::FileNameColumn), QStringLiteral("saved.ipa"));
    QCOMPARE(cell(0, ios_record::StateColumn), QStringLiteral("制作中"));
}

QTEST_MAIN(tst_ios_records)
#include "tst_ios_records.moc"
