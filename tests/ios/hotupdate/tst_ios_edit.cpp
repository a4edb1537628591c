// The iOS channel settings dialog: the form it fills from a channel record,
// the "redactChannel" request each choice makes, the pickers and the
// scheduled time, and how the service's answers end the dialog.

#include "foundation/ServerUrls.h"
#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"
#include "ios/hotupdate/IosChannelInfo.h"
#include "ios/hotupdate/edit_check_button.h"
#include "ios/hotupdate/ios_edit.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/ModalAnswerer.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/TestPaths.h"
#include "support/WidgetGrab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <memory>

namespace {

// record() sets no main channel id. The sign-in is given this one, and the expected save request
// carries it as "chid".
const QString kIosChid = QStringLiteral("80002");
const QString kSubchid = QStringLiteral("80002001");

// The common starting record for the dialogs. The expected values in the tests are derived from
// it, so a change here has to be followed in formShowsTheRecord() and in saveRequest_data().
IosChannelInfo record()
{
    IosChannelInfo info;
    info.chname = QStringLiteral("App Store");
    info.patchdir = QStringLiteral("Data/");
    info.forceflag = QStringLiteral("1");
    info.verdesc = QStringLiteral("修复问题");
    info.net = QStringLiteral("0");
    info.publishtime = QString();
    info.predload = QStringLiteral("0");
    info.district = QStringLiteral("北京+上海");
    info.phoneflag = QStringLiteral("1");
    // Left empty on purpose of the tests: the form shows "全部" for it and the request sends "全部" as
    // "devmodel".
    info.phone = QString();
    info.verflag = QStringLiteral("0");
    // With verflag "0" this list is sent as "white_verlist"; choosing the other version mode sends
    // it as "black_verlist".
    info.ver = QStringLiteral("101");
    info.appflag = QStringLiteral("0");
    // A version code, not a version number: it selects the label "1.0.2(102)" and goes out as
    // "minver".
    info.minupvar = QStringLiteral("102");
    // Code 100 gives version "1.0.0" with number "1", and code 103 gives "1.0.3" with number "4".
    // The three lists are parallel, so each pass appends to all of them, and the map leads from a
    // code to its label.
    for (int code = 100; code <= 103; ++code) {
        const QString text = QString::number(code);
        const QString label = IosChannelInfo::versionLabel(QStringLiteral("1.0.%1").arg(code - 100), text);
        info.gameverList.append(QString::number(code - 99));
        info.verLabelList.append(label);
        info.vercodeList.append(text);
        info.verLabelByCode.insert(text, label);
    }
    info.subchid = kSubchid;
    info.cpmeta = QStringLiteral("ios1001");
    // These four are ints, unlike the string flags above. They alternate 1 and 0, and the request
    // expects them back as "1" and "0" under the same names.
    info.wfmode = 1;
    info.wnfmode = 0;
    info.npmode = 1;
    info.fnmode = 0;
    return info;
}

// Finds a widget by object name anywhere below the dialog. The result is null if the name or the
// type does not match.
template <typename T>
T* child(QWidget* dialog, const QString& name)
{
    return dialog->findChild<T*>(name);
}

// Gives the fields of the newest request, so it is meant to be read right after the action under
// test. An empty journal yields an empty object.
QJsonObject lastMap(const DevService& service)
{
    const QList<QJsonObject> lines = service.journal(QStringLiteral("ioschannel.php"));
    return lines.isEmpty() ? QJsonObject() : lines.last().value(QStringLiteral("map")).toObject();
}

} // namespace

// One service and one work directory serve the whole run, while each test builds its own dialog.
// Settings saved by one test stay in the service, so tests start their form from record() and not
// from what the service holds.
class tst_ios_edit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void formShowsTheRecord();
    void recordEdgeCases();
    void minverFromLabel_data();
    void minverFromLabel();
    void saveRequest_data();
    void saveRequest();
    void pickersStartFromTheRecord();
    void scheduledTimeCell();
    void saveOutcomes_data();
    void saveOutcomes();
    void savedSettingsComeBack();
    void looks();

private:
    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
};

void tst_ios_edit::initTestCase()
{
    applyConsoleLook();
    m_work = std::make_unique<TempWorkDir>();
    // The data files are copied into the work directory before any dialog exists. The pickers'
    // expected sizes, 34 areas and 40 models, depend on their content.
    for (const char* name : {"area.ini", "iphon.ini"}) {
        QFile source(testpaths::sourceDir() + QStringLiteral("/src/ios/hotupdate/data/") + QLatin1String(name));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QVERIFY(m_work->writeFile(QStringLiteral("data/ios/") + QLatin1String(name), source.readAll()));
    }
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    QVERIFY(signInIosForTest(*m_service, {{QStringLiteral("plat"), QStringLiteral("i")},
                                          {QStringLiteral("main_chid"), kIosChid}}));
}

void tst_ios_edit::init()
{
    m_service->clearJournal();
    // saveOutcomes() sets faults without a "times" count. Dropping them here keeps them from
    // answering the save of a later row.
    QVERIFY(m_service->clearFaults());
}

void tst_ios_edit::cleanupTestCase()
{
    // The service stops before the directory that was set up ahead of it is removed.
    m_service.reset();
    m_work.reset();
}

void tst_ios_edit::formShowsTheRecord()
{
    ios_edit dialog(record());
    QCOMPARE(dialog.size(), QSize(953, 639));
    QCOMPARE(child<QLineEdit>(&dialog, "lineEdit_channel_name")->text(), QStringLiteral("App Store"));
    QVERIFY(!child<QLineEdit>(&dialog, "lineEdit_channel_name")->isEnabled());
    QCOMPARE(child<QLineEdit>(&dialog, "lineEdit_update_content")->text(), QStringLiteral("Data/"));
    auto* upVer = child<QComboBox>(&dialog, "comboBox_up_ver");
    // Four versions plus "全部", which the dialog puts in front because the record's list lacks it.
    QCOMPARE(upVer->count(), 5);
    QCOMPARE(upVer->itemText(0), QStringLiteral("全部"));
    // The minimum version "102" is matched by its code and shown by its label.
    QCOMPARE(upVer->currentText(), QStringLiteral("1.0.2(102)"));
    QCOMPARE(child<QComboBox>(&dialog, "comboBox_force_up")->currentIndex(), 1);
    QCOMPARE(child<QComboBox>(&dialog, "comboBox_phone_up")->currentText(), QStringLiteral("黑名单"));
    QCOMPARE(child<QComboBox>(&dialog, "comboBox")->currentIndex(), 1);
    QCOMPARE(child<QComboBox>(&dialog, "comboBox_3")->currentIndex(), 1);
    QCOMPARE(child<QLineEdit>(&dialog, "lineEdit_area_up")->text(), QStringLiteral("北京+上海"));
    // The record's phone field is empty, and the form shows that as "全部".
    QCOMPARE(child<QLineEdit>(&dialog, "lineEdit_iphone_up")->text(), QStringLiteral("全部"));
    QCOMPARE(child<QLineEdit>(&dialog, "lineEdit_7")->text(), QStringLiteral("101"));
    QCOMPARE(child<QLineEdit>(&dialog, "lineEdit_ver_remark")->text(), QStringLiteral("修复问题"));
    auto* table = child<QTableWidget>(&dialog, "tableWidget");
    QCOMPARE(table->rowCount(), 19);
    // The hidden row still counts among the 19, so the row numbers used for cells below it include
    // it.
    QVERIFY(table->isRowHidden(14));
    QCOMPARE(table->item(9, 0)->text(), QStringLiteral("更新前提示："));
    QVERIFY(!table->item(11, 3)->toolTip().isEmpty());
    // The cell at row 16 starts in column 2 and stretches over four columns, 2 to 5.
    QCOMPARE(table->columnSpan(16, 2), 4);
}

void tst_ios_edit::recordEdgeCases()
{
    IosChannelInfo info = record();
    // No version has this code, and the lists are emptied below as well, so the choice has to fall
    // back to "全部" and a minver of "0".
    info.minupvar = QStringLiteral("999");
    info.district.clear();
    info.ver.clear();
    // A number outside the combo's choices: the form selects nothing, yet the request further down
    // must still carry "5".
    info.forceflag = QStringLiteral("5");
    // Text that is no number is treated as 0, both in the combo and in the request.
    info.appflag = QStringLiteral("abc");
    info.gameverList.clear();
    // The list already begins with "全部" here, so the count of 1 below shows that the dialog does
    // not add a second one.
    info.verLabelList = QStringList {QStringLiteral("全部")};
    info.vercodeList.clear();
    info.verLabelByCode.clear();
    ios_edit dialog(info);
    auto* upVer = child<QComboBox>(&dialog, "comboBox_up_ver");
    QCOMPARE(upVer->count(), 1);
    QCOMPARE(upVer->currentText(), QStringLiteral("全部"));
    QCOMPARE(child<QLineEdit>(&dialog, "lineEdit_area_up")->text(), QStringLiteral("全部"));
    QCOMPARE(child<QLineEdit>(&dialog, "lineEdit_7")->text(), QStringLiteral("全部"));
    QCOMPARE(child<QComboBox>(&dialog, "comboBox_force_up")->currentIndex(), -1);
    QCOMPARE(child<QComboBox>(&dialog, "comboBox_update_set")->currentIndex(), 0);

    // The request is built straight from the form without sending it, so the fallbacks can be
    // checked one field at a time.
    const QMap<QString, QString> request = dialog.saveRequest();
    QCOMPARE(request.value("minver"), QStringLiteral("0"));
    QCOMPARE(request.value("fuflag"), QStringLiteral("5"));   // kept as it came, never "-1"
    QCOMPARE(request.value("appflag"), QStringLiteral("0"));
    QCOMPARE(request.value("area"), QStringLiteral("全部"));

    // The version picker of a channel without versions is empty.
    ModalAnswerer answer;
    answer.leave([](QWidget* picker) {
        auto* check = qobject_cast<edit_check_button*>(picker);
        QVERIFY(check);
        QVERIFY(check->checkBoxes().isEmpty());
        // The click is queued, so OK is pressed only after this callback has returned.
        QTimer::singleShot(0, picker->findChild<QPushButton*>("pushButton_ok"), &QPushButton::click);
    });
    dialog.slot_ver();
    // Confirming a picker that has no boxes leaves "全部" in place; it must not turn into an empty
    // list.
    QCOMPARE(child<QLineEdit>(&dialog, "lineEdit_7")->text(), QStringLiteral("全部"));
}

void tst_ios_edit::minverFromLabel_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("minver");
    QTest::newRow("all") << "全部" << "0";
    QTest::newRow("label") << "1.0.2(102)" << "102";
    // The code is what stands in the last pair of brackets, so brackets inside the version's name
    // must not cut it short.
    QTest::newRow("name with brackets") << "1.0(beta)(123)" << "123";
    // Without an opening bracket, everything before the closing one is taken, so "77)" gives "77".
    QTest::newRow("no bracket") << "77)" << "77";
}

void tst_ios_edit::minverFromLabel()
{
    QFETCH(QString, label);
    QFETCH(QString, minver);
    QCOMPARE(ios_edit::minverFromLabel(label), minver);
}

void tst_ios_edit::saveRequest_data()
{
    QTest::addColumn<int>("upVer");          // index to choose, -1 untouched
    QTest::addColumn<int>("verModel");
    QTest::addColumn<QString>("areaPicker"); // "", "all", "none", "close"
    QTest::addColumn<QString>("typeInto");   // field to type one character into
    QTest::addColumn<QVariantMap>("expected");

    // The complete request, not an excerpt: saveRequest() compares whole maps, so a field added to
    // or dropped from the request has to be added or dropped here. The rows below copy this map
    // and change what their one action affects.
    const QVariantMap untouched {
        {"action", "redactChannel"}, {"chid", kIosChid},     {"subchid", kSubchid},   {"chname", "App Store"},
        {"minver", "102"},           {"verdesc", "修复问题"}, {"fuflag", "1"},         {"rtime", ""},
        {"appflag", "0"},            {"predflag", "0"},      {"area", "北京+上海"},   {"devmodel", "全部"},
        {"language", ""},            {"startver", ""},       {"cpmeta", "ios1001"},   {"network", "0"},
        {"wfmode", "1"},             {"wnfmode", "0"},       {"npmode", "1"},         {"fnmode", "0"},
        {"dev_mode", "1"},           {"white_verlist", "101"},
    };
    QTest::newRow("untouched") << -1 << -1 << "" << "" << untouched;

    QVariantMap all = untouched;
    all["minver"] = "0";
    QTest::newRow("全部 as minimum") << 0 << -1 << "" << "" << all;

    // The mode decides the name of the field, not its value: "101" moves from one key to the
    // other, and the first key must be gone.
    QVariantMap black = untouched;
    black.remove("white_verlist");
    black["black_verlist"] = "101";
    QTest::newRow("black list") << -1 << 1 << "" << "" << black;

    // With every box ticked the request says "全部" in place of a list of all 34 names.
    QVariantMap everyArea = untouched;
    everyArea["area"] = "全部";
    QTest::newRow("every area picked") << -1 << -1 << "all" << "" << everyArea;

    // No box ticked and then OK gives an empty string. That differs from a record whose area is
    // empty, which the form shows as "全部".
    QVariantMap noArea = untouched;
    noArea["area"] = "";
    QTest::newRow("no area picked") << -1 << -1 << "none" << "" << noArea;
    QTest::newRow("area picker closed") << -1 << -1 << "close" << "" << untouched;

    // These fields are filled through pickers, so a typed character is not taken over; it empties
    // the field, and the request sends "".
    QVariantMap typedModel = untouched;
    typedModel["devmodel"] = "";
    QTest::newRow("typing empties the model field") << -1 << -1 << "" << "lineEdit_iphone_up" << typedModel;
    QVariantMap typedVersion = untouched;
    typedVersion["white_verlist"] = "";
    QTest::newRow("typing empties the version field") << -1 << -1 << "" << "lineEdit_7" << typedVersion;
    QVariantMap typedNote = untouched;
    typedNote["verdesc"] = "修复问题x";
    QTest::newRow("the note takes free text") << -1 << -1 << "" << "lineEdit_ver_remark" << typedNote;
}

// Applies the row's changes in a fixed order, combos, then picker, then typing, and saves through
// the button, so the whole way from the widgets to the logged request is covered.
void tst_ios_edit::saveRequest()
{
    QFETCH(int, upVer);
    QFETCH(int, verModel);
    QFETCH(QString, areaPicker);
    QFETCH(QString, typeInto);
    QFETCH(QVariantMap, expected);

    ios_edit dialog(record());
    dialog.show();
    if (upVer >= 0)
        child<QComboBox>(&dialog, "comboBox_up_ver")->setCurrentIndex(upVer);
    if (verModel >= 0)
        child<QComboBox>(&dialog, "comboBox_ver_model")->setCurrentIndex(verModel);
    if (!areaPicker.isEmpty()) {
        ModalAnswerer answer;
        answer.leave([areaPicker](QWidget* picker) {
            auto* check = qobject_cast<edit_check_button*>(picker);
            QVERIFY(check);
            QCOMPARE(check->checkBoxes().size(), 34);
            QCOMPARE(check->checkBoxes().first()->text(), QStringLiteral("北京"));
            // Closing takes neither button, and the row expects the request to stay as if the
            // picker had never opened.
            if (areaPicker == QLatin1String("close")) {
                QTimer::singleShot(0, picker, &QWidget::close);
                return;
            }
            // One button ticks all boxes, the other unticks them. This click only changes the
            // ticks; the queued OK below takes them over.
            const char* first = areaPicker == QLatin1String("all") ? "pushButton_all" : "pushButton_cannel";
            picker->findChild<QPushButton*>(first)->click();
            QTimer::singleShot(0, picker->findChild<QPushButton*>("pushButton_ok"), &QPushButton::click);
        });
        // The picker opens during this click, so its answer has to be registered beforehand.
        child<QPushButton>(&dialog, "pushButton_area")->click();
        QVERIFY2(answer.done(), qPrintable(answer.error()));
    }
    if (!typeInto.isEmpty())
        QTest::keyClicks(child<QLineEdit>(&dialog, typeInto), QStringLiteral("x"));

    // A second answerer, for the notice after saving; the picker's one went out of scope with its
    // block.
    ModalAnswerer answer(QMessageBox::Ok);
    child<QPushButton>(&dialog, "pushButton")->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.text(), QStringLiteral("渠道信息更新成功"));
    // Whole maps are compared, so an unexpected extra field fails as well as a wrong value.
    QCOMPARE(lastMap(*m_service).toVariantMap(), expected);
}

void tst_ios_edit::pickersStartFromTheRecord()
{
    ios_edit dialog(record());
    dialog.show();
    // The field was emptied by typing; the picker still starts from the record.
    QTest::keyClicks(child<QLineEdit>(&dialog, "lineEdit_area_up"), QStringLiteral("x"));
    QVERIFY(child<QLineEdit>(&dialog, "lineEdit_area_up")->text().isEmpty());
    QStringList ticked;
    ModalAnswerer answer;
    // The box texts are collected while the picker is open. Their order follows the picker, with
    // "北京" before "上海".
    answer.close([&ticked](QWidget* picker) {
        for (QCheckBox* box : qobject_cast<edit_check_button*>(picker)->checkBoxes()) {
            if (box->isChecked())
                ticked.append(box->text());
        }
    });
    dialog.slot_area();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(ticked, (QStringList {QStringLiteral("北京"), QStringLiteral("上海")}));
    // Closing the picker must not write the record's areas back into the field.
    QVERIFY(child<QLineEdit>(&dialog, "lineEdit_area_up")->text().isEmpty());

    int models = 0;
    ModalAnswerer phones;
    phones.close([&models](QWidget* picker) {
        auto* check = qobject_cast<edit_check_button*>(picker);
        models = check->checkBoxes().size();
        // An empty phone field in the record means all models, so each box starts ticked.
        for (QCheckBox* box : check->checkBoxes())
            QVERIFY(box->isChecked());
    });
    dialog.slot_ipthon();
    // `models` starts at 0, so reaching 40 also proves that the picker opened.
    QCOMPARE(models, 40);
}

void tst_ios_edit::scheduledTimeCell()
{
    ios_edit dialog(record());
    dialog.show();
    auto* table = child<QTableWidget>(&dialog, "tableWidget");
    auto* field = child<QLineEdit>(&dialog, "lineEdit_data_time");

    // Other cells open nothing (a picker opened there would be closed and counted).
    {
        ModalAnswerer none;
        // An answer is held ready so that a wrongly opened picker would be closed and not block
        // the test. The block ends its life before the next answerer is made.
        none.close();
        // One cell to the left and one cell above the cell that opens the picker, to pin down both
        // its column and its row.
        dialog.slot_modelindex(table->model()->index(12, 1));
        dialog.slot_modelindex(table->model()->index(11, 2));
        QCOMPARE(none.toldCount(), 0);
    }
    QVERIFY(field->text().isEmpty());

    // Cancelling must leave the field empty and not fill in the picker's starting value.
    ModalAnswerer cancel;
    cancel.pressText(QStringLiteral("取消"));
    dialog.slot_modelindex(table->model()->index(12, 2));
    QVERIFY2(cancel.done(), qPrintable(cancel.error()));
    QVERIFY(field->text().isEmpty());

    ModalAnswerer ok;
    ok.pressText(QStringLiteral("确定"));
    dialog.slot_modelindex(table->model()->index(12, 2));
    QVERIFY2(ok.done(), qPrintable(ok.error()));
    // The record has no scheduled time, so OK without a choice yields the picker's starting value.
    QCOMPARE(field->text(), QStringLiteral("2000-01-01 00:00:00"));
}

void tst_ios_edit::saveOutcomes_data()
{
    QTest::addColumn<QJsonObject>("fault");
    // Title and `closes` are compared in each row; an empty `text` means that the wording is left
    // unchecked.
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("closes");

    QTest::newRow("saved") << QJsonObject() << "提示" << "渠道信息更新成功" << true;
    QTest::newRow("refused") << QJsonObject {{"reply", QJsonObject {{"code", 2}, {"msg", "参数错误"}, {"data", ""}}}}
                             << "错误" << "参数错误" << false;
    // A reply without a code counts as a failure, even though its msg says "ok".
    QTest::newRow("no code") << QJsonObject {{"reply", QJsonObject {{"msg", "ok"}}}} << "错误" << "" << false;
    QTest::newRow("empty body") << QJsonObject {{"reply", ""}} << "错误" << "" << false;
    QTest::newRow("connection dropped") << QJsonObject {{"drop", true}} << "错误" << "" << false;
}

void tst_ios_edit::saveOutcomes()
{
    QFETCH(QJsonObject, fault);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(bool, closes);
    if (!fault.isEmpty())
        QVERIFY(m_service->setFault(QStringLiteral("ioschannel.php:redactChannel"), fault));
    ios_edit dialog(record());
    dialog.show();
    // A value that differs from the record, so the last check can tell kept input from a form that
    // was filled again.
    child<QLineEdit>(&dialog, "lineEdit_ver_remark")->setText(QStringLiteral("新的备注"));
    ModalAnswerer answer(QMessageBox::Ok);
    dialog.slot_save();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.title(), title);
    if (!text.isEmpty())
        QCOMPARE(answer.text(), text);
    QCOMPARE(dialog.isVisible(), !closes);
    // QDialog's result stays 0 until the dialog is finished, so 0 here goes with a dialog that is
    // still open.
    QCOMPARE(dialog.result(), closes ? int(QDialog::Accepted) : 0);
    QCOMPARE(child<QLineEdit>(&dialog, "lineEdit_ver_remark")->text(), QStringLiteral("新的备注"));
}

// Saves changed settings, asks the service for them again and reads the answer into a record, so
// the request's fields and fromAdvancedOption() are checked against each other.
void tst_ios_edit::savedSettingsComeBack()
{
    ios_edit dialog(record());
    child<QComboBox>(&dialog, "comboBox_pre_download")->setCurrentIndex(1);
    child<QComboBox>(&dialog, "comboBox_net_limit")->setCurrentIndex(1);
    child<QComboBox>(&dialog, "comboBox_ver_model")->setCurrentIndex(1);
    // This combo turns up as fnmode in the reply: record() has 0, and 1 is expected back.
    child<QComboBox>(&dialog, "comboBox_4")->setCurrentIndex(1);
    child<QLineEdit>(&dialog, "lineEdit_data_time")->setText(QStringLiteral("2031-05-01 08:30:00"));
    ModalAnswerer answer(QMessageBox::Ok);
    dialog.slot_save();
    QVERIFY2(answer.done(), qPrintable(answer.error()));

    const ServiceReply reply(Http::Post(g_urlIosChannel,
                                        {{"action", "advancedOption"}, {"chid", kIosChid}, {"subchid", kSubchid},
                                         {"gamever", "4"}, {"cpmeta", "ios1001"}},
                                        QStringLiteral("Ios_Edit"), false),
                             QStringLiteral("Ios_Edit"));
    QVERIFY2(reply.isSuccess(), qPrintable(reply.message()));
    // These values were sent as strings but come back as JSON numbers, so fromAdvancedOption() has
    // to accept numbers and still give `net` as a string.
    QVERIFY(reply.dataObject().value("net").isDouble());
    QVERIFY(reply.dataObject().value("fnmode").isDouble());
    const IosChannelInfo back =
        IosChannelInfo::fromAdvancedOption(reply.dataObject(), QStringLiteral("App Store"), kSubchid, "ios1001");
    QCOMPARE(back.predload, QStringLiteral("1"));
    QCOMPARE(back.net, QStringLiteral("1"));
    QCOMPARE(back.verflag, QStringLiteral("1"));
    // The version list was saved under the other mode's field and must still come back in `ver`,
    // with verflag telling the mode.
    QCOMPARE(back.ver, QStringLiteral("101"));
    QCOMPARE(back.district, QStringLiteral("北京+上海"));
    // An empty field in record(), but the form saved it as "全部", so that is what comes back.
    QCOMPARE(back.phone, QStringLiteral("全部"));
    QCOMPARE(back.phoneflag, QStringLiteral("1"));
    QCOMPARE(back.minupvar, QStringLiteral("102"));
    QCOMPARE(back.forceflag, QStringLiteral("1"));
    QCOMPARE(back.publishtime, QStringLiteral("2031-05-01 08:30:00"));
    QCOMPARE(back.fnmode, 1);
    QCOMPARE(back.wfmode, 1);
    // The service lists the newest version first, the reverse of record().
    QCOMPARE(back.vercodeList, (QStringList {"103", "102", "101", "100"}));
    // The labels gain "全部" in front, which the codes do not have, so label index n + 1 belongs to
    // code index n.
    QCOMPARE(back.verLabelList.first(), QStringLiteral("全部"));
    QCOMPARE(back.verLabelByCode.value("103"), QStringLiteral("1.0.3(103)"));
}

void tst_ios_edit::looks()
{
    // Only checks that pictures could be made; their content is not compared.
    ios_edit dialog(record());
    QVERIFY(!grabs::grabToPng(&dialog, QStringLiteral("ios_edit")).isEmpty());
    dialog.show();
    // The table is taller than its view, so a second picture is taken after scrolling; the wait
    // lets the event loop run before the grab.
    dialog.findChild<QTableWidget*>("tableWidget")->scrollToBottom();
    QTest::qWait(50);
    QVERIFY(!grabs::grabToPng(&dialog, QStringLiteral("ios_edit_lower_rows")).isEmpty());
}

// Supplies main() with an application object, which the widgets need. The .moc include has to
// follow because the test class is declared in this .cpp.
QTEST_MAIN(tst_ios_edit)
#include "tst_ios_edit.moc"
