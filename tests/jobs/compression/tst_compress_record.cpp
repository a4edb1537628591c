// The compression records pages (one per engine) offscreen against the
// stand-in's seeded records: cells and paging, each instance on its own
// script, the row actions with the states they wait for, refusals that
// reload nothing, and links that open only as web pages.

#include "foundation/widgets/ExternalLink.h"
#include "foundation/widgets/PageControls.h"
#include "jobs/compression/compress_record.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/JobFixtures.h"
#include "support/ModalAnswerer.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/WidgetGrab.h"

#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};


QJsonObject listReply(const QJsonArray& records)
{
    return {{"code", "0"},
            {"msg", ""},
            {"data", QJsonObject {{"list", records}, {"pagebar", QJsonObject {{"totalpage", 1}, {"pagecode", "1"}}}}}};
}

// Gives a complete record with the state left to the caller, as a JSON value so that "3" and 3 can
// both be tried. An entry in more replaces the default of the same key. The default ssize is 3 *
// 1048576 and so shows as 3M. Unless overridden, the bmd5 is the same in each record, so rows made
// here can't be told apart by it.
QJsonObject record(const QJsonValue& state, const QJsonObject& more = {})
{
    QJsonObject result {{"oldname", "game.apk"}, {"vername", "1.2.0"},  {"vercode", "120"},
                        {"pkgname", "com.movane.game"}, {"bmd5", QString(32, 'e')}, {"modifytime", "2025-03-01 09:30:00"},
                        {"endtime", "2025-03-01 09:51:00"}, {"ssize", "3145728"}, {"note", "压缩失败：资源格式不支持"},
                        {"download", "https://cdn.example.test/c.apk"}, {"state", state}};
    for (auto it = more.begin(); it != more.end(); ++it)
        result.insert(it.key(), it.value());
    return result;
}

} // namespace

class tst_compress_record : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void eachEngineListsItsOwnRecords_data();
    void eachEngineListsItsOwnRecords();
    void cellsOfRecords();
    void rowActionsFollowTheState();
    void deleteAsksThenReloadsThePage();
    void refusalsReloadNothing_data();
    void refusalsReloadNothing();

private:
    // Replaces m_model as well, so a page from an earlier call must be gone before the next one is
    // made.
    std::unique_ptr<compress_record> makePage(const QString& script = QStringLiteral("sdkcomanunity.php"));
    // Sets the flag before the call, so cleanup() clears the faults even if setFault() fails and
    // the test stops there.
    bool inject(const QString& key, const QJsonObject& value)
    {
        m_faulted = true;
        return m_service->setFault(key, value);
    }
    // An index outside the model gives an invalid QVariant and so an empty string; a row of -1
    // from rowOf() makes a comparison fail instead of crashing.
    QString cell(int row, int column) const { return m_model->data(m_model->index(row, column)).toString(); }
    QStringList actions(const QString& script) const;
    // The first row whose status is `status`.
    int rowOf(const QString& status) const;

    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
    std::unique_ptr<QStandardItemModel> m_model;
    UrlCatcher m_browser;
    bool m_faulted = false;
};

// The service must be up before signing in to it, and a failed check here ends the run before the
// first test. The main_chid 80001 is the number makePage() hands to the page and the list request
// must carry as chid.
void tst_compress_record::initTestCase()
{
    applyConsoleLook();
    // What the page hands to the browser is caught here.
    setWebAddressHookForTesting([this](const QUrl& url) {
        m_browser.open(url);
        return true;
    });
    m_work = std::make_unique<TempWorkDir>();
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    QVERIFY(signInForTest(*m_service, {{"plat", "a"}, {"main_chid", "80001"}}));
}

void tst_compress_record::init()
{
    m_browser.opened.clear();
    m_service->clearJournal();
}

// Comes after each test and each data row, failed or not. The pages are locals of the test
// functions, so they are gone before the model they point to is freed.
void tst_compress_record::cleanup()
{
    if (m_faulted)
        m_service->clearFaults();
    m_faulted = false;
    m_model.reset();
}

// The hook goes first because its lambda holds this; the rest follows in reverse order of
// creation.
void tst_compress_record::cleanupTestCase()
{
    setWebAddressHookForTesting({});
    m_service.reset();
    m_work.reset();
}

std::unique_ptr<compress_record> tst_compress_record::makePage(const QString& script)
{
    m_model = std::make_unique<QStandardItemModel>();
    return std::make_unique<compress_record>(m_service->url(script), 80001, m_model.get(), QVector<item_data>());
}

QStringList tst_compress_record::actions(const QString& script) const
{
    QStringList found;
    for (const QJsonObject& line : m_service->journal(script))
        found << line.value("action").toString();
    return found;
}

int tst_compress_record::rowOf(const QString& status) const
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (cell(row, compress_record::StatusColumn) == status)
            return row;
    }
    return -1;
}

void tst_compress_record::eachEngineListsItsOwnRecords_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("other");
    QTest::newRow("Unity") << "sdkcomanunity.php" << "sdkcomancosos.php";
    QTest::newRow("Cocos") << "sdkcomancosos.php" << "sdkcomanunity.php";
}

// Relies on 23 seeded jobs per script: 20 fill the first page and 3 are left for the second. It
// must therefore run before deleteAsksThenReloadsThePage(), which removes a Unity job from the
// same service; Qt Test runs the slots in the order they are declared.
void tst_compress_record::eachEngineListsItsOwnRecords()
{
    QFETCH(QString, script);
    QFETCH(QString, other);
    auto page = makePage(script);
    QVERIFY(page->getList(1));
    QCOMPARE(m_model->rowCount(), 20);
    QCOMPARE(page->paging()->label()->text(), QStringLiteral("1/2页"));
    QCOMPARE(actions(script), QStringList {"getList"});
    QVERIFY(m_service->journal(other).isEmpty());
    const QJsonObject sent = m_service->journal(script).first().value("map").toObject();
    QCOMPARE(sent.value("pagesize").toString(), QStringLiteral("20"));
    QCOMPARE(sent.value("chid").toString(), QStringLiteral("80001"));
    // Every row is one of the script's own jobs; each state shows its status.
    QSet<QString> md5s;
    // The expected digests come from the service's own table, not from its list answer, so a row
    // of the other engine would be noticed. Only membership is checked, not order.
    for (const QJsonValue& row : m_service->sql("SELECT md5 FROM jobs WHERE script = ?", {script}))
        md5s.insert(row.toObject().value("md5").toString());
    for (int row = 0; row < m_model->rowCount(); ++row)
        QVERIFY(md5s.contains(cell(row, compress_record::Md5Column)));
    for (const QString status : {"压缩中", "失败", "已完成"})
        QVERIFY2(rowOf(status) >= 0, qPrintable(status));
    // The failed record shows its note in place of the size.
    QCOMPARE(cell(rowOf("失败"), compress_record::SizeColumn), QStringLiteral("压缩失败：资源格式不支持"));
    for (int column : {1, 4, 13})
        QVERIFY(page->tableView()->isColumnHidden(column));
    if (script == "sdkcomanunity.php") {
        page->resize(1500, 800);
        grabs::grabToPng(page.get(), "compress_record");
    }

    page->paging()->pageBox()->setValue(2);
    page->paging()->jumpButton()->click();
    QCOMPARE(m_model->rowCount(), 3);
    QCOMPARE(page->paging()->label()->text(), QStringLiteral("2/2页"));
    // Past the last page: page 1.
    page->paging()->pageBox()->setValue(7);
    page->refreshButton()->click();
    QCOMPARE(m_model->rowCount(), 20);
    QCOMPARE(page->curPage(), QStringLiteral("1"));
}

// Feeds made-up records through a replaced getList answer and checks the cells built from them.
// Sizes are cut down to whole units of 1048576 bytes: 1048575 gives 0M and 5242880 gives 5M. Only
// state 2 swaps the size for the note; a state of 0 or none leaves the status empty but keeps the
// size.
void tst_compress_record::cellsOfRecords()
{
    struct Case {
        const char* name;
        QJsonObject record;
        QString status;
        QString size;
    };
    const QList<Case> cases {
        {"just under a megabyte", record("3", {{"ssize", "1048575"}}), "已完成", "0M"},
        {"five megabytes", record("3", {{"ssize", "5242880"}}), "已完成", "5M"},
        {"state as a number", record(3), "已完成", "3M"},
        {"failed: its note", record("2"), "失败", "压缩失败：资源格式不支持"},
        {"failed, as a number", record(2), "失败", "压缩失败：资源格式不支持"},
        {"compressing", record("1"), "压缩中", "3M"},
        {"state 0", record("0"), "", "3M"},
        {"no state", record(QJsonValue()), "", "3M"},
    };
    QJsonArray records;
    for (const Case& one : cases) {
        QJsonObject entry = one.record;
        // record() has stored a null here. Removing the key makes the answer lack the state
        // altogether, which is the case meant.
        if (entry.value("state").isNull())
            entry.remove("state");
        records.append(entry);
    }
    // The key is script and action joined by a colon. It has to be set before getList(), or the
    // seeded records would arrive instead of these eight.
    QVERIFY(inject("sdkcomanunity.php:getList", {{"reply", listReply(records)}}));
    auto page = makePage();
    QVERIFY(page->getList(1));
    for (int row = 0; row < cases.size(); ++row) {
        const Case& one = cases.at(row);
        QVERIFY2(cell(row, compress_record::StatusColumn) == one.status, one.name);
        QVERIFY2(cell(row, compress_record::SizeColumn) == one.size, one.name);
        QVERIFY2(cell(row, compress_record::VersionColumn) == QStringLiteral("1.2.0(120)"), one.name);
    }
}

// Clicks one cell per case and checks three results each time: the box, the requests and the
// address opened. Download needs state 3 and redo needs 2 or 3; in the other states tried a hint
// appears and nothing is sent. An empty link is passed over without a box, while a link that is
// not http or https is shown in a box instead of opened.
void tst_compress_record::rowActionsFollowTheState()
{
    struct Case {
        const char* name;
        QJsonObject record;
        int column;
        QString box;  // shown instead; empty: none
        QString sent; // the action that goes out; empty: none
        bool opens;
    };
    const QString done = "压缩完成状态下,再进行下载";
    const QString redo = "压缩完成或失败状态下,再进行重新制作";
    const QList<Case> cases {
        {"download, done", record("3"), compress_record::DownloadColumn, "", "", true},
        {"download, http", record("3", {{"download", "http://cdn.example.test/c.apk"}}), compress_record::DownloadColumn,
         "", "", true},
        {"download, empty link", record("3", {{"download", ""}}), compress_record::DownloadColumn, "", "", false},
        {"download, local file", record("3", {{"download", "file:///etc/passwd"}}), compress_record::DownloadColumn,
         "file:///etc/passwd", "", false},
        {"download, script", record("3", {{"download", "javascript:alert(1)"}}), compress_record::DownloadColumn,
         "javascript:alert(1)", "", false},
        {"download, relative", record("3", {{"download", "c.apk"}}), compress_record::DownloadColumn, "c.apk", "",
         false},
        {"download, compressing", record("1"), compress_record::DownloadColumn, done, "", false},
        {"download, failed", record("2"), compress_record::DownloadColumn, done, "", false},
        {"download, no state", record("0"), compress_record::DownloadColumn, done, "", false},
        {"redo, compressing", record("1"), compress_record::RedoColumn, redo, "", false},
        {"redo, no state", record("0"), compress_record::RedoColumn, redo, "", false},
        {"redo, failed", record("2"), compress_record::RedoColumn, "", "redoCompress", false},
        {"redo, done", record(3), compress_record::RedoColumn, "", "redoCompress", false},
    };
    QJsonArray records;
    for (const Case& one : cases)
        records.append(one.record);
    // The fault stays until cleanup(), so each getList() in the loop, including the page's own
    // reload, gets the same rows.
    QVERIFY(inject("sdkcomancosos.php:getList", {{"reply", listReply(records)}}));
    // The compress-again requests are answered without touching a real job.
    QVERIFY(inject("sdkcomancosos.php:redoCompress", {{"reply", QJsonObject {{"code", 0}, {"msg", ""}, {"data", ""}}}}));
    auto page = makePage("sdkcomancosos.php");
    for (int row = 0; row < cases.size(); ++row) {
        const Case& one = cases.at(row);
        // Each case starts from a freshly filled page. The clearing comes after it, because this
        // request would otherwise count among those of the click.
        QVERIFY(page->getList(1));
        m_browser.opened.clear();
        m_service->clearJournal();
        std::unique_ptr<ModalAnswerer> answer;
        if (!one.box.isEmpty())
            answer = std::make_unique<ModalAnswerer>(QMessageBox::Ok);
        page->slot_modelindex(m_model->index(row, one.column));
        if (answer) {
            QVERIFY2(answer->done(), one.name);
            QVERIFY2(answer->text().contains(one.box), qPrintable(QString(one.name) + ": " + answer->text()));
        }
        const QStringList sent = actions("sdkcomancosos.php");
        if (one.sent.isEmpty()) {
            QVERIFY2(sent.isEmpty(), one.name);
        } else {
            // Then page 1 again.
            QVERIFY2(sent == (QStringList {one.sent, "getList"}), qPrintable(QString(one.name) + ": " + sent.join(',')));
            const QJsonObject map = m_service->journal("sdkcomancosos.php").first().value("map").toObject();
            QCOMPARE(map.value("md5").toString(), QString(32, 'e'));
            QCOMPARE(m_service->journal("sdkcomancosos.php").last().value("map").toObject().value("pagecode").toString(),
                     QStringLiteral("1"));
        }
        const QString link = one.record.value("download").toString();
        QVERIFY2(m_browser.opened == (one.opens ? QList<QUrl> {QUrl(link)} : QList<QUrl> {}), one.name);
    }
}

// Works on the last page, which holds 3 seeded rows: cancelling must send nothing, confirming must
// delete and then fetch page 2 again, leaving 2 rows. The deletion is real and lasts for the later
// tests; 22 Unity jobs remain, still enough for the full first page that refusalsReloadNothing()
// counts.
void tst_compress_record::deleteAsksThenReloadsThePage()
{
    auto page = makePage();
    QVERIFY(page->getList(1));
    page->paging()->pageBox()->setValue(2);
    page->slot_refresh();
    const QString md5 = cell(0, compress_record::Md5Column);
    m_service->clearJournal();
    {
        ModalAnswerer cancel(QMessageBox::Cancel);
        page->slot_modelindex(m_model->index(0, compress_record::DeleteColumn));
        QCOMPARE(cancel.text(), QStringLiteral("删除后不可恢复! 确认删除?"));
        QVERIFY(m_service->journal().isEmpty());
    }
    ModalAnswerer ok(QMessageBox::Ok);
    page->slot_modelindex(m_model->index(0, compress_record::DeleteColumn));
    QVERIFY2(ok.done(), qPrintable(ok.error()));
    QCOMPARE(actions("sdkcomanunity.php"), (QStringList {"delCompress", "getList"}));
    // Asks the service itself, since a shorter list alone would not prove which job was deleted.
    QVERIFY(jobfixtures::job(*m_service, "sdkcomanunity.php", md5).isEmpty());
    QCOMPARE(m_service->journal("sdkcomanunity.php").last().value("map").toObject().value("pagecode").toString(),
             QStringLiteral("2"));
    QCOMPARE(m_model->rowCount(), 2);
}

// A column of -1 stands for the list request itself, with no cell clicked. The text is the part
// the error box must contain: the service's msg where it refused, the name of the call where the
// answer has no code or is lost with status 503.
void tst_compress_record::refusalsReloadNothing_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("text");

    const QJsonObject refused {{"reply", QJsonObject {{"code", "5"}, {"msg", "记录不存在"}, {"data", ""}}}};
    const QJsonObject noCode {{"reply", QJsonObject {{"msg", ""}, {"data", ""}}}};
    QTest::newRow("delete refused") << int(compress_record::DeleteColumn) << "delCompress" << refused << "记录不存在";
    QTest::newRow("delete without a code") << int(compress_record::DeleteColumn) << "delCompress" << noCode
                                           << "DelCompress";
    QTest::newRow("delete lost") << int(compress_record::DeleteColumn) << "delCompress"
                                 << QJsonObject {{"status", 503}} << "DelCompress";
    QTest::newRow("redo refused") << int(compress_record::RedoColumn) << "redoCompress" << refused << "记录不存在";
    QTest::newRow("redo without a code") << int(compress_record::RedoColumn) << "redoCompress" << noCode
                                         << "RedoCompress";
    QTest::newRow("list refused") << -1 << "getList" << refused << "记录不存在";
    QTest::newRow("list without a code") << -1 << "getList" << noCode << "Get_List";
}

void tst_compress_record::refusalsReloadNothing()
{
    QFETCH(int, column);
    QFETCH(QString, action);
    QFETCH(QJsonObject, fault);
    QFETCH(QString, text);
    auto page = makePage();
    QVERIFY(page->getList(1));
    // A finished record allows both deleting and redoing, so the request really leaves and meets
    // the fault.
    const int row = rowOf(QStringLiteral("已完成"));
    // Comes after the first getList(), which the list cases would otherwise break too.
    QVERIFY(inject("sdkcomanunity.php:" + action, fault));
    m_service->clearJournal();
    ModalAnswerer boxes;
    // Deleting brings two boxes, the question and then the error, so one more press is queued. The
    // title and text read below have to be those of the error box.
    if (column == compress_record::DeleteColumn)
        boxes.press(QMessageBox::Ok);
    boxes.press(QMessageBox::Ok);
    // Asks for page 2, so a page number advanced before the answer came would show in the last
    // check.
    if (column < 0)
        QVERIFY(!page->getList(2));
    else
        page->slot_modelindex(m_model->index(row, column));
    QVERIFY2(boxes.done(), qPrintable(boxes.error()));
    QCOMPARE(boxes.title(), QStringLiteral("错误"));
    QVERIFY2(boxes.text().contains(text), qPrintable(boxes.text()));
    // The page stays as it was.
    QCOMPARE(actions("sdkcomanunity.php"), QStringList {action});
    QCOMPARE(m_model->rowCount(), 20);
    QCOMPARE(page->curPage(), QStringLiteral("1"));
}

QTEST_MAIN(tst_compress_record)
#include "tst_compress_record.moc"
