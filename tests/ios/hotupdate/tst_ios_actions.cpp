// The row actions of the iOS hot-update page against the stand-in: which
// requests each action sends, in which order and with which fields, the
// questions and notices it shows, what it reloads, and that an account
// without the right sends nothing.

#include "foundation/LoginValues.h"
#include "foundation/widgets/ExternalLink.h"
#include "foundation/widgets/PageControls.h"
#include "ios/IosTestSupport.h"
#include "ios/hotupdate/ios_mhot.h"
#include "ios/hotupdate/mhot_model.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/ModalAnswerer.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QtTest>

#include <memory>

namespace {

// The same id goes to the sign-in, to the page's constructor as an int and into the "chid" that
// the expected requests carry, so changing it in one place alone breaks the comparisons.
const QString kIosChid = QStringLiteral("80002");

// Stands in for the web browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Kept in call order. init() empties it before each row, and the download test empties it
    // again between its two halves.
    QList<QUrl> opened;
public slots:
    // Reached by a plain call from the hook that initTestCase() installs; no signal is connected
    // to it.
    void open(const QUrl& url) { opened.append(url); }
};

// The visible texts of a dialog below its title bar, or "dialog:<name>" for
// the iOS dialogs that the actions open.
QString shownText(QWidget* dialog)
{
    const QString name = dialog->objectName();
    // The action dialogs are full forms with many labels, so their name alone tells which one
    // opened. Message boxes fall through and are told apart by their text.
    if (name == QLatin1String("ios_update") || name == QLatin1String("ios_edit") || name == QLatin1String("add_channel"))
        return QStringLiteral("dialog:") + name;
    QStringList texts;
    // The search goes through nested children too. isVisible() is true only while the dialog
    // itself is on screen, so this has to run from an answerer callback, not after the dialog has
    // closed.
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (label->objectName() != QLatin1String("whiteLabel") && label->isVisible() && !label->text().isEmpty())
            texts.append(label->text());
    }
    return texts.join(QLatin1Char('\n'));
}

} // namespace

// The work directory, the service and the sign-in last for the whole run, while the model and the
// page are rebuilt for each data row. init() clears only the journal and the faults, so data that
// an action changes in the service is not put back; rows that complete a deletion therefore each
// name their own channel or version.
class tst_ios_actions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void actions_data();
    void actions();
    void addChannelButton();
    void dialogsOpenWithTheChannelsData();
    void versionDownloadOpensWebAddressesOnly();
    void accountWithoutTheRightSendsNothing_data();
    void accountWithoutTheRightSendsNothing();

private:
    // Shows the channel's page (and its versions for a version action) and
    // clicks `column` of its row, or of its version `gamever`.
    void click(const QString& subchid, int column, const QString& gamever = QString());
    // Returns an invalid index when the loaded page does not hold the channel; click() relies on
    // that to try the next page.
    QModelIndex channelCell(const QString& subchid, int column) const;
    // Reads the journal, so it covers what was sent since the last clearJournal(), which click()
    // calls just before the action.
    QList<QJsonObject> actionRequests() const;
    int listLoads() const;

    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
    std::unique_ptr<mhot_model> m_model;
    // Declared after the model it points to, so the implicit destruction order also removes the
    // page first.
    std::unique_ptr<ios_mhot> m_page;
    UrlCatcher m_browser;
};

void tst_ios_actions::initTestCase()
{
    applyConsoleLook();
    // The directory comes before the service and the service before the sign-in, which needs it
    // running. If a check fails here, Qt Test runs none of the test functions.
    m_work = std::make_unique<TempWorkDir>();
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    QVERIFY(signInIosForTest(*m_service, {{"plat", "i"}, {"main_chid", kIosChid}}));
    // What the page hands to the browser is caught here.
    setWebAddressHookForTesting([this](const QUrl& url) {
        // The lambda holds `this` and outlives this method, so cleanupTestCase() has to replace
        // the hook before the object goes away.
        m_browser.open(url);
        return true;
    });
}

void tst_ios_actions::init()
{
    // accountWithoutTheRightSendsNothing() changes both globals. Setting them here, before each
    // row, keeps that change from reaching the next test; 0x3ff sets the ten lowest bits.
    g_userRole = 1;
    g_userRights = 0x3ff;
    m_service->clearJournal();
    // A row that fails before its request is sent leaves its fault unused, and it would otherwise
    // hit the same action in a later row.
    QVERIFY(m_service->clearFaults());
    m_browser.opened.clear();
    // The page is given a bare pointer to the model, so the model has to exist first and outlive
    // the page; cleanup() resets them in the opposite order.
    m_model = std::make_unique<mhot_model>();
    m_page = std::make_unique<ios_mhot>(kIosChid.toInt(), m_model.get());
}

void tst_ios_actions::cleanup()
{
    m_page.reset();
    m_model.reset();
}

void tst_ios_actions::cleanupTestCase()
{
    // An empty function takes the hook out while the object it captured still exists.
    setWebAddressHookForTesting({});
    m_service.reset();
    m_work.reset();
}

// Walks the rows of the page now in the model. Version rows hold the same id in the same column,
// so the row kind "1" is what singles out the channel's own row.
QModelIndex tst_ios_actions::channelCell(const QString& subchid, int column) const
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->rowKind(row) == QLatin1String("1")
            && m_model->index(row, mhot_model::SubchidColumn).data().toString() == subchid)
            return m_model->index(row, column);
    }
    return QModelIndex();
}

void tst_ios_actions::click(const QString& subchid, int column, const QString& gamever)
{
    // The wanted channel may be on either of the first two pages. The loop stops at the page that
    // holds it, because the index used below has to refer to the rows now loaded.
    for (int page = 1; page <= 2; ++page) {
        m_page->getList(page, QString());
        if (channelCell(subchid, column).isValid())
            break;
    }
    QModelIndex target = channelCell(subchid, column);
    if (!gamever.isEmpty()) {
        // Version rows are looked for only after the channel's expand cell has been clicked. The
        // target is reset first, so an unknown version ends in the check below instead of clicking
        // the channel row.
        m_page->slot_view_index(channelCell(subchid, mhot_model::ExpandColumn));
        target = QModelIndex();
        for (int row = 0; row < m_model->rowCount(); ++row) {
            // Kind, channel and version number must all agree. For "80002001" and "2" this picks
            // the row of kind "3" whose column 1 reads "2", and then the cell in the requested
            // column.
            if (m_model->rowKind(row) == QLatin1String("3")
                && m_model->index(row, mhot_model::SubchidColumn).data().toString() == subchid
                && m_model->index(row, 1).data().toString() == gamever)
                target = m_model->index(row, column);
        }
    }
    // A failed check returns from click() only. The calling test is marked as failed but goes on
    // with its next statement.
    QVERIFY2(target.isValid(), qPrintable(QStringLiteral("no cell for %1 %2").arg(subchid, gamever)));
    // Finding the cell has already caused at least one "getList". Clearing here, after the search
    // and before the action, makes listLoads() count reloads alone: "take offline" expects 1, and
    // the search would raise that.
    m_service->clearJournal();
    m_page->slot_view_index(target);
}

QList<QJsonObject> tst_ios_actions::actionRequests() const
{
    QList<QJsonObject> found;
    for (const QJsonObject& line : m_service->journal(QStringLiteral("ioschannel.php"))) {
        const QString action = line.value("action").toString();
        // The two list queries are loads, not actions. What remains keeps its journal order, which
        // actions() compares position by position.
        if (action != QLatin1String("getList") && action != QLatin1String("getVerList"))
            found.append(line.value("map").toObject());
    }
    return found;
}

// Counts "getList" alone, so loading a channel's versions with "getVerList" does not count as a
// reload of the channel list.
int tst_ios_actions::listLoads() const
{
    int loads = 0;
    for (const QJsonObject& line : m_service->journal(QStringLiteral("ioschannel.php"))) {
        if (line.value("action").toString() == QLatin1String("getList"))
            ++loads;
    }
    return loads;
}

void tst_ios_actions::actions_data()
{
    QTest::addColumn<QString>("subchid");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("gamever");      // a version row's "序号", empty for the channel row
    QTest::addColumn<QJsonObject>("fault");    // on the first action request
    QTest::addColumn<QStringList>("answers");  // "ok", "cancel", "close" for each box or dialog in turn
    QTest::addColumn<QStringList>("shown");    // what each of them showed
    QTest::addColumn<QVariantList>("sent");    // the action requests, each compared on the keys given
    QTest::addColumn<int>("reloads");          // channel list loads after the action

    // The "column" column is declared as int and Qt Test requires the streamed type to match, so
    // the column numbers are held in int constants.
    const int del = mhot_model::DeleteChannelColumn;
    const int online = mhot_model::OnlineColumn;
    const int upload = mhot_model::UploadVersionColumn;
    const int settings = mhot_model::SettingsColumn;
    const int delVer = mhot_model::DeleteVersionColumn;
    // The code is a QJsonValue so that a row can send it as a number, as with 1030, or as a
    // string, as with "3". With "times" at 1 the fault answers one request, and a confirmation
    // that follows gets the service's own answer.
    auto reply = [](const QJsonValue& code, const QString& msg) {
        return QJsonObject {{"reply", QJsonObject {{"code", code}, {"msg", msg}, {"data", ""}}}, {"times", 1}};
    };
    // Success code but no "data" field. The rows using it expect a notice and no reload, so code 0
    // alone must not pass for success.
    const QJsonObject missing {{"reply", QJsonObject {{"code", 0}, {"msg", "ok"}}}, {"times", 1}};
    const QJsonObject dropped {{"drop", true}, {"times", 1}};
    // `check` is "0" on the first request and "1" only on the repeat that follows the user's
    // consent.
    auto delChannel = [](const QString& subchid, const QString& check) {
        return QVariantMap {{"action", "delChannel"}, {"chid", kIosChid}, {"subchid", subchid},
                            {"chkchanneldel", check}};
    };

    // Deleting a channel: no question for an old one; 1030 asks first.
    QTest::newRow("delete old channel") << "80002010" << del << "" << QJsonObject() << QStringList {}
                                        << QStringList {} << QVariantList {delChannel("80002010", "0")} << 1;
    // No fault is set, so the service itself has to report this channel as new. The first request
    // is sent before the question appears; cancelling holds back the second one and the reload.
    QTest::newRow("delete new channel, cancelled")
        << "80002023" << del << "" << QJsonObject() << QStringList {"cancel"}
        << QStringList {"该渠道为最近3天新增，是否删除？"} << QVariantList {delChannel("80002023", "0")} << 0;
    // Closing the box has to count as cancelling, not as consent.
    QTest::newRow("delete new channel, question closed")
        << "80002023" << del << "" << QJsonObject() << QStringList {"close"}
        << QStringList {"该渠道为最近3天新增，是否删除？"} << QVariantList {delChannel("80002023", "0")} << 0;
    // Traced: the request with "0" is answered by the injected 1030, the question gets "ok", the
    // request with "1" goes out, and the list loads once.
    QTest::newRow("delete new channel, confirmed")
        << "80002011" << del << "" << reply(1030, "该渠道为最近3天新增") << QStringList {"ok"}
        << QStringList {"该渠道为最近3天新增，是否删除？"}
        << QVariantList {delChannel("80002011", "0"), delChannel("80002011", "1")} << 1;
    QTest::newRow("delete channel, fields missing")
        << "80002012" << del << "" << missing << QStringList {"ok"} << QStringList {"返回参数缺失"}
        << QVariantList {delChannel("80002012", "0")} << 0;
    // A code other than 1030 is no question: its msg appears as a notice, and pressing OK there
    // must not send the deletion again.
    QTest::newRow("delete channel, refused") << "80002012" << del << "" << reply(7, "渠道有未完成的任务")
                                             << QStringList {"ok"} << QStringList {"渠道有未完成的任务"}
                                             << QVariantList {delChannel("80002012", "0")} << 0;
    // The text is only checked for containing the call's tag, so the wording around
    // "IosDelChannel" stays free.
    QTest::newRow("delete channel, transport failure")
        << "80002012" << del << "" << dropped << QStringList {"ok"} << QStringList {"IosDelChannel"}
        << QVariantList {delChannel("80002012", "0")} << 0;

    // Online and offline.
    QTest::newRow("take offline") << "80002001" << online << "" << QJsonObject() << QStringList {"ok"}
                                  << QStringList {"是否确定下线?"}
                                  << QVariantList {QVariantMap {{"action", "release"}, {"pubflag", "1"},
                                                                {"subchid", "80002001"}, {"chid", kIosChid}}}
                                  << 1;
    // Unlike deleting a channel, this asks before anything is sent, so cancelling leaves no
    // request at all.
    QTest::newRow("put online, cancelled")
        << "80002005" << online << "" << QJsonObject() << QStringList {"cancel"}
        << QStringList {"未上线的该版本的小包也能正常下载资源:上线后老版本将会热更到该版本,是否确定上线?"}
        << QVariantList {} << 0;
    QTest::newRow("put online") << "80002008" << online << "" << QJsonObject() << QStringList {"ok"}
                                << QStringList {"未上线的该版本的小包也能正常下载资源:上线后老版本将会热更到该版本,"
                                                "是否确定上线?"}
                                << QVariantList {QVariantMap {{"action", "release"}, {"pubflag", "0"}}} << 1;
    // Two answers are needed: the first confirms the question and lets the request go out, the
    // second dismisses the notice about the reply.
    QTest::newRow("release, fields missing")
        << "80002006" << online << "" << missing << QStringList {"ok", "ok"}
        << QStringList {"是否确定下线?", "返回字段缺失"} << QVariantList {QVariantMap {{"action", "release"}}} << 0;

    // New version and settings: the dialog opens with the reply's data, then the shown page reloads.
    const QVariantMap upInfo {{"action", "getUpInfo"}, {"chid", kIosChid}, {"subchid", "80002004"},
                              {"gamever", "8"}, {"cpmeta", "ios1004"}};
    QTest::newRow("new version") << "80002004" << upload << "" << QJsonObject() << QStringList {"close"}
                                 << QStringList {"dialog:ios_update"} << QVariantList {upInfo} << 1;
    // A bad reply must end in the notice, with no dialog opened and therefore no reload.
    QTest::newRow("new version, fields missing") << "80002004" << upload << "" << missing << QStringList {"ok"}
                                                 << QStringList {"返回字段缺失"} << QVariantList {upInfo} << 0;
    QTest::newRow("new version, refused") << "80002004" << upload << "" << reply("3", "渠道不存在")
                                          << QStringList {"ok"} << QStringList {"渠道不存在"} << QVariantList {upInfo}
                                          << 0;
    // "gamever" and "cpmeta" here are fields of the request for a channel row; the row's own
    // gamever column stays empty because no version row is clicked.
    const QVariantMap advanced {{"action", "advancedOption"}, {"chid", kIosChid}, {"subchid", "80002004"},
                                {"gamever", "8"}, {"cpmeta", "ios1004"}};
    QTest::newRow("settings") << "80002004" << settings << "" << QJsonObject() << QStringList {"close"}
                              << QStringList {"dialog:ios_edit"} << QVariantList {advanced} << 1;
    QTest::newRow("settings, transport failure") << "80002004" << settings << "" << dropped << QStringList {"ok"}
                                                 << QStringList {"Ios_Edit"} << QVariantList {advanced} << 0;

    // Deleting a version.
    auto delVersion = [](const QString& subchid, const QString& gamever, const QString& chklast) {
        // The version to delete travels as "delver". `chklast` is "1" when the user agreed to
        // remove the channel along with its last version, otherwise "0".
        return QVariantMap {{"action", "delVer"}, {"chid", kIosChid}, {"subchid", subchid}, {"delver", gamever},
                            {"chklast", chklast}};
    };
    QTest::newRow("delete version") << "80002001" << delVer << "2" << QJsonObject() << QStringList {"ok"}
                                    << QStringList {"确定要删除版本吗？"}
                                    << QVariantList {delVersion("80002001", "2", "0")} << 1;
    QTest::newRow("delete version, cancelled") << "80002001" << delVer << "3" << QJsonObject()
                                               << QStringList {"cancel"} << QStringList {"确定要删除版本吗？"}
                                               << QVariantList {} << 0;
    // Both questions come before the request, so declining the second one sends nothing and keeps
    // the version as well as the channel.
    QTest::newRow("last version, channel kept")
        << "80002002" << delVer << "5" << QJsonObject() << QStringList {"ok", "cancel"}
        << QStringList {"确定要删除版本吗？", "该版本是最后一个版本,是否删除整个渠道"} << QVariantList {} << 0;
    QTest::newRow("last version with its channel")
        << "80002007" << delVer << "13" << QJsonObject() << QStringList {"ok", "ok"}
        << QStringList {"确定要删除版本吗？", "该版本是最后一个版本,是否删除整个渠道"}
        << QVariantList {delVersion("80002007", "13", "1")} << 1;
    // The repeat after consent is the first request plus "chkrecent"; "chklast" stays "0", so the
    // channel itself is not included.
    QVariantMap confirmed = delVersion("80002001", "1", "0");
    confirmed.insert("chkrecent", "1");
    QTest::newRow("new version confirmed, only that version")
        << "80002001" << delVer << "1" << reply(1010, "最近新增") << QStringList {"ok", "ok"}
        << QStringList {"确定要删除版本吗？", "该渠道/版本是最近3天新增,是否删除"}
        << QVariantList {delVersion("80002001", "1", "0"), confirmed} << 1;
    QTest::newRow("new version, not confirmed")
        << "80002001" << delVer << "3" << reply(1010, "最近新增") << QStringList {"ok", "cancel"}
        << QStringList {"确定要删除版本吗？", "该渠道/版本是最近3天新增,是否删除"}
        << QVariantList {delVersion("80002001", "3", "0")} << 0;
    // With an empty msg there is nothing from the service to show, so the notice falls back to a
    // text naming the code, here 9.
    QTest::newRow("delete version, refused without msg")
        << "80002001" << delVer << "3" << reply(9, "") << QStringList {"ok", "ok"}
        << QStringList {"确定要删除版本吗？", "服务器拒绝了请求（代码 9）。"}
        << QVariantList {delVersion("80002001", "3", "0")} << 0;
    QTest::newRow("delete version, transport failure")
        << "80002001" << delVer << "3" << dropped << QStringList {"ok", "ok"}
        << QStringList {"确定要删除版本吗？", "Ios_DelChannel"} << QVariantList {delVersion("80002001", "3", "0")}
        << 0;
}

// Answers and the fault are set up before the click, because boxes and dialogs open during it.
// Afterwards the texts shown, the requests and the reload count are compared in turn.
void tst_ios_actions::actions()
{
    QFETCH(QString, subchid);
    QFETCH(int, column);
    QFETCH(QString, gamever);
    QFETCH(QJsonObject, fault);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, shown);
    QFETCH(QVariantList, sent);
    QFETCH(int, reloads);

    QStringList seen;
    // Runs while the box is still open, which shownText() needs to see visible labels.
    auto record = [&seen](QWidget* dialog) { seen.append(shownText(dialog)); };
    ModalAnswerer answerer;
    for (const QString& answer : answers) {
        if (answer == QLatin1String("ok"))
            answerer.press(QMessageBox::Ok, record);
        else if (answer == QLatin1String("cancel"))
            answerer.press(QMessageBox::Cancel, record);
        else
            answerer.close(record);
    }
    if (!fault.isEmpty()) {
        // The fault is tied to the first expected action, for example "ioschannel.php:delChannel".
        // A row with a fault therefore needs at least one entry in `sent`.
        const QVariantMap first = sent.value(0).toMap();
        QVERIFY(m_service->setFault(QStringLiteral("ioschannel.php:") + first.value("action").toString(), fault));
    }
    click(subchid, column, gamever);
    QVERIFY2(answerer.done(), qPrintable(answerer.error()));

    // Comparing the sizes first keeps the indexed access below in range and also catches a box too
    // many or too few.
    QCOMPARE(seen.size(), shown.size());
    for (int i = 0; i < shown.size(); ++i)
        QVERIFY2(seen.at(i).contains(shown.at(i)), qPrintable(seen.at(i)));

    const QList<QJsonObject> requests = actionRequests();
    QCOMPARE(requests.size(), sent.size());
    for (int i = 0; i < sent.size(); ++i) {
        const QVariantMap expected = sent.at(i).toMap();
        // Only the keys named by the row are checked. toString() on a JSON number gives an empty
        // string, so a field sent as 1 instead of "1" fails here.
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(requests.at(i).value(it.key()).toString(), it.value().toString());
        if (!expected.contains("chkrecent"))
            QVERIFY2(!requests.at(i).contains("chkrecent"), "only the confirmation carries chkrecent");
    }
    QCOMPARE(listLoads(), reloads);
}

void tst_ios_actions::addChannelButton()
{
    m_page->getList(1, QString());
    // The first load only fills the page; clearing the journal after it leaves just what the
    // button causes.
    m_service->clearJournal();
    QString shown;
    ModalAnswerer dialog;
    dialog.close([&shown](QWidget* opened) { shown = shownText(opened); });
    m_page->slot_add_channel();
    QVERIFY2(dialog.done(), qPrintable(dialog.error()));
    QCOMPARE(shown, QStringLiteral("dialog:add_channel"));
    // The page refreshes before the dialog; a dialog closed unsaved reloads nothing more.
    QCOMPARE(listLoads(), 1);
    QVERIFY(actionRequests().isEmpty());
}

void tst_ios_actions::dialogsOpenWithTheChannelsData()
{
    QStringList items;
    QString dir;
    ModalAnswerer update;
    // The form is read inside the callback, while the dialog is open, and the values are copied to
    // locals for the checks after click().
    update.close([&](QWidget* dialog) {
        dir = dialog->findChild<QLineEdit*>("lineEdit_update_content")->text();
        auto* combo = dialog->findChild<QComboBox*>("comboBox_update_ver");
        for (int i = 0; i < combo->count(); ++i)
            items.append(combo->itemText(i));
        QCOMPARE(dialog->findChild<QLineEdit*>("lineEdit_channel_name")->text(), QStringLiteral("App Store"));
    });
    click("80002001", mhot_model::UploadVersionColumn);
    QVERIFY2(update.done(), qPrintable(update.error()));
    QCOMPARE(dir, QStringLiteral("Data/"));
    QCOMPARE(items.first(), QStringLiteral("全部"));
    QVERIFY(items.contains(QStringLiteral("1.0.3(103)")));

    // A channel without versions offers only "全部".
    ModalAnswerer empty;
    empty.close([&](QWidget* dialog) {
        QCOMPARE(dialog->findChild<QComboBox*>("comboBox_update_ver")->count(), 1);
    });
    click("80002003", mhot_model::UploadVersionColumn);
    QVERIFY2(empty.done(), qPrintable(empty.error()));

    ModalAnswerer edit;
    // Only the time of day of the scheduled time is checked, so its date may vary. Index 1 is the
    // first version, as index 0 holds "全部".
    edit.close([&](QWidget* dialog) {
        QCOMPARE(dialog->findChild<QLineEdit*>("lineEdit_channel_name")->text(), QStringLiteral("PP助手"));
        QVERIFY(dialog->findChild<QLineEdit*>("lineEdit_data_time")->text().endsWith("10:00:00"));
        QCOMPARE(dialog->findChild<QComboBox*>("comboBox_up_ver")->itemText(1), QStringLiteral("1.0.1(101)"));
    });
    click("80002005", mhot_model::SettingsColumn);
    QVERIFY2(edit.done(), qPrintable(edit.error()));
}

void tst_ios_actions::versionDownloadOpensWebAddressesOnly()
{
    click("80002009", mhot_model::DownloadVersionColumn, "16");
    // One address and no action request: the click passes on the link that the version row already
    // holds.
    QCOMPARE(m_browser.opened.size(), 1);
    QCOMPARE(m_browser.opened.first().toString(), m_service->baseUrl() + "/files/ios/80002009/16.ipa");
    QVERIFY(actionRequests().isEmpty());

    // A version list with a single entry whose download address has the file scheme, not a web
    // one.
    const QJsonObject local {{"code", 0}, {"msg", "ok"},
                             {"data", QJsonObject {{"list", QJsonArray {QJsonObject {
                                                                {"gamever", "99"}, {"download", "file:///etc/passwd"}}}}}}};
    // The expand click inside click() uses up this reply, which is how a version "99" gets into
    // the model.
    QVERIFY(m_service->setFault("ioschannel.php:getVerList", {{"reply", local}, {"times", 1}}));
    m_browser.opened.clear();
    // The box has to appear in place of the browser: one OK is queued here, and the list of opened
    // addresses must stay empty.
    ModalAnswerer warning(QMessageBox::Ok);
    click("80002009", mhot_model::DownloadVersionColumn, "99");
    QVERIFY2(warning.done(), qPrintable(warning.error()));
    QVERIFY(m_browser.opened.isEmpty());
}

void tst_ios_actions::accountWithoutTheRightSendsNothing_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("gamever");
    QTest::addColumn<int>("right");

    // Each row pairs a cell with the one right bit that is taken away for it.
    QTest::newRow("delete channel") << int(mhot_model::DeleteChannelColumn) << "" << rights::DeleteChannel;
    QTest::newRow("new version") << int(mhot_model::UploadVersionColumn) << "" << rights::UploadVersion;
    QTest::newRow("settings") << int(mhot_model::SettingsColumn) << "" << rights::UpdateSettings;
    QTest::newRow("online") << int(mhot_model::OnlineColumn) << "" << rights::OnlineOffline;
    QTest::newRow("delete version") << int(mhot_model::DeleteVersionColumn) << "4" << rights::DeleteVersion;
    // Adding a channel belongs to a page button, not to a cell; -1 marks that.
    QTest::newRow("add channel") << -1 << "" << rights::AddChannel;
}

void tst_ios_actions::accountWithoutTheRightSendsNothing()
{
    QFETCH(int, column);
    QFETCH(QString, gamever);
    QFETCH(int, right);
    g_userRole = 2;
    // Only the tested bit is cleared, so the refusal can't come from another right. A bit worth
    // 0x4, for example, would leave 0x3fb.
    g_userRights = 0x3ff & ~right;
    ModalAnswerer refusal(QMessageBox::Ok);
    if (column < 0) {
        // This branch bypasses click(), so it clears the journal itself.
        m_service->clearJournal();
        m_page->slot_add_channel();
    } else {
        click("80002001", column, gamever);
    }
    QVERIFY2(refusal.done(), qPrintable(refusal.error()));
    QCOMPARE(refusal.text(), QStringLiteral("您的账号没有权限进行此项操作!"));
    // The whole journal is checked, list loads included: a refused add button must not even send
    // the refresh that addChannelButton() expects from it.
    QVERIFY(m_service->journal(QStringLiteral("ioschannel.php")).isEmpty());
}

// Supplies main() with an application object. The .moc include below is needed because the
// Q_OBJECT classes are defined in this .cpp.
QTEST_MAIN(tst_ios_actions)
#include "tst_ios_actions.moc"
