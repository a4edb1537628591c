// The iOS hot-update page against the stand-in's iOS demo account: what a
// channel page fills in, the searches and jumps with what they ask for,
// opening and closing a channel's versions, and how failures show.

#include "foundation/Platform.h"
#include "foundation/ServerUrls.h"
#include "foundation/widgets/PageControls.h"
#include "foundation/widgets/progressbar.h"
#include "ios/hotupdate/ios_mhot.h"
#include "ios/hotupdate/mhot_model.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/HeldRequest.h"
#include "support/ModalAnswerer.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/WidgetGrab.h"

#include <QFont>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QtTest>

#include <memory>

namespace {

// Kept as text because the journal's request maps carry it as a string; the page constructor takes
// it as a number through toInt().
const QString kIosChid = QStringLiteral("80002");
const QString kFirst = QStringLiteral("80002001");   // four versions
const QString kSecond = QStringLiteral("80002002");  // one version
const QString kThird = QStringLiteral("80002003");   // none

// A journal line keeps the request's parameters under "map". If the key is missing the result is
// an empty object, so a comparison fails instead of crashing.
QJsonObject mapOf(const QJsonObject& line)
{
    return line.value(QStringLiteral("map")).toObject();
}

} // namespace

// Runs the page against one service that lives for the whole class, with a fresh model and page
// for each test. Tests call the page's own methods and slots, then read the result in two places:
// the cells of the model and the requests in the service's journal. They check right after a call
// returns, so they rely on getList and slot_view_index having handled the reply by then. A test
// that counts requests clears the journal after its own setup calls, or those would be counted
// too.
class tst_ios_mhot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void pageFillsTheChannelRows();
    void searches_data();
    void searches();
    void jumps_data();
    void jumps();
    void expandAndCollapse_data();
    void expandAndCollapse();
    void clickWhileAnExpansionWaitsIsDropped();
    void reloadShowsExactlyTheNewRows();
    void failuresShowAndLeaveTheTableEmpty_data();
    void failuresShowAndLeaveTheTableEmpty();
    void failedExpansionOpensNothing();
    void macWidths();
    void looks();

private:
    // Counts rows of any kind, unlike cell(), which looks at channel rows alone.
    int rowsOf(const QString& subchid) const;
    QModelIndex cell(const QString& subchid, int column) const;
    QList<QJsonObject> requests(const QString& action) const;

    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
    std::unique_ptr<mhot_model> m_model;
    // Holds a plain pointer to m_model, so it is declared after the model and destroyed before it.
    std::unique_ptr<ios_mhot> m_page;
};

void tst_ios_mhot::initTestCase()
{
    applyConsoleLook();
    m_work = std::make_unique<TempWorkDir>();
    m_service = std::make_unique<DevService>();
    // Signing in talks to the service, so a service that failed to start is reported here with its
    // own error text.
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    QVERIFY(signInIosForTest(*m_service, {{QStringLiteral("plat"), QStringLiteral("i")},
                                          {QStringLiteral("main_chid"), kIosChid}}));
}

void tst_ios_mhot::init()
{
    // The service outlives a test, and so would its journal and faults. The fault in
    // failuresShowAndLeaveTheTableEmpty is set without a "times" limit, so it has to be cleared
    // before the next test loads a list.
    m_service->clearJournal();
    QVERIFY(m_service->clearFaults());
    m_model = std::make_unique<mhot_model>();
    m_page = std::make_unique<ios_mhot>(kIosChid.toInt(), m_model.get());
    m_page->resize(1400, 800);
}

void tst_ios_mhot::cleanup()
{
    // The page goes first because it was given a raw pointer to the model.
    m_page.reset();
    m_model.reset();
    // Undoes the kernel type that macWidths sets. Doing it here rather than in that test covers a
    // failed check too, since QCOMPARE returns from the test function at once and QtTest still
    // calls cleanup().
    platform::setKernelTypeForTesting(QString());
}

void tst_ios_mhot::cleanupTestCase()
{
    // Reverse of the order in initTestCase: the service stops before its work directory goes.
    m_service.reset();
    m_work.reset();
}

int tst_ios_mhot::rowsOf(const QString& subchid) const
{
    // Any row carrying this subchid counts, so a version row left behind under a closed channel
    // would lift the result above 1.
    int count = 0;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->index(row, mhot_model::SubchidColumn).data().toString() == subchid)
            ++count;
    }
    return count;
}

QModelIndex tst_ios_mhot::cell(const QString& subchid, int column) const
{
    // Rows of kind "1" are channels. An open channel's header and version rows are skipped, so the
    // index found is the channel's own row. A channel that is not on the loaded page gives an
    // invalid index, whose row() is -1 and whose data() is empty.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->rowKind(row) == QLatin1String("1") &&
            m_model->index(row, mhot_model::SubchidColumn).data().toString() == subchid)
            return m_model->index(row, column);
    }
    return QModelIndex();
}

QList<QJsonObject> tst_ios_mhot::requests(const QString& action) const
{
    // Keeps the journal's order, so first() is the earliest request with that action since the
    // journal was last cleared.
    QList<QJsonObject> found;
    for (const QJsonObject& line : m_service->journal(QStringLiteral("ioschannel.php"))) {
        if (line.value(QStringLiteral("action")).toString() == action)
            found.append(line);
    }
    return found;
}

void tst_ios_mhot::pageFillsTheChannelRows()
{
    m_page->getList(1, QString());
    QCOMPARE(m_model->rowCount(), 20);
    QCOMPARE(m_model->columnCount(), 16);

    const QList<QJsonObject> sent = requests(QStringLiteral("getList"));
    QCOMPARE(sent.size(), 1);
    // The whole map is compared, so an extra or missing parameter fails as well as a wrong one.
    // Numbers travel as strings, and unused filters are sent empty rather than left out.
    const QJsonObject expected {{"action", "getList"}, {"chid", kIosChid}, {"pagecode", "1"},
                                {"pagesize", "20"},    {"cpmeta", ""},     {"chname", ""}};
    QCOMPARE(mapOf(sent.first()), expected);

    // One text per column. Column 13 holds the subchid and column 14 the same "1" that rowKind()
    // gives for a channel. Column 15 is "4" here, while a version row keeps its download address
    // in that column.
    const QStringList first {"ios1001", "App Store", "com.movane.demo", "", "1.0.3(103)", "", "删除渠道",
                             "上传新版本", "更新设置", "0", "", "", "", kFirst, "1", "4"};
    for (int column = 0; column < 16; ++column)
        QCOMPARE(m_model->index(0, column).data().toString(), first.at(column));
    QCOMPARE(m_model->index(2, 4).data().toString(), QString());   // a channel without versions

    // An offline channel: "上线" in red, its release time across columns 10 and 11.
    QTableView* table = m_page->tableView();
    // The model holds the bare flag and the delegate turns it into the button's text. That text
    // names the action, not the state: the offline channel with "1" offers 上线, the online one in
    // row 0 offers 下线.
    const QModelIndex offline = cell(QStringLiteral("80002005"), mhot_model::OnlineColumn);
    QCOMPARE(offline.data().toString(), QStringLiteral("1"));
    // The cast gives null if another kind of delegate sits on the column, hence the check before
    // it is used.
    auto* delegate = qobject_cast<progressbar*>(table->itemDelegateForColumn(mhot_model::OnlineColumn));
    QVERIFY(delegate);
    QCOMPARE(delegate->cellFor(offline).text, QStringLiteral("上线"));
    QVERIFY(delegate->cellFor(offline).redText);
    QCOMPARE(delegate->cellFor(m_model->index(0, mhot_model::OnlineColumn)).text, QStringLiteral("下线"));
    const QModelIndex scheduled = cell(QStringLiteral("80002005"), mhot_model::PublishTimeColumn);
    // Compares the time of day alone and leaves the date open.
    QVERIFY(scheduled.data().toString().endsWith(QStringLiteral("10:00:00")));
    QVERIFY(!scheduled.data(Qt::DecorationRole).isNull());
    QCOMPARE(table->columnSpan(scheduled.row(), mhot_model::PublishTimeColumn), 2);
    QVERIFY(!cell(QStringLiteral("80002008"), mhot_model::PublishTimeColumn).data(Qt::DecorationRole).isNull());
    QVERIFY(cell(kFirst, mhot_model::PublishTimeColumn).data(Qt::DecorationRole).isNull());
    QCOMPARE(table->rowHeight(0), 32);

    QCOMPARE(m_model->index(0, 1).data(Qt::FontRole).value<QFont>().pointSize(), 10);
    QCOMPARE(m_model->index(0, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    // Hidden in the view but still filled in the model, which is where cell() and rowsOf() read
    // the subchid.
    QVERIFY(table->isColumnHidden(13) && table->isColumnHidden(14) && table->isColumnHidden(15));
    QCOMPARE(table->columnWidth(3), 88);
    QCOMPARE(table->columnWidth(12), 40);

    QCOMPARE(m_page->pageCode(), 1);
    // Page 1 holds 20 rows and page 2 holds 3, so 23 channels at 20 a page make 2 pages.
    QCOMPARE(m_page->totalPage(), 2);
    QCOMPARE(m_page->paging()->label()->text(), QStringLiteral("1/2页"));

    m_page->getList(2, QString());
    QCOMPARE(m_model->rowCount(), 3);
    QCOMPARE(m_page->paging()->label()->text(), QStringLiteral("2/2页"));
    QCOMPARE(m_page->paging()->pageBox()->value(), 2);
}

void tst_ios_mhot::searches_data()
{
    // The cpmeta and chname columns are the filters expected in the request. When both are empty,
    // no request is expected.
    QTest::addColumn<QString>("field");        // which field holds the text
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("notice");       // empty: a request goes out
    QTest::addColumn<QString>("cpmeta");
    QTest::addColumn<QString>("chname");
    QTest::addColumn<int>("rows");

    QTest::newRow("by name") << "name" << "助手" << "" << "" << "助手" << 6;
    QTest::newRow("by ClientChId") << "id" << "ios1005" << "" << "ios1005" << "" << 1;
    // The one row with both a request and a notice: the search goes out, finds nothing, and the
    // page then says the list is empty.
    QTest::newRow("name not found") << "name" << "没有的渠道" << "查询信息列表为空" << "" << "没有的渠道" << 0;
    // For the two empty searches the rows value is not compared, because that check runs only when
    // a request is sent.
    QTest::newRow("empty name") << "name" << "" << "渠道名称不能为空" << "" << "" << 0;
    QTest::newRow("empty ClientChId") << "id" << "" << "ClientChid不能为空" << "" << "" << 0;
}

void tst_ios_mhot::searches()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, notice);
    QFETCH(QString, cpmeta);
    QFETCH(QString, chname);
    QFETCH(int, rows);

    // On page 2 with both fields filled: the search clears the other one first.
    m_page->getList(2, QString());
    // Drops the setup's request for page 2. Starting from that page is what gives the later check
    // for pagecode "1" its meaning: a search must go back to the first page.
    m_service->clearJournal();
    const bool byName = field == QLatin1String("name");
    QLineEdit* own = byName ? m_page->channelNameField() : m_page->clientChIdField();
    QLineEdit* other = byName ? m_page->clientChIdField() : m_page->channelNameField();
    own->setText(text);
    other->setText(QStringLiteral("其他"));

    // Taken from the filters and not from the notice, since "没有的渠道" has a notice and still sends a
    // request.
    const bool sends = !cpmeta.isEmpty() || !chname.isEmpty();
    // The notice is modal and holds up the slot until it is answered, so the answer has to be
    // queued before the slot is called.
    ModalAnswerer answer;
    if (!notice.isEmpty())
        answer.press(QMessageBox::Ok);
    if (byName)
        m_page->slot_channel_name();
    else
        m_page->slot_cliemnt_id();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    if (!notice.isEmpty()) {
        QCOMPARE(answer.title(), QStringLiteral("提示"));
        QCOMPARE(answer.text(), notice);
    }
    // Holds for the refused empty searches too: the other field is cleared even when nothing is
    // sent.
    QVERIFY(other->text().isEmpty());

    const QList<QJsonObject> sent = requests(QStringLiteral("getList"));
    QCOMPARE(sent.size(), sends ? 1 : 0);
    if (sends) {
        const QJsonObject map = mapOf(sent.first());
        QCOMPARE(map.value("cpmeta").toString(), cpmeta);
        QCOMPARE(map.value("chname").toString(), chname);
        QCOMPARE(map.value("pagecode").toString(), QStringLiteral("1"));
        // Mode 0 is the search by name, mode 1 the search by ClientChId.
        QCOMPARE(m_page->queryMode(), byName ? 0 : 1);
        QCOMPARE(m_model->rowCount(), rows);
    }
}

void tst_ios_mhot::jumps_data()
{
    // "page" is the pagecode expected in the request. With 2 pages in all, 7 and 99 both lie past
    // the end and lead back to page 1, as does an empty box.
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("page");

    QTest::newRow("emptied box") << "" << "1";
    QTest::newRow("second page") << "2" << "2";
    QTest::newRow("past the last page") << "7" << "1";
    QTest::newRow("largest page the box takes") << "99" << "1";
}

void tst_ios_mhot::jumps()
{
    QFETCH(QString, box);
    QFETCH(QString, page);
    m_page->getList(1, QString());
    // Typed in but never searched for, so the jump must not send it as a filter.
    m_page->channelNameField()->setText(QStringLiteral("助手"));
    m_service->clearJournal();
    QSpinBox* pageBox = m_page->paging()->pageBox();
    // Makes sure the row with 99 really tests the upper limit of the box.
    QCOMPARE(pageBox->maximum(), 99);
    // Writes into the spin box's inner editor because setValue() takes a number and could not
    // leave the box empty.
    pageBox->findChild<QLineEdit*>()->setText(box);
    m_page->paging()->jumpButton()->click();
    const QList<QJsonObject> sent = requests(QStringLiteral("getList"));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(mapOf(sent.first()).value("pagecode").toString(), page);
    QCOMPARE(mapOf(sent.first()).value("chname").toString(), QString());
    QVERIFY2(m_page->channelNameField()->text().isEmpty(), "a list without a filter clears the search fields");
}

void tst_ios_mhot::expandAndCollapse_data()
{
    QTest::addColumn<QString>("subchid");
    QTest::addColumn<int>("inserted");

    // The inserted rows are the versions plus one header row: 4 + 1 = 5, 1 + 1 = 2 and 0 + 1 = 1.
    QTest::newRow("four versions") << kFirst << 5;
    QTest::newRow("one version") << kSecond << 2;
    QTest::newRow("no versions") << kThird << 1;
}

void tst_ios_mhot::expandAndCollapse()
{
    QFETCH(QString, subchid);
    QFETCH(int, inserted);
    m_page->getList(1, QString());
    m_service->clearJournal();
    const int before = m_model->rowCount();
    // Noted before the click. The new rows go in below the channel, so this row number stays right
    // while it is open and after it closes.
    const int channelRow = cell(subchid, 0).row();

    ModalAnswerer answer;
    // One inserted row means a header without versions, and that is the case in which the page
    // also shows a notice. The channel still counts as expanded, so the second click has something
    // to close.
    if (inserted == 1)
        answer.press(QMessageBox::Ok);
    m_page->slot_view_index(cell(subchid, mhot_model::ExpandColumn));
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    if (inserted == 1)
        QCOMPARE(answer.text(), QStringLiteral("查询信息列表为空"));
    QCOMPARE(m_model->rowCount(), before + inserted);
    // Includes the header, so a channel with four versions gives 5.
    QCOMPARE(m_page->versionRows(subchid), inserted);
    QVERIFY(m_page->isExpanded(subchid));
    const QList<QJsonObject> sent = requests(QStringLiteral("getVerList"));
    QCOMPARE(sent.size(), 1);
    // The extra parentheses keep the macro from splitting the object at its commas, as braces do
    // not protect them.
    QCOMPARE(mapOf(sent.first()),
             (QJsonObject {{"action", "getVerList"}, {"chid", kIosChid}, {"subchid", subchid}}));

    const int header = channelRow + 1;
    QCOMPARE(m_model->rowKind(header), QStringLiteral("2"));
    QCOMPARE(m_model->index(header, 1).data().toString(), QStringLiteral("序号"));
    QCOMPARE(m_model->index(header, 11).data().toString(), QStringLiteral("版本下载"));
    QCOMPARE(m_page->tableView()->rowHeight(header), 40);
    // The header's colour starts at column 1; column 0 is checked below to have no background.
    QCOMPARE(m_model->index(header, 1).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(111, 126, 149));
    QVERIFY(m_model->index(header, 1).data(Qt::FontRole).value<QFont>().bold());
    QVERIFY(m_model->index(header, 0).data(Qt::BackgroundRole).isNull());
    if (subchid == kFirst) {
        // Versions are listed newest first, so number 4 stands directly under the header and the
        // oldest is at header + 4.
        const int newest = header + 1;
        QCOMPARE(m_model->rowKind(newest), QStringLiteral("3"));
        QCOMPARE(m_model->index(newest, 1).data().toString(), QStringLiteral("4"));
        QCOMPARE(m_model->index(newest, 3).data().toString(), QStringLiteral("1.0.3(103)"));
        QCOMPARE(m_model->index(newest, 4).data().toString(), QStringLiteral("已上线"));
        QVERIFY(m_model->index(newest, 15).data().toString().startsWith(m_service->baseUrl() + "/files/ios/"));
        QCOMPARE(m_model->index(newest, 10).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(216, 222, 228));
        auto* delegate = qobject_cast<progressbar*>(m_page->tableView()->itemDelegateForColumn(11));
        QCOMPARE(delegate->cellFor(m_model->index(newest, 11)).text, QStringLiteral("下载"));
        QCOMPARE(m_model->rowKind(header + 4), QStringLiteral("3"));
    }

    // A second click closes exactly what the first opened.
    m_service->clearJournal();
    m_page->slot_view_index(cell(subchid, mhot_model::ExpandColumn));
    QCOMPARE(m_model->rowCount(), before);
    QCOMPARE(rowsOf(subchid), 1);
    QVERIFY(!m_page->isExpanded(subchid));
    // Closing works on the rows already there and asks the service for nothing.
    QVERIFY(requests(QStringLiteral("getVerList")).isEmpty());
    // The row below the channel is a channel again, so the header went along with the versions.
    QCOMPARE(m_model->rowKind(channelRow + 1), QStringLiteral("1"));
}

void tst_ios_mhot::clickWhileAnExpansionWaitsIsDropped()
{
    m_page->getList(1, QString());
    const int before = m_model->rowCount();
    m_service->clearJournal();
    // Holds back the reply to the first expansion, which keeps the slot waiting while more clicks
    // arrive.
    HeldRequest expansion(*m_service, QStringLiteral("ioschannel.php"), QStringLiteral("getVerList"));
    QVERIFY(expansion.isSet());
    bool clicked = false;
    // Runs while the outer slot_view_index call below has not returned. It clicks the waiting
    // channel again and then another one; both clicks must be dropped, not queued.
    expansion.whenArrived([&] {
        m_page->slot_view_index(cell(kFirst, mhot_model::ExpandColumn));
        m_page->slot_view_index(cell(kSecond, mhot_model::ExpandColumn));
        clicked = true;
    });
    m_page->slot_view_index(cell(kFirst, mhot_model::ExpandColumn));
    // Without this the checks below would also pass if the callback had never run.
    QVERIFY(clicked);
    QCOMPARE(requests(QStringLiteral("getVerList")).size(), 1);
    // Only kFirst opened: its header and four versions make 5 rows.
    QCOMPARE(m_model->rowCount(), before + 5);
    QVERIFY(!m_page->isExpanded(kSecond));
}

void tst_ios_mhot::reloadShowsExactlyTheNewRows()
{
    m_page->getList(1, QString());
    m_page->slot_view_index(cell(kFirst, mhot_model::ExpandColumn));
    // 20 channels plus the header and four versions of kFirst.
    QCOMPARE(m_model->rowCount(), 25);
    m_page->getList(1, QString());
    QCOMPARE(m_model->rowCount(), 20);
    // The expanded state has to go with the rows, or the next click would be taken as closing a
    // channel that shows nothing.
    QVERIFY(!m_page->isExpanded(kFirst));
    for (int row = 0; row < 20; ++row)
        QCOMPARE(m_model->rowKind(row), QStringLiteral("1"));
    // Opening it again after the reload works as the first time.
    m_page->slot_view_index(cell(kFirst, mhot_model::ExpandColumn));
    QCOMPARE(m_model->rowCount(), 25);
}

void tst_ios_mhot::failuresShowAndLeaveTheTableEmpty_data()
{
    // An empty text stands for a message whose wording is not fixed; the test then asks only that
    // the box is not blank.
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    QTest::newRow("refused") << QJsonObject {{"reply", QJsonObject {{"code", "7"}, {"msg", "账号已冻结"}, {"data", ""}}}}
                             << "错误" << "账号已冻结";
    // A reply without a code is a failure even though its msg says "ok".
    QTest::newRow("no code") << QJsonObject {{"reply", QJsonObject {{"msg", "ok"}, {"data", QJsonObject()}}}} << "错误"
                             << "";
    QTest::newRow("not JSON") << QJsonObject {{"malformed", "<html>502</html>"}} << "错误" << "";
    QTest::newRow("connection dropped") << QJsonObject {{"drop", true}} << "错误" << "";
}

void tst_ios_mhot::failuresShowAndLeaveTheTableEmpty()
{
    QFETCH(QJsonObject, fault);
    QFETCH(QString, title);
    QFETCH(QString, text);
    // Loads a good list first, so that there are rows for the failed reload to remove.
    m_page->getList(1, QString());
    QCOMPARE(m_page->paging()->label()->text(), QStringLiteral("1/2页"));
    QVERIFY(m_service->setFault(QStringLiteral("ioschannel.php:getList"), fault));
    ModalAnswerer answer(QMessageBox::Ok);
    m_page->slot_update();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.title(), title);
    if (!text.isEmpty())
        QCOMPARE(answer.text(), text);
    else
        QVERIFY(!answer.text().isEmpty());
    QCOMPARE(m_model->rowCount(), 0);
    // The rows go but the paging label keeps the totals of the last good list.
    QCOMPARE(m_page->paging()->label()->text(), QStringLiteral("1/2页"));
}

void tst_ios_mhot::failedExpansionOpensNothing()
{
    m_page->getList(1, QString());
    // The reply has no code, so it counts as failed although its list is well formed. "times"
    // limits the fault to one request, which lets the second click reach the normal answer.
    QVERIFY(m_service->setFault(QStringLiteral("ioschannel.php:getVerList"),
                                {{"reply", QJsonObject {{"msg", "ok"}, {"data", QJsonObject {{"list", QJsonArray()}}}}},
                                 {"times", 1}}));
    ModalAnswerer answer(QMessageBox::Ok);
    m_page->slot_view_index(cell(kFirst, mhot_model::ExpandColumn));
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(m_model->rowCount(), 20);
    // If the channel were marked open here, the next click would try to close it instead of asking
    // again.
    QVERIFY(!m_page->isExpanded(kFirst));
    // The next click asks again and opens the channel.
    m_page->slot_view_index(cell(kFirst, mhot_model::ExpandColumn));
    QCOMPARE(m_model->rowCount(), 25);
}

void tst_ios_mhot::macWidths()
{
    // The widths are chosen while a page is being built, and m_page already exists by now. That is
    // why the test makes its own page after the switch, with its model declared first so that it
    // outlives the page.
    platform::setKernelTypeForTesting(QStringLiteral("darwin"));
    mhot_model model;
    ios_mhot page(kIosChid.toInt(), &model);
    // Columns 3 and 12 are 88 and 40 wide in pageFillsTheChannelRows and narrower here.
    QCOMPARE(page.tableView()->columnWidth(3), 80);
    QCOMPARE(page.tableView()->columnWidth(12), 30);
    QCOMPARE(page.tableView()->columnWidth(0), 150);
}

void tst_ios_mhot::looks()
{
    m_page->getList(1, QString());
    m_page->slot_view_index(cell(kFirst, mhot_model::ExpandColumn));
    // Checks that a picture comes out, with a channel open so that all three row kinds are in the
    // table; it is not compared with a reference.
    QVERIFY(!grabs::grabToPng(m_page.get(), QStringLiteral("ios_mhot")).isEmpty());
}

// The class has Q_OBJECT inside a .cpp file, so the moc output has to be included below it.
QTEST_MAIN(tst_ios_mhot)
#include "tst_ios_mhot.moc"
