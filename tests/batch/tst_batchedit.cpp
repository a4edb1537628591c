// The batch edit dialog: the "multiconfig" request its editors make, the rows
// its functions show, and its road against the local stand-in (channel
// picker, save, result table, settings that the service then holds).

#include "batch/BatchEdit.h"
#include "batch/BatchEditRequest.h"
#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "foundation/net/Http.h"
#include "foundation/net/NetworkSettings.h"
#include "foundation/net/ServiceReply.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/ModalAnswerer.h"
#include "support/Patience.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/WidgetGrab.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QJsonArray>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <memory>

namespace {

// The channel queries in channelWhere() spell this account out as the number 80001, so the two
// have to change together.
const QString kMainChid = QStringLiteral("80001");

// The order is not the one in which functions are sent: checkBox_ver_description stands last here,
// while its function 8 goes out before 20 and 50. Ticking the whole list therefore also shows that
// the request does not follow the order of ticking.
const QStringList kAllBoxes {"checkBox_force_up", "checkBox_cover_install", "checkBox_up_region", "checkBox_limit",
                             "checkBox_up_cue",   "checkBox_pre_download",  "checkBox_regular_up", "checkBox_up_control",
                             "checkBox",          "checkBox_ver_description"};

// Finds by type and name together, so a widget of that name but another type counts as missing
// too. Most callers use the result at once without a check; the warning then names the widget that
// was not there.
template <typename T>
T* child(QWidget* parent, const QString& name)
{
    T* widget = parent->findChild<T*>(name);
    if (!widget)
        qWarning("no %s", qPrintable(name));
    return widget;
}

// Ticks the boxes of the channels named in ChannelMapWidget and presses "确定";
// with no names, closes it without a choice.
std::function<void(QWidget*)> pickChannels(const QStringList& names)
{
    // The names are captured by value, since the function runs later, once the picker is up. Each
    // box is set either way, so ticks left from an earlier choice are cleared as well, also when
    // the picker is then cancelled.
    return [names](QWidget* picker) {
        for (QCheckBox* box : picker->findChildren<QCheckBox*>())
            box->setChecked(names.contains(box->text()));
        // Both ways of closing are queued, so this function has returned before the picker begins
        // to close. With no names the boxes have just been cleared, and a dialog that took over
        // the ticks of a cancelled picker would lose its choice.
        if (names.isEmpty())
            QMetaObject::invokeMethod(picker, "reject", Qt::QueuedConnection);
        else
            QMetaObject::invokeMethod(picker->findChild<QPushButton*>("pushButton_3"), "click", Qt::QueuedConnection);
    };
}

// Gives the zero-based numbers of the rows that are not hidden, as text in rising order, to be
// compared with the lists in the data tables. It reads the hidden flag of the row, so it works on
// a dialog that was never shown.
QStringList visibleRows(QTableWidget* table)
{
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (!table->isRowHidden(row))
            rows << QString::number(row);
    }
    return rows;
}

} // namespace

// One service and one sign-in serve the whole run, and each case opens a dialog of its own. The
// first half works on the widgets and on the request built from them; the second half presses save
// or opens the channel picker and compares the dialog with what the service received and holds.
// Between cases the journal and the faults are reset, but not the channel settings that a save has
// changed, so a case should read the state it compares with rather than assume it.
class tst_batchedit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void multiconfigMap_data();
    void multiconfigMap();
    void countField_data();
    void countField();
    void rowsFollowTheirFunctions_data();
    void rowsFollowTheirFunctions();
    void combosShowTheirRows();
    void timeFieldAndClear();
    void regionPicker();

    void saveRefusals_data();
    void saveRefusals();
    void channelFieldAndIdsStayInStep();
    void saveAppliesSettingsAndShowsResults();
    void saveReplies_data();
    void saveReplies();
    void channelListFailures_data();
    void channelListFailures();
    void grabs();

private:
    // subchid is the channel's chid column as text, the form in which requests carry it. The name
    // is what the picker writes beside its box, and pickChannels() finds the box by it.
    struct Channel {
        QString subchid;
        QString name;
    };
    // The stand-in's demo channels: one with versions and no revert, one
    // with a revert set, one without versions.
    Channel plainChannel() const;
    Channel revertedChannel() const;
    Channel emptyChannel() const;
    Channel channelWhere(const QString& condition) const;

    std::unique_ptr<BatchEdit> openDialog();
    // Presses "选择渠道" and answers the picker.
    void chooseChannels(BatchEdit& dialog, const QStringList& names);
    void tick(BatchEdit& dialog, const QStringList& boxes);
    QList<QJsonObject> multiconfigs() const;
    // Asks the service over HTTP for a channel's settings, in contrast to m_service->sql(), which
    // looks at the table. A save is checked on both roads.
    QJsonObject advanced(const QString& subchid) const;
    void setFault(const QString& key, const QJsonObject& fault);

    std::unique_ptr<DevService> m_service;
    std::unique_ptr<TempWorkDir> m_work;
    // Set by setFault() and read by cleanup(), so that only cases that set a fault ask the service
    // to clear it.
    bool m_faulted = false;
};

// The order matters: the service must be running before the sign-in can reach it. A failed check
// leaves this function at once, and Qt Test then runs none of the cases.
void tst_batchedit::initTestCase()
{
    applyConsoleLook();
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    // Nothing here writes to the working folder: one sign-in serves every case.
    m_work = std::make_unique<TempWorkDir>();
    QVERIFY(signInForTest(*m_service, {{"plat", "a"}, {"main_chid", kMainChid}}));
}

// Qt Test calls this before each data row, not just before each function. The cases count journal
// lines, such as exactly one "multiconfig" or none, and lines from an earlier row would spoil
// those counts.
void tst_batchedit::init()
{
    m_service->clearJournal();
}

// Runs after a failed case too, so a fault does not reach the next row. If clearing fails, QVERIFY
// returns before the mark is taken back, and the next cleanup tries again.
void tst_batchedit::cleanup()
{
    if (m_faulted)
        QVERIFY(m_service->clearFaults());
    m_faulted = false;
}

void tst_batchedit::cleanupTestCase()
{
    m_work.reset();
}

// The key is the script and the action joined by a colon, such as "mvota.php:multiconfig", so
// other actions of the same script still get their normal answers.
void tst_batchedit::setFault(const QString& key, const QJsonObject& fault)
{
    // Marked before the call, so that cleanup() clears the faults even when the check below fails.
    m_faulted = true;
    QVERIFY(m_service->setFault(key, fault));
}

// The condition is pasted into the query as it stands and may refer to the channel row as c.
// Taking the lowest chid gives the same channel on each call as long as the condition still picks
// it out, which lets cases ask again instead of keeping the result.
tst_batchedit::Channel tst_batchedit::channelWhere(const QString& condition) const
{
    // With no matching channel, at(0) is undefined and the object empty, so the returned Channel
    // has blank fields and nothing stops here. saveAppliesSettingsAndShowsResults() checks for
    // that before it goes on.
    const QJsonObject row =
        m_service
            ->sql(QStringLiteral("SELECT chid, name FROM channels c WHERE account_id = 80001 AND %1 ORDER BY chid LIMIT 1")
                      .arg(condition))
            .at(0)
            .toObject();
    // Going through a variant gives the digits whether the service sends chid as a JSON number or
    // as text; toString() on a JSON number would give an empty string.
    return {row.value("chid").toVariant().toString(), row.value("name").toString()};
}

// Both conditions are needed: going on or off line is refused for a channel with a revert set and
// for one without versions, and this channel is the one whose save is expected to succeed.
tst_batchedit::Channel tst_batchedit::plainChannel() const
{
    return channelWhere(QStringLiteral("revertflag = 0 AND EXISTS (SELECT 1 FROM main_versions v WHERE v.subchid = c.chid)"));
}

tst_batchedit::Channel tst_batchedit::revertedChannel() const
{
    return channelWhere(QStringLiteral("revertflag = 1"));
}

tst_batchedit::Channel tst_batchedit::emptyChannel() const
{
    return channelWhere(QStringLiteral("NOT EXISTS (SELECT 1 FROM main_versions v WHERE v.subchid = c.chid)"));
}

// The dialog is not shown here. Cases that need real geometry or isVisible() call show()
// themselves; the others work on the hidden widgets.
std::unique_ptr<BatchEdit> tst_batchedit::openDialog()
{
    auto dialog = std::make_unique<BatchEdit>();
    dialog->setChid(kMainChid);
    dialog->setAccountInfo(QStringLiteral("demo"), QString(), 1);
    return dialog;
}

// The answer is set up before the click, because the picker comes up as a result of the click and
// something has to be waiting for it.
void tst_batchedit::chooseChannels(BatchEdit& dialog, const QStringList& names)
{
    ModalAnswerer answer;
    answer.leave(pickChannels(names));
    child<QPushButton>(&dialog, "pushButton_selectch")->click();
    QVERIFY2(answer.waitDone(), qPrintable(answer.error()));
    // pickChannels() closes the picker through a queued call, so it may still be on screen when
    // the answerer is done. Without this wait the caller could read the channel field before the
    // choice has arrived.
    QTRY_VERIFY(!answer.lastDialog() || !answer.lastDialog()->isVisible());
}

// Sets the boxes rather than toggling them, so a box already ticked stays ticked. setChecked()
// emits toggled() but not clicked(); the slots that follow clicks are covered by
// rowsFollowTheirFunctions().
void tst_batchedit::tick(BatchEdit& dialog, const QStringList& boxes)
{
    for (const QString& name : boxes)
        child<QCheckBox>(&dialog, name)->setChecked(true);
}

// The journal of this script also holds the picker's "buildchannel" and the "advanced" requests,
// hence the filter. The fields that were sent are in the "map" object of each line.
QList<QJsonObject> tst_batchedit::multiconfigs() const
{
    QList<QJsonObject> lines;
    for (const QJsonObject& line : m_service->journal(QStringLiteral("mvota.php"))) {
        if (line.value("action").toString() == QLatin1String("multiconfig"))
            lines << line;
    }
    return lines;
}

// A refusal does not end the case here. The warning tells why the comparisons in the caller then
// fail.
QJsonObject tst_batchedit::advanced(const QString& subchid) const
{
    const ServiceReply reply(Http::Post(g_urlMvota,
                                        {{"action", "advanced"}, {"chid", kMainChid}, {"subchid", subchid}, {"ver", "1"}},
                                        QStringLiteral("Advanced"), false),
                             QStringLiteral("Advanced"));
    if (!reply.isSuccess())
        qWarning() << "advanced:" << reply.message();
    return reply.dataTextObject();
}

// ---- The request that the editors make ----

void tst_batchedit::multiconfigMap_data()
{
    // Each row ticks the boxes, applies the edits in order and expects the joined function numbers
    // and exactly the keys that belong to those functions. A key of a function that is not ticked
    // must be absent.
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QStringList>("edits"); // "objectName=text": a combo's item or a field's text
    QTest::addColumn<int>("notices");       // the notices the combos bring up
    QTest::addColumn<QString>("functions");
    QTest::addColumn<QVariantMap>("keys");

    // What an untouched dialog sends for each key. The rows below that change something expect
    // only the keys of the functions they tick.
    const QVariantMap defaults {
        {"force", "0"},   {"install", "0"}, {"area", "全部"}, {"dloadmax", "0"}, {"ntfyti", ""},   {"ntfymsg", ""},
        {"ntfymode", "0"}, {"pred", "0"},   {"rtime", ""},    {"ver_desc", ""},  {"numode", "1"},  {"wfmode", "1"},
        {"wnfmode", "0"}, {"npmode", "1"},  {"fnmode", "0"},  {"release", "1"}};
    QTest::newRow("all ten, untouched, in the service's order")
        << kAllBoxes << QStringList() << 0 << "4+12+14+5+9+13+15+8+20+50" << defaults;
    // An empty note is still sent as an empty value; its key is not dropped.
    QTest::newRow("version note alone, empty") << QStringList {"checkBox_ver_description"} << QStringList() << 0 << "8"
                                               << QVariantMap {{"ver_desc", ""}};
    QTest::newRow("version note alone") << QStringList {"checkBox_ver_description"}
                                        << QStringList {"lineEdit_description=修复登录"} << 0 << "8"
                                        << QVariantMap {{"ver_desc", "修复登录"}};
    // One function, 20, carries the values of five combos. Each is set to the opposite of its
    // default, so a combo tied to the wrong key shows up: numode goes from 1 to 0, for instance,
    // and wnfmode from 0 to 1.
    QTest::newRow("update control changed")
        << QStringList {"checkBox_up_control"}
        << QStringList {"comboBox_network=不允许", "comboBox_wifi_force=不提示", "comboBox_wifi_optional=提示",
                        "comboBox_mobile_notice=不提示", "comboBox_after_update=提示"}
        << 0 << "20"
        << QVariantMap {{"numode", "0"}, {"wfmode", "0"}, {"wnfmode", "1"}, {"npmode", "0"}, {"fnmode", "1"}};
    QTest::newRow("offline") << QStringList {"checkBox"} << QStringList {"comboBox_online=下线"} << 0 << "50"
                             << QVariantMap {{"release", "0"}};
    QTest::newRow("online") << QStringList {"checkBox"} << QStringList {"comboBox_online=上线"} << 0 << "50"
                            << QVariantMap {{"release", "1"}};
    // The count decides, not the combo: with comboBox_limit untouched, a typed 300 is sent as 300.
    // In the next row a limit is chosen but the count is empty, and 0 is sent.
    QTest::newRow("no limit chosen, count typed") << QStringList {"checkBox_limit"} << QStringList {"lineEdit_count=300"}
                                                  << 0 << "5" << QVariantMap {{"dloadmax", "300"}};
    QTest::newRow("count empty") << QStringList {"checkBox_limit"} << QStringList {"comboBox_limit=限制数量"} << 0 << "5"
                                 << QVariantMap {{"dloadmax", "0"}};
    QTest::newRow("count with leading zeros") << QStringList {"checkBox_limit"} << QStringList {"lineEdit_count=007"}
                                              << 0 << "5" << QVariantMap {{"dloadmax", "7"}};
    // 4294967296 is 2 to the power of 32. The field takes it, but the value does not fit a 32-bit
    // number and is sent as 0.
    QTest::newRow("count beyond 32 bits") << QStringList {"checkBox_limit"}
                                          << QStringList {"lineEdit_count=4294967296"} << 0 << "5"
                                          << QVariantMap {{"dloadmax", "0"}};
    // The forced update and the pre-download each bring up a notice, the install combo does not,
    // hence 2. The boxes are ticked in the order 13, 4, 12 and sent as 4, 12, 13.
    QTest::newRow("forced, pre-download, installed over")
        << QStringList {"checkBox_pre_download", "checkBox_force_up", "checkBox_cover_install"}
        << QStringList {"comboBox_force=强制升级", "comboBox_pre_download=是", "comboBox_install=是"} << 2 << "4+12+13"
        << QVariantMap {{"force", "1"}, {"install", "1"}, {"pred", "1"}};
    // Ticked as 15, 9, 14 and sent as 14, 9, 15: the service's order is neither the order of
    // ticking nor that of the numbers.
    QTest::newRow("notice, region, schedule")
        << QStringList {"checkBox_regular_up", "checkBox_up_cue", "checkBox_up_region"}
        << QStringList {"comboBox_notice=提示", "lineEdit_title=更新完成", "lineEdit_content=重启即可体验",
                        "lineEdit_region=北京+上海", "lineEdit_time=2025-08-01 10:00:00"}
        << 0 << "14+9+15"
        << QVariantMap {{"ntfymode", "1"},        {"ntfyti", "更新完成"}, {"ntfymsg", "重启即可体验"},
                        {"area", "北京+上海"}, {"rtime", "2025-08-01 10:00:00"}};
    // Text typed for a function that is not ticked makes no request at all: the map is empty,
    // without even the action.
    QTest::newRow("nothing ticked") << QStringList() << QStringList {"lineEdit_description=x"} << 0 << "" << QVariantMap();
}

void tst_batchedit::multiconfigMap()
{
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, edits);
    QFETCH(int, notices);
    QFETCH(QString, functions);
    QFETCH(QVariantMap, keys);

    auto dialog = openDialog();
    tick(*dialog, boxes);
    // Queued before the edits, because the notices come up while a combo is being changed in the
    // loop below.
    ModalAnswerer answer;
    for (int i = 0; i < notices; ++i)
        answer.press(QMessageBox::Ok);
    for (const QString& edit : edits) {
        const QString name = edit.section(QLatin1Char('='), 0, 0);
        // Takes everything after the first equals sign, so a field's text may contain more of
        // them.
        const QString text = edit.section(QLatin1Char('='), 1);
        if (auto* combo = dialog->findChild<QComboBox*>(name)) {
            // setCurrentText() on a combo that is not editable ignores a text it does not have.
            // Without this check a misspelt item would leave the default in place, and a row that
            // expects the default could still pass.
            QVERIFY2(combo->findText(text) >= 0, qPrintable(edit));
            combo->setCurrentText(text);
        } else {
            QLineEdit* field = child<QLineEdit>(dialog.get(), name);
            QVERIFY2(field, qPrintable(name));
            field->setText(text);
        }
    }
    QVERIFY2(answer.waitDone(), qPrintable(answer.error()));

    // The request is built directly from the dialog's ticks and values with two made-up channel
    // ids. Nothing is sent, so no channel has to be chosen first.
    const QMap<QString, QString> request =
        BatchEditRequest::build(kMainChid, QStringLiteral("120001+120002"), dialog->tickedFunctions(), dialog->values());
    if (functions.isEmpty()) {
        QVERIFY(request.isEmpty());
        return;
    }
    QMap<QString, QString> expected {{"action", "multiconfig"},
                                     {"chid", kMainChid},
                                     {"m_subchid", "120001+120002"},
                                     {"m_function", functions}};
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        expected.insert(it.key(), it.value().toString());
    // Both maps are printed whole, so the key that differs can be found in the test's output.
    if (request != expected)
        qWarning() << "sent" << request << "expected" << expected;
    QCOMPARE(request, expected);
}

void tst_batchedit::countField_data()
{
    QTest::addColumn<QString>("count");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("sent");
    QTest::newRow("empty") << "" << true << "0";
    QTest::newRow("digits") << "300" << true << "300";
    // 2147483647 is the largest signed 32-bit number and goes out unchanged. One more, in the next
    // row, still counts as valid but is sent as 0 and does not wrap to a negative number.
    QTest::newRow("largest 32-bit") << "2147483647" << true << "2147483647";
    QTest::newRow("beyond") << "2147483648" << true << "0";
    QTest::newRow("many digits") << "99999999999999999999999" << true << "0";
    QTest::newRow("letters") << "12a" << false << "0";
    QTest::newRow("blank") << " 3" << false << "3";
    QTest::newRow("minus") << "-1" << false << "0";
    // QChar::isDigit() is true for these characters, so the check has to accept the digits 0 to 9
    // alone.
    QTest::newRow("full-width digits") << "３００" << false << "0";
}

void tst_batchedit::countField()
{
    QFETCH(QString, count);
    QFETCH(bool, valid);
    QFETCH(QString, sent);
    QCOMPARE(BatchEditRequest::countIsValid(count), valid);
    // The value matters only for a count that passes the check: with any other, save stops at a
    // message box, as saveRefusals() shows for "12a".
    if (valid)
        QCOMPARE(BatchEditRequest::countValue(count), sent);
}

// ---- Rows ----

void tst_batchedit::rowsFollowTheirFunctions_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("settableMobile");
    // Row numbers of the dialog's table right after the box is ticked. Rows 4, 6 and 7 are missing
    // here because they wait for a combo as well; combosShowTheirRows() covers them.
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("强制升级") << "checkBox_force_up" << "" << QStringList {"0"};
    QTest::newRow("覆盖安装") << "checkBox_cover_install" << "" << QStringList {"1"};
    QTest::newRow("更新区域") << "checkBox_up_region" << "" << QStringList {"2"};
    QTest::newRow("数量限制") << "checkBox_limit" << "" << QStringList {"3"};
    QTest::newRow("更新提示") << "checkBox_up_cue" << "" << QStringList {"5"};
    QTest::newRow("预下载") << "checkBox_pre_download" << "" << QStringList {"8"};
    QTest::newRow("定时上线") << "checkBox_regular_up" << "" << QStringList {"9"};
    QTest::newRow("版本备注") << "checkBox_ver_description" << "" << QStringList {"16"};
    QTest::newRow("上/下线") << "checkBox" << "" << QStringList {"15"};
    QTest::newRow("更新控制") << "checkBox_up_control" << "1" << QStringList {"10", "11", "12", "13", "14"};
    // Row 13 belongs to the mobile notice and appears only when the login value settable_mobile
    // allows it; the other four rows of the function do not depend on it.
    QTest::newRow("更新控制, mobile notice not settable")
        << "checkBox_up_control" << "0" << QStringList {"10", "11", "12", "14"};
}

void tst_batchedit::rowsFollowTheirFunctions()
{
    QFETCH(QString, box);
    QFETCH(QString, settableMobile);
    QFETCH(QStringList, rows);
    // Login values are shared by the whole program, so the value is set before the dialog is
    // opened and put back to empty at the end.
    setLoginValue(QStringLiteral("settable_mobile"), settableMobile);
    auto dialog = openDialog();
    QTableWidget* table = child<QTableWidget>(dialog.get(), "tableWidget");
    QCOMPARE(table->rowCount(), 17);
    QCOMPARE(visibleRows(table), QStringList());

    // Clicked, as a user does: the slots follow the clicks of both kinds of box.
    QCheckBox* check = child<QCheckBox>(dialog.get(), box);
    check->click();
    QCOMPARE(visibleRows(table), rows);
    check->click();
    QCOMPARE(visibleRows(table), QStringList());
    setLoginValue(QStringLiteral("settable_mobile"), QString());
}

void tst_batchedit::combosShowTheirRows()
{
    auto dialog = openDialog();
    QTableWidget* table = child<QTableWidget>(dialog.get(), "tableWidget");
    tick(*dialog, {"checkBox_limit", "checkBox_up_cue"});
    QCOMPARE(visibleRows(table), (QStringList {"3", "5"}));

    child<QComboBox>(dialog.get(), "comboBox_limit")->setCurrentText(QStringLiteral("限制数量"));
    child<QComboBox>(dialog.get(), "comboBox_notice")->setCurrentText(QStringLiteral("提示"));
    // The limit combo brought row 4, the count, and the notice combo rows 6 and 7, the title and
    // the text.
    QCOMPARE(visibleRows(table), (QStringList {"3", "4", "5", "6", "7"}));

    // A box shows or hides its own row only.
    child<QCheckBox>(dialog.get(), "checkBox_limit")->setChecked(false);
    // Unticking the limit hides row 3 alone. Row 4 stays because its combo still says that the
    // count is limited.
    QCOMPARE(visibleRows(table), (QStringList {"4", "5", "6", "7"}));
    child<QComboBox>(dialog.get(), "comboBox_notice")->setCurrentText(QStringLiteral("无提示"));
    QCOMPARE(visibleRows(table), (QStringList {"4", "5"}));

    // The forced update and the pre-download warn, and change nothing else.
    ModalAnswerer answer;
    // Two answers are queued, one for each combo below. The text is read after each step, so the
    // first notice is checked before the second replaces it.
    answer.press(QMessageBox::Ok).press(QMessageBox::Ok);
    child<QComboBox>(dialog.get(), "comboBox_force")->setCurrentIndex(1);
    QCOMPARE(answer.text(), QStringLiteral("请在测试通过后再开启预下载!"));
    child<QComboBox>(dialog.get(), "comboBox_pre_download")->setCurrentIndex(1);
    QVERIFY2(answer.waitDone(), qPrintable(answer.error()));
    QCOMPARE(answer.text(), QStringLiteral("预下载将开始!"));
    QCOMPARE(dialog->values().forceIndex, 1);
    QCOMPARE(dialog->values().preDownloadIndex, 1);
}

void tst_batchedit::timeFieldAndClear()
{
    auto dialog = openDialog();
    // Needed here: isVisible() is false for a child of a hidden dialog, and the mouse clicks below
    // need cells that are laid out.
    dialog->show();
    QTableWidget* table = child<QTableWidget>(dialog.get(), "tableWidget");
    auto* calendar = child<QCalendarWidget>(dialog.get(), "calendarWidget");
    QLineEdit* time = child<QLineEdit>(dialog.get(), "lineEdit_time");
    QLineEdit* description = child<QLineEdit>(dialog.get(), "lineEdit_description");
    tick(*dialog, {"checkBox_regular_up", "checkBox_ver_description"});
    QVERIFY(calendar->isHidden());

    // The calendar icon of the schedule row opens and closes the time panel.
    auto clickCell = [table](int row, int column) {
        // visualItemRect() is in the coordinates of the viewport, so the click has to go to the
        // viewport and not to the table itself.
        const QRect cell = table->visualItemRect(table->item(row, column));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    };
    // A click in column 0 of the same row must leave the panel closed; only the cell in column 2
    // opens it.
    clickCell(9, 0);
    QVERIFY(calendar->isHidden());
    clickCell(9, 2);
    QVERIFY(calendar->isVisible());
    QVERIFY(child<QPushButton>(dialog.get(), "pushButton_clear")->isVisible());

    calendar->setSelectedDate(QDate(2025, 8, 1));
    child<QDateTimeEdit>(dialog.get(), "dateTimeEdit")->setTime(QTime(21, 30, 5));
    QCOMPARE(time->text(), QStringLiteral("2025-08-01 21:30:05"));
    // A new date keeps the time that was set before, so the field goes from 2025-08-01 21:30:05 to
    // 2025-08-02 21:30:05.
    calendar->setSelectedDate(QDate(2025, 8, 2));
    QCOMPARE(time->text(), QStringLiteral("2025-08-02 21:30:05"));

    // "清除" takes the time back, and only the time.
    description->setText(QStringLiteral("周年庆版本"));
    child<QPushButton>(dialog.get(), "pushButton_clear")->click();
    QCOMPARE(time->text(), QString());
    QCOMPARE(description->text(), QStringLiteral("周年庆版本"));
    QCOMPARE(dialog->values().description, QStringLiteral("周年庆版本"));

    clickCell(9, 2);
    QVERIFY(calendar->isHidden());
}

void tst_batchedit::regionPicker()
{
    auto dialog = openDialog();
    tick(*dialog, {"checkBox_up_region"});
    QLineEdit* region = child<QLineEdit>(dialog.get(), "lineEdit_region");
    QPushButton* choose = child<QPushButton>(dialog.get(), "pushButton_region");
    QCOMPARE(region->text(), QStringLiteral("全部"));

    {
        // Closed without a choice: the field stays.
        ModalAnswerer answer;
        answer.close();
        choose->click();
        QVERIFY2(answer.waitDone(), qPrintable(answer.error()));
        QCOMPARE(region->text(), QStringLiteral("全部"));
    }
    {
        ModalAnswerer answer;
        answer.leave([](QWidget* picker) {
            // Each box is set by its own text, so regions ticked in advance are cleared and
            // exactly two remain.
            for (QCheckBox* box : picker->findChildren<QCheckBox*>())
                box->setChecked(box->text() == QStringLiteral("北京") || box->text() == QStringLiteral("上海"));
            for (QPushButton* button : picker->findChildren<QPushButton*>()) {
                if (button->text() == QStringLiteral("确定"))
                    QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
            }
        });
        choose->click();
        QVERIFY2(answer.waitDone(), qPrintable(answer.error()));
        // The button's click is queued and the field is filled after it, so the text is waited for
        // rather than compared at once.
        QTRY_COMPARE(region->text(), QStringLiteral("北京+上海"));
    }
}

// ---- Against the stand-in ----

void tst_batchedit::saveRefusals_data()
{
    QTest::addColumn<bool>("chooseChannels");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("straight after opening") << false << "" << QStringList {"checkBox_ver_description"} << "提示"
                                            << "未选择渠道";
    // The count is checked even though the limit is not ticked and the count would not be sent.
    QTest::newRow("count not digits, its function not ticked")
        << true << "12a" << QStringList {"checkBox_ver_description"} << "错误" << "更新数量只能输入数字!";
    QTest::newRow("no function ticked") << true << "" << QStringList() << "错误" << "请选择对应的功能";
}

void tst_batchedit::saveRefusals()
{
    QFETCH(bool, chooseChannels);
    QFETCH(QString, count);
    QFETCH(QStringList, boxes);
    QFETCH(QString, title);
    QFETCH(QString, text);

    auto dialog = openDialog();
    // The fetched flag has the same name as the helper and hides it, so the helper needs the
    // explicit this.
    if (chooseChannels)
        this->chooseChannels(*dialog, {plainChannel().name});
    tick(*dialog, boxes);
    child<QLineEdit>(dialog.get(), "lineEdit_count")->setText(count);
    QPushButton* save = child<QPushButton>(dialog.get(), "pushButton_save");

    ModalAnswerer answer(QMessageBox::Ok);
    save->click();
    QVERIFY2(answer.waitDone(), qPrintable(answer.error()));
    QCOMPARE(answer.title(), title);
    QCOMPARE(answer.text(), text);
    // A refusal leaves the dialog usable: the button works again, nothing reached the service, and
    // the result is still the one a dialog starts with.
    QVERIFY(save->isEnabled());
    QVERIFY(multiconfigs().isEmpty());
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
}

void tst_batchedit::channelFieldAndIdsStayInStep()
{
    const Channel a = plainChannel();
    const Channel b = emptyChannel();
    auto dialog = openDialog();
    QLineEdit* field = child<QLineEdit>(dialog.get(), "lineEdit_ch");
    QCOMPARE(field->text(), QStringLiteral("未选择"));

    // A picker closed without a choice leaves nothing chosen.
    chooseChannels(*dialog, {});
    QCOMPARE(field->text(), QStringLiteral("未选择"));
    QCOMPARE(dialog->selectedSubchids(), QString());

    chooseChannels(*dialog, {a.name, b.name});
    // The ids are expected in the same order as the names in the field; the service gets the ids
    // while the user sees only the names.
    const QString ids = QStringList {a.subchid, b.subchid}.join(QLatin1Char('+'));
    QCOMPARE(dialog->selectedSubchids(), ids);
    QCOMPARE(field->text(), a.name + QLatin1Char('+') + b.name);

    // Opened again and cancelled, or confirmed with nothing ticked and then
    // cancelled: the earlier choice stands, names and ids alike.
    chooseChannels(*dialog, {});
    QCOMPARE(dialog->selectedSubchids(), ids);
    QCOMPARE(field->text(), a.name + QLatin1Char('+') + b.name);
    {
        // "确定" with nothing ticked: the notice, the picker stays open and is then cancelled.
        QPointer<QWidget> picker;
        ModalAnswerer answer;
        answer
            .leave([&picker](QWidget* dialog) {
                picker = dialog;
                for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
                    box->setChecked(false);
                QMetaObject::invokeMethod(dialog->findChild<QPushButton*>("pushButton_3"), "click",
                                          Qt::QueuedConnection);
            })
            .press(QMessageBox::Ok, [&picker](QWidget*) {
                QVERIFY(picker && picker->isVisible());
                // The delay lets the notice be answered and close before the picker under it is
                // rejected. With the picker as context, the timer does nothing once the picker is
                // gone.
                QTimer::singleShot(50, picker, [&picker] {
                    if (picker)
                        QMetaObject::invokeMethod(picker, "reject");
                });
            });
        child<QPushButton>(dialog.get(), "pushButton_selectch")->click();
        QVERIFY2(answer.waitDone(), qPrintable(answer.error()));
        QCOMPARE(answer.text(), QStringLiteral("请至少选择一个渠道!"));
    }
    QCOMPARE(dialog->selectedSubchids(), ids);
    QCOMPARE(field->text(), a.name + QLatin1Char('+') + b.name);

    tick(*dialog, {"checkBox_ver_description"});
    child<QLineEdit>(dialog.get(), "lineEdit_description")->setText(QStringLiteral("同步备注"));
    // Answers the table of results that a successful save brings up.
    ModalAnswerer table(QMessageBox::Ok);
    child<QPushButton>(dialog.get(), "pushButton_save")->click();
    QVERIFY2(table.waitDone(), qPrintable(table.error()));
    const QList<QJsonObject> sent = multiconfigs();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().value("map").toObject().value("m_subchid").toString(), ids);
}

void tst_batchedit::saveAppliesSettingsAndShowsResults()
{
    const Channel plain = plainChannel();
    const Channel reverted = revertedChannel();
    const Channel empty = emptyChannel();
    QVERIFY(!plain.subchid.isEmpty() && !reverted.subchid.isEmpty() && !empty.subchid.isEmpty());
    // Read before the save, so that the last comparison can show that the refused channel kept its
    // region. One refused function holds back the whole change for that channel, not just the
    // on/off line part.
    const QString revertedArea =
        m_service->sql("SELECT updarea FROM channels WHERE chid = ?", {reverted.subchid}).at(0).toObject().value("updarea").toString();

    auto dialog = openDialog();
    chooseChannels(*dialog, {plain.name, reverted.name, empty.name});
    tick(*dialog, {"checkBox_up_region", "checkBox_limit", "checkBox", "checkBox_ver_description"});
    child<QLineEdit>(dialog.get(), "lineEdit_region")->setText(QStringLiteral("北京+上海"));
    child<QComboBox>(dialog.get(), "comboBox_limit")->setCurrentText(QStringLiteral("限制数量"));
    child<QLineEdit>(dialog.get(), "lineEdit_count")->setText(QStringLiteral("300"));
    child<QLineEdit>(dialog.get(), "lineEdit_description")->setText(QStringLiteral("批量备注"));

    QStringList rows;
    // The rows are copied while the table is still open, as it may be gone once OK has been
    // pressed.
    ModalAnswerer answer(QMessageBox::Ok, [&rows](QWidget* table) {
        auto* cells = table->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
        QVERIFY(cells);
        for (int row = 0; row < cells->rowCount(); ++row)
            rows << cells->item(row, 0)->text() + QLatin1Char('|') + cells->item(row, 1)->text();
    });
    child<QPushButton>(dialog.get(), "pushButton_save")->click();
    QVERIFY2(answer.waitDone(), qPrintable(answer.error()));
    // The table's first row is its heading, so three channels make four rows, in the order in
    // which they were chosen.
    QCOMPARE(rows, (QStringList {"ClientChid|结果", plain.name + "|修改成功",
                                 reverted.name + "|该渠道已经设置版本回退,请勿上线",
                                 empty.name + "|该渠道没有版本，无法上下线"}));
    QCOMPARE(dialog->result(), int(QDialog::Accepted));

    // value(0) gives an empty object when nothing was sent, so the comparison below fails cleanly
    // instead of reading past the end of the list.
    const QJsonObject sent = multiconfigs().value(0).value("map").toObject();
    QCOMPARE(sent.value("m_function").toString(), QStringLiteral("14+5+8+50"));
    QCOMPARE(sent.value("dloadmax").toString(), QStringLiteral("300"));

    // The settings editor and the channel list show what was applied, where it was.
    const QJsonObject settings = advanced(plain.subchid);
    QCOMPARE(settings.value("area").toString(), QStringLiteral("北京+上海"));
    QCOMPARE(settings.value("dloadmax").toString(), QStringLiteral("300"));
    QCOMPARE(settings.value("verdesc").toString(), QStringLiteral("批量备注"));
    const QJsonObject row =
        m_service->sql("SELECT updarea, dloadmax FROM channels WHERE chid = ?", {plain.subchid}).at(0).toObject();
    QCOMPARE(row.value("updarea").toString(), QStringLiteral("北京+上海"));
    QCOMPARE(row.value("dloadmax").toInt(), 300);
    QCOMPARE(m_service->sql("SELECT updarea FROM channels WHERE chid = ?", {reverted.subchid})
                 .at(0).toObject().value("updarea").toString(),
             revertedArea);
}

void tst_batchedit::saveReplies_data()
{
    // The fault takes the place of the service's normal answer to the save. A boxText of "*" means
    // that a box must appear with some text, whatever its wording.
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<int>("tableRows"); // -1: no table
    QTest::addColumn<QString>("boxText"); // empty: no box
    QTest::addColumn<bool>("closes");

    QTest::newRow("numeric 0, no lines")
        << QJsonObject {{"reply", QJsonObject {{"code", 0}, {"msg", "ok"}, {"data", QJsonArray()}}}} << -1 << ""
        << true;
    // Two lines and the heading make 3 rows. The second line has no "msg", and must still get its
    // row.
    QTest::newRow("numeric 0, two lines")
        << QJsonObject {{"reply", QJsonObject {{"code", 0},
                                               {"msg", "ok"},
                                               {"data", QJsonArray {QJsonObject {{"chname", "甲"}, {"msg", "修改成功"}},
                                                                    QJsonObject {{"chname", "乙"}}}}}}}
        << 3 << "" << true;
    QTest::newRow("refused") << QJsonObject {{"reply", QJsonObject {{"code", "1"}, {"msg", "参数错误: force"}}}} << -1
                             << "参数错误: force" << false;
    QTest::newRow("code as a number other than 0")
        << QJsonObject {{"reply", QJsonObject {{"code", 7}, {"msg", "账号已冻结"}}}} << -1 << "账号已冻结" << false;
    QTest::newRow("not JSON") << QJsonObject {{"malformed", "<html>oops</html>"}} << -1 << "*" << false;
    QTest::newRow("connection dropped") << QJsonObject {{"drop", true}} << -1 << "*" << false;
}

void tst_batchedit::saveReplies()
{
    QFETCH(QJsonObject, fault);
    QFETCH(int, tableRows);
    QFETCH(QString, boxText);
    QFETCH(bool, closes);

    auto dialog = openDialog();
    chooseChannels(*dialog, {plainChannel().name});
    tick(*dialog, {"checkBox_ver_description"});
    // Set after the channel was chosen and for the save alone, so the picker before it works as
    // usual.
    setFault(QStringLiteral("mvota.php:multiconfig"), fault);

    // Stays -1 when no table appears, which is the value the data rows use for that.
    int rows = -1;
    ModalAnswerer answer;
    if (tableRows >= 0) {
        answer.press(QMessageBox::Ok, [&rows](QWidget* table) {
            rows = table->findChild<QTableWidget*>(QStringLiteral("tableWidget"))->rowCount();
        });
    }
    if (!boxText.isEmpty())
        answer.press(QMessageBox::Ok);
    QPushButton* save = child<QPushButton>(dialog.get(), "pushButton_save");
    save->click();
    if (tableRows >= 0 || !boxText.isEmpty()) {
        QVERIFY2(answer.waitDone(), qPrintable(answer.error()));
    } else {
        QCOMPARE(answer.toldCount(), 0);
    }
    QCOMPARE(rows, tableRows);
    if (!boxText.isEmpty() && boxText != QLatin1String("*"))
        QCOMPARE(answer.text(), boxText);
    if (!boxText.isEmpty())
        QVERIFY(!answer.text().isEmpty());
    QCOMPARE(dialog->result() == QDialog::Accepted, closes);
    // Save is usable again exactly when the dialog stays open for another try.
    QCOMPARE(save->isEnabled(), !closes);
}

void tst_batchedit::channelListFailures_data()
{
    QTest::addColumn<QJsonObject>("fault");
    // An empty text means that a box is expected but its wording is not compared.
    QTest::addColumn<QString>("text");
    QTest::newRow("refused") << QJsonObject {{"reply", QJsonObject {{"code", "2"}, {"msg", "渠道不存在"}}}}
                             << "渠道不存在";
    QTest::newRow("connection dropped") << QJsonObject {{"drop", true}} << "";
}

void tst_batchedit::channelListFailures()
{
    QFETCH(QJsonObject, fault);
    QFETCH(QString, text);
    auto dialog = openDialog();
    // A first choice is made while the list still works, so that there is something for the failed
    // second attempt to lose.
    chooseChannels(*dialog, {plainChannel().name});
    const QString ids = dialog->selectedSubchids();
    setFault(QStringLiteral("mvota.php:buildchannel"), fault);

    ModalAnswerer answer(QMessageBox::Ok);
    child<QPushButton>(dialog.get(), "pushButton_selectch")->click();
    QVERIFY2(answer.waitDone(), qPrintable(answer.error()));
    if (!text.isEmpty())
        QCOMPARE(answer.text(), text);
    QCOMPARE(answer.answeredCount(), 1); // the box, no picker
    QCOMPARE(dialog->selectedSubchids(), ids);
    QCOMPARE(child<QLineEdit>(dialog.get(), "lineEdit_ch")->text(), plainChannel().name);
}

void tst_batchedit::grabs()
{
    // With this value the mobile notice has its row, so the picture of all functions includes row
    // 13.
    setLoginValue(QStringLiteral("settable_mobile"), QStringLiteral("1"));
    auto dialog = openDialog();
    chooseChannels(*dialog, {plainChannel().name, emptyChannel().name});
    dialog->show();
    grabs::grabToPng(dialog.get(), QStringLiteral("batchedit-open"));

    ModalAnswerer notices;
    // One answer is enough: of the three combos changed below, only the forced update brings up a
    // notice.
    notices.press(QMessageBox::Ok);
    tick(*dialog, kAllBoxes);
    child<QComboBox>(dialog.get(), "comboBox_limit")->setCurrentIndex(1);
    child<QComboBox>(dialog.get(), "comboBox_notice")->setCurrentIndex(1);
    child<QComboBox>(dialog.get(), "comboBox_force")->setCurrentIndex(1);
    QVERIFY2(notices.waitDone(), qPrintable(notices.error()));
    QTableWidget* table = child<QTableWidget>(dialog.get(), "tableWidget");
    // A click on the calendar icon of the schedule row, so that the time panel is open in the
    // picture.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(9, 2)).center());
    grabs::grabToPng(dialog.get(), QStringLiteral("batchedit-all-functions"));
    setLoginValue(QStringLiteral("settable_mobile"), QString());
}

// The dialog's widgets need a QApplication, which this macro creates. The moc file is included
// below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_batchedit)
#include "tst_batchedit.moc"
