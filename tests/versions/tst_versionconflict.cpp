// How a "180" reply is read, the texts the conflict dialogs show, and what
// their "确定" sends and shows.

#include "foundation/ServerUrls.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/ModalAnswerer.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/WidgetGrab.h"
#include "versions/UpdateRequest.h"
#include "versions/VersionConflict.h"
#include "versions/update_del.h"
#include "versions/update_lack.h"
#include "versions/update_up.h"

#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QtTest>

#include <memory>

namespace {

// Malformed text gives an empty object here, not an error: QJsonDocument::fromJson returns a null
// document and object() on that is empty. A typo in a row's literal would therefore be tested as
// {}, so keep each literal valid JSON with an object at the top.
QJsonObject object(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

// The release request that every dialog under test is built from and repeats on "确定". Its main
// channel is the one initTestCase signs in with, 80001. Fields not set here keep the defaults of
// ReleaseForm.
QMap<QString, QString> releaseMap()
{
    ReleaseForm form;
    form.mainChid = 80001;
    form.subChid = QStringLiteral("3");
    form.apkFileId = QStringLiteral("12");
    form.subchstr = QStringLiteral("仅此通用渠道");
    form.startver = QStringLiteral("1");
    return UpdateRequest::params(form, QStringLiteral("1"));
}

// Visible rows of update_lack: "caption|text" each.
QStringList lackRows(update_lack& dialog)
{
    auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("tableWidget"));
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        // Hidden rows are left out, so an index in the result counts visible rows and need not be
        // the table's row number.
        if (table->isRowHidden(row))
            continue;
        // item() returns null for a cell that was never filled. Such a cell reads as empty text,
        // so a visible blank row comes out as "|" instead of crashing the test.
        const auto text = [&](int column) { return table->item(row, column) ? table->item(row, column)->text() : QString(); };
        rows << text(0) + QLatin1Char('|') + text(1);
    }
    return rows;
}

} // namespace

// One service and one working directory serve all cases, so a case that counts requests clears the
// journal first. readsTheReply and lackNotes only call VersionConflict, the other cases build real
// dialogs, and only the last two look at what reached the service.
class tst_versionconflict : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void readsTheReply_data();
    void readsTheReply();
    void lackNotes_data();
    void lackNotes();
    void choiceDialogGrid_data();
    void choiceDialogGrid();
    void lackTable_data();
    void lackTable();
    void repostOutcome_data();
    void repostOutcome();
    void cancelSendsNothing();

private:
    // Declared before the service so that it outlives it: members are destroyed in reverse order.
    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
};

void tst_versionconflict::initTestCase()
{
    applyConsoleLook();
    m_work = std::make_unique<TempWorkDir>();
    m_service = std::make_unique<DevService>();
    // QVERIFY2 returns from the function on failure, so no sign-in is tried against a service that
    // did not start.
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    QVERIFY(signInForTest(*m_service, {{"main_chid", "80001"}}));
}

// The service goes before the directory, the reverse of their creation. reset() on an empty
// pointer does nothing, so this also works when initTestCase stopped early.
void tst_versionconflict::cleanupTestCase()
{
    m_service.reset();
    m_work.reset();
}

// "samevercode" picks the kind: 1 is the same code, split by "delflag", 0 is Lacking, and another
// number is Unknown. Numbers and numeric text count alike, and an absent "signmatch" reads as 0,
// the same as a signature that differs.
void tst_versionconflict::readsTheReply_data()
{
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("signmatch");

    QTest::newRow("deleted") << object(R"({"samevercode":1,"delflag":"1","signmatch":1})")
                             << int(VersionConflict::DeletedSameCode) << 1;
    QTest::newRow("delete flag 0") << object(R"({"samevercode":1,"delflag":"0"})") << int(VersionConflict::SameCode) << 0;
    QTest::newRow("no delete flag") << object(R"({"samevercode":1})") << int(VersionConflict::SameCode) << 0;
    QTest::newRow("delete flag 1 as number") << object(R"({"samevercode":1,"delflag":1})")
                                             << int(VersionConflict::DeletedSameCode) << 0;
    QTest::newRow("same code as text") << object(R"({"samevercode":"1","signmatch":"1"})")
                                       << int(VersionConflict::SameCode) << 1;
    QTest::newRow("new code") << object(R"({"samevercode":0,"signmatch":1})") << int(VersionConflict::Lacking) << 1;
    QTest::newRow("nothing") << object(R"({})") << int(VersionConflict::Lacking) << 0;
    // Text that is no number counts as 0 and so as Lacking, not as Unknown.
    QTest::newRow("not a number") << object(R"({"samevercode":"x"})") << int(VersionConflict::Lacking) << 0;
    QTest::newRow("unknown kind") << object(R"({"samevercode":2})") << int(VersionConflict::Unknown) << 0;
    // 1e300 does not fit an int. It is expected to read like a missing value, giving Lacking,
    // whereas the 2 above is a readable number and gives Unknown.
    QTest::newRow("huge number") << object(R"({"samevercode":1e300})") << int(VersionConflict::Lacking) << 0;
}

void tst_versionconflict::readsTheReply()
{
    QFETCH(QJsonObject, data);
    QFETCH(int, kind);
    QFETCH(int, signmatch);
    const VersionConflict conflict = VersionConflict::fromData(data);
    QCOMPARE(int(conflict.kind()), kind);
    QCOMPARE(conflict.signatureMatch(), signmatch);
}

// The notes always come as three texts in a fixed order: signature, libraries, permissions. An
// empty text means nothing to report. update_lack takes a list of the same shape.
void tst_versionconflict::lackNotes_data()
{
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<QStringList>("notes");

    QTest::newRow("signature differs") << object(R"({"samevercode":0,"signmatch":0})")
                                       << QStringList {"与上一版本相比签名不同, 可能无法升级", "", ""};
    QTest::newRow("signature missing") << object(R"({"samevercode":0})")
                                       << QStringList {"与上一版本相比签名不同, 可能无法升级", "", ""};
    // Each entry is followed by "&", the last one too: two libraries give "libgame.so&libx.so&".
    // Library names keep their case, while the permissions in the next row are upper-cased.
    QTest::newRow("libraries") << object(R"({"signmatch":1,"libdiff":["libgame.so","libx.so"]})")
                               << QStringList {"", "libgame.so&libx.so&", ""};
    QTest::newRow("permissions upper-cased") << object(R"({"signmatch":1,"newperm":["android.permission.CAMERA"]})")
                                             << QStringList {"", "", "ANDROID.PERMISSION.CAMERA&"};
}

void tst_versionconflict::lackNotes()
{
    QFETCH(QJsonObject, data);
    QFETCH(QStringList, notes);
    QCOMPARE(VersionConflict::fromData(data).lackNotes(), notes);
}

// The two dialogs word the same differences differently: update_del keeps the case of library
// names, update_up upper-cases them. Libraries are joined by a tab, and the permission text ends
// with a space, which the exact comparison includes.
void tst_versionconflict::choiceDialogGrid_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<int>("signmatch");
    QTest::addColumn<QJsonArray>("libs");
    QTest::addColumn<QJsonArray>("perms");
    QTest::addColumn<QStringList>("values"); // sign, so, perm; "-" for a hidden row

    // A signmatch of 1 and two empty arrays leave nothing to tell, so all three rows are expected
    // hidden.
    QTest::newRow("del, nothing differs") << "update_del" << 1 << QJsonArray {} << QJsonArray {}
                                          << QStringList {"-", "-", "-"};
    QTest::newRow("del, all differ") << "update_del" << 0 << QJsonArray {"libA.so", "libB.so"}
                                     << QJsonArray {"android.permission.CAMERA"}
                                     << QStringList {"与上一版本签名不相同", "缺少 libA.so\tlibB.so",
                                                     "缺少 android.permission.CAMERA "};
    QTest::newRow("up, libraries upper-cased") << "update_up" << 1 << QJsonArray {"libA.so", "libB.so"} << QJsonArray {}
                                               << QStringList {"-", "缺少 LIBA.SO\tLIBB.SO", "-"};
}

void tst_versionconflict::choiceDialogGrid()
{
    QFETCH(QString, dialog);
    QFETCH(int, signmatch);
    QFETCH(QJsonArray, libs);
    QFETCH(QJsonArray, perms);
    QFETCH(QStringList, values);

    std::unique_ptr<QDialog> shown;
    // The differences go in by position, libraries first and permissions second. Swapped, they
    // would still compile and land in the wrong rows.
    if (dialog == QLatin1String("update_del"))
        shown = std::make_unique<update_del>(releaseMap(), QList<QJsonArray> {libs, perms}, signmatch);
    else
        shown = std::make_unique<update_up>(releaseMap(), QList<QJsonArray> {libs, perms}, signmatch);
    shown->show();
    const char* names[] = {"sign", "so", "perm"};
    for (int row = 0; row < 3; ++row) {
        // Row 0 looks up "label_sign_value" and "label_sign". Both must be found before they are
        // used, and a hidden row must hide its caption along with its value.
        auto* value = shown->findChild<QLabel*>(QStringLiteral("label_%1_value").arg(QLatin1String(names[row])));
        auto* caption = shown->findChild<QLabel*>(QStringLiteral("label_%1").arg(QLatin1String(names[row])));
        QVERIFY(value && caption);
        if (values.at(row) == QLatin1String("-")) {
            QVERIFY(value->isHidden());
            QVERIFY(caption->isHidden());
        } else {
            QVERIFY(!value->isHidden());
            QCOMPARE(value->text(), values.at(row));
        }
    }
    // The first choice is selected and the two exclude each other.
    const auto radios = shown->findChildren<QRadioButton*>();
    // The count is checked first because at(1) below needs a second button.
    QCOMPARE(radios.size(), 2);
    QVERIFY(radios.at(0)->isChecked());
    radios.at(1)->click();
    QVERIFY(!radios.at(0)->isChecked());
    grabs::grabToPng(shown.get(), QStringLiteral("conflictgrid_") + QString::fromLatin1(QTest::currentDataTag()));
}

// Each "&" ends an entry, so the text after the last one is empty and shows as a blank row: "A&B&"
// gives A, B and "". Only the first row of a group carries the caption. The signature note has no
// "&" and takes a single row.
void tst_versionconflict::lackTable_data()
{
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("library only") << QStringList {"", "libA.so&", ""} << QStringList {"缺少So库:|libA.so", "|"};
    QTest::newRow("signature and permissions")
        << QStringList {"与上一版本相比签名不同, 可能无法升级", "", "A&B&"}
        << QStringList {"签名:|与上一版本相比签名不同, 可能无法升级", "增加权限:|A", "|B", "|"};
    QTest::newRow("nothing") << QStringList {"", "", ""} << QStringList {};
    QStringList many;
    QString libs;
    // Twelve libraries plus the blank row after the last "&" make 13 expected rows, with the
    // caption on the first alone.
    for (int i = 0; i < 12; ++i) {
        libs += QStringLiteral("lib%1.so&").arg(i);
        many << (i == 0 ? QStringLiteral("缺少So库:|lib0.so") : QStringLiteral("|lib%1.so").arg(i));
    }
    many << QStringLiteral("|");
    QTest::newRow("more than ten rows") << QStringList {"", libs, ""} << many;
}

void tst_versionconflict::lackTable()
{
    QFETCH(QStringList, notes);
    QFETCH(QStringList, rows);
    update_lack dialog(releaseMap(), notes);
    dialog.show();
    QCOMPARE(lackRows(dialog), rows);
    grabs::grabToPng(&dialog, QStringLiteral("update_lack_") + QString::fromLatin1(QTest::currentDataTag()));
}

// The dialogs' own repeat: what goes out, what is shown, whether it closes.
void tst_versionconflict::repostOutcome_data()
{
    // "second" selects the second radio button before "确定". An empty "text" means that only the
    // box's title is compared. "closed" is the dialog's state after the box was answered.
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<bool>("second");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("closed");

    const QJsonObject zero {{"reply", QJsonObject {{"code", 0}, {"msg", "ok"}}}};
    // A refusal is still an answer from the service, so the dialog closes on it. update_del titles
    // that box "提示", the other two "错误".
    const QJsonObject refused {{"reply", QJsonObject {{"code", "9"}, {"msg", "版本不存在"}}}};
    const QJsonObject down {{"status", 502}};
    QTest::newRow("del, allow, code 0") << "update_del" << true << zero << "提示" << "更新完成" << true;
    QTest::newRow("del, refused") << "update_del" << false << refused << "提示" << "版本不存在" << true;
    QTest::newRow("up, refused") << "update_up" << true << refused << "错误" << "版本不存在" << true;
    QTest::newRow("lack, code 0 as a number") << "update_lack" << false << zero << "提示" << "更新完成" << true;
    QTest::newRow("lack, refused") << "update_lack" << false << refused << "错误" << "版本不存在" << true;
    QTest::newRow("up, transport failure") << "update_up" << false << down << "错误" << "" << false;
    QTest::newRow("lack, transport failure") << "update_lack" << false << down << "错误" << "" << false;
}

void tst_versionconflict::repostOutcome()
{
    QFETCH(QString, dialog);
    QFETCH(bool, second);
    QFETCH(QJsonObject, fault);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(bool, closed);

    // The journal is shared by all rows. Without this the count of one request below would include
    // earlier ones.
    m_service->clearJournal();
    fault.insert(QStringLiteral("times"), 1);
    m_service->setFault(QStringLiteral("mvota.php:updatechannel"), fault);
    std::unique_ptr<QDialog> shown;
    const QList<QJsonArray> differences {QJsonArray {"libA.so"}, QJsonArray {}};
    if (dialog == QLatin1String("update_del"))
        shown = std::make_unique<update_del>(releaseMap(), differences, 1);
    else if (dialog == QLatin1String("update_up"))
        shown = std::make_unique<update_up>(releaseMap(), differences, 1);
    else
        shown = std::make_unique<update_lack>(releaseMap(), QStringList {"", "libA.so&", ""});
    shown->show();
    if (second)
        shown->findChildren<QRadioButton*>().at(1)->click();

    auto* ok = shown->findChild<QPushButton*>(QStringLiteral("pushButton"));
    // Must exist before the click: the message box is modal, so click() returns only after
    // something has answered it.
    ModalAnswerer answer(QMessageBox::Ok);
    ok->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.title(), title);
    if (!text.isEmpty())
        QCOMPARE(answer.text(), text);
    QCOMPARE(shown->isVisible(), !closed);
    // After a transport failure nothing was released: "确定" can try again.
    QCOMPARE(ok->isEnabled(), !closed);

    QList<QJsonObject> sent;
    for (const QJsonObject& line : m_service->journal(QStringLiteral("mvota.php")))
        sent << line;
    // Exactly one request may go out. The check also guards first() below, which must not be
    // called on an empty list.
    QCOMPARE(sent.size(), 1);
    const QJsonObject map = sent.first().value("map").toObject();
    QCOMPARE(map.value("checked").toString(), QStringLiteral("1"));
    QCOMPARE(map.value("action").toString(), QStringLiteral("updatechannel"));
    // The choice travels under a key of the dialog's own. update_lack offers no choice, so its
    // request must carry neither key.
    const QString key = dialog == QLatin1String("update_del") ? "delup" : dialog == QLatin1String("update_up") ? "insteadup" : "";
    if (key.isEmpty()) {
        QVERIFY(!map.contains("delup") && !map.contains("insteadup"));
    } else {
        // The first choice is sent as "0" and the second as "1": "del, allow, code 0" clicks the
        // second button and expects delup=1, while "del, refused" leaves the first and expects
        // delup=0.
        QCOMPARE(map.value(key).toString(), second ? QStringLiteral("1") : QStringLiteral("0"));
    }
    m_service->clearFaults();
}

// "pushButton_2" is the cancel button in both dialogs. The journal is cleared first and read only
// after both have closed, so one check at the end covers the two.
void tst_versionconflict::cancelSendsNothing()
{
    m_service->clearJournal();
    update_del del(releaseMap(), {QJsonArray {}, QJsonArray {}}, 1);
    del.show();
    del.findChild<QPushButton*>(QStringLiteral("pushButton_2"))->click();
    QVERIFY(!del.isVisible());
    update_lack lack(releaseMap(), {"", "", ""});
    lack.show();
    lack.findChild<QPushButton*>(QStringLiteral("pushButton_2"))->click();
    QVERIFY(!lack.isVisible());
    QVERIFY(m_service->journal(QStringLiteral("mvota.php")).isEmpty());
}

// Supplies main() with a QApplication, which the widgets need. The .moc include after it is
// required because a class with Q_OBJECT is defined in this .cpp.
QTEST_MAIN(tst_versionconflict)
#include "tst_versionconflict.moc"
