// The integration table's row actions: the confirmation of the 状态 column,
// the Overlay column's configuration, the combo-box editors, the other-config
// and reminder dialogs, and the 详情 column with its log folders.

#include "foundation/Helpers.h"
#include "foundation/LoginValues.h"
#include "foundation/Platform.h"
#include "foundation/WorkingPaths.h"
#include "foundation/widgets/LocalFiles.h"
#include "integration/merge/OtherCfgDlg.h"
#include "integration/merge/OverlayFolder.h"
#include "integration/merge/PackConfirmDelegate.h"
#include "integration/merge/PackConfirmDialog.h"
#include "integration/merge/PackModel.h"
#include "integration/merge/PackOverlayDelegate.h"
#include "integration/merge/PackPatternDelegate.h"
#include "integration/merge/pack_detail.h"
#include "integration/merge/remind.h"
#include "support/ConsoleLook.h"
#include "support/ModalAnswerer.h"
#include "support/TempWorkDir.h"
#include "support/TestPaths.h"
#include "support/WidgetGrab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QtTest>

#include <memory>

namespace {

// The hint shown when a row is confirmed while its overlay flag is still 0. The tests look for it
// as part of the text that the box shows.
const QString kConfigureFirst =
    QStringLiteral("当前你的背景图资源还未配置,请点击右下角的确定按钮进行配置,配置好后,保存在进行集成");

// One answer of a dialog sequence, written as a short word for the tables.
struct Step {
    // A new word needs a branch in queue() as well. The chain there has no final else, so an
    // unknown word queues no answer.
    QString what;   // "ok", "save", "close", "start", "again", "continue", "change", "change+never", "continue+never"
    QString text;   // expected text of the dialog (contained), may be empty
};

// Turns the steps into queued answers, to be given in the same order once dialogs appear. Each
// answer also appends one entry to texts, so texts.at(i) belongs to steps.at(i). The list is kept
// by pointer and must outlive the answerer.
void queue(ModalAnswerer& answer, const QList<Step>& steps, QStringList* texts)
{
    for (const Step& step : steps) {
        // Collects the visible, non-empty labels of the open dialog, one per line. This works for
        // message boxes and for custom dialogs alike, as both show their text in QLabel widgets.
        const auto record = [texts](QWidget* dialog) {
            QStringList shown;
            for (QLabel* label : dialog->findChildren<QLabel*>())
                if (label->isVisible() && !label->text().isEmpty())
                    shown << label->text();
            texts->append(shown.join('\n'));
        };
        // Records first, then ticks the check box before the button is pressed. The result of
        // findChild() is used unchecked, so the "+never" words suit only a dialog that has a check
        // box.
        const auto tick = [record](QWidget* dialog) {
            record(dialog);
            dialog->findChild<QCheckBox*>()->setChecked(true);
        };
        if (step.what == "ok")
            answer.press(QMessageBox::Ok, record);
        else if (step.what == "save")
            answer.pressText("保存", record);
        else if (step.what == "close")
            answer.close(record);
        else if (step.what == "start")
            answer.pressText("开始集成", record);
        else if (step.what == "again")
            answer.pressText("重新设置", record);
        else if (step.what == "continue")
            answer.pressText("继续集成", record);
        else if (step.what == "continue+never")
            answer.pressText("继续集成", tick);
        else if (step.what == "change")
            answer.pressText("前往修改", record);
        else if (step.what == "change+never")
            answer.pressText("前往修改", tick);
    }
}

} // namespace

// addColumn() and QFETCH carry the steps in a QVariant, which needs the type declared. The macro
// specialises a Qt template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<Step>)

class tst_packrows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void confirmation_data();
    void confirmation();
    void reminderOnlyUntilSuppressed();
    void reminderTitleBarCloseKeepsIt();
    void stateCellClicks();
    void stateCellLooks();
    void overlayCell_data();
    void overlayCell();
    void overlayCellKeepsAnExistingFolder();
    void patternEditors_data();
    void patternEditors();
    void typeEntryTellsItsGroup();
    void patternEditorsRefusedPastUnconfirmed();
    void otherConfig_data();
    void otherConfig();
    void logDateKeys_data();
    void logDateKeys();
    void newestLogPrunes();
    void detailAction_data();
    void detailAction();
    void dialogsLook();

private:
    // Appends a row with an existing package file and returns its index. The defaults give a
    // domestic row with a ClientChID, which can be confirmed without the region reminder.
    int addRow(const QString& region = PackTexts::Domestic, const QString& clientChid = "store_01");
    QString apk(const QString& name);

    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<PackModel> m_model;
    // What the program asked the desktop to do, as "what:path" entries in order of the calls.
    QStringList m_revealed;
    bool m_desktopOpens = true; // what the desktop answers
};

void tst_packrows::initTestCase()
{
    applyConsoleLook();
    // Installed once for the whole run. The hook reads the members when it is called, so a test
    // may change m_desktopOpens later, and init() resets both members. A request is recorded even
    // when the answer is false.
    setLocalFilesHookForTesting([this](const QString& what, const QString& path) {
        m_revealed << what + ":" + path;
        return m_desktopOpens;
    });
}

void tst_packrows::init()
{
    // QtTest calls init() before each test and each data row. The fresh directory keeps an overlay
    // folder made by one row from being found by the next.
    m_work = std::make_unique<TempWorkDir>();
    QVERIFY(ensureDirExists(m_work->filePath("data/apkmerger/overlay/common")));
    // The overlay code works on the common files below the working directory, so the temporary one
    // gets its own copy and the originals stay untouched.
    QVERIFY(copyDirectory(testpaths::workDir() + "/data/apkmerger/overlay/common",
                          m_work->filePath("data/apkmerger/overlay/common"), true));
    clearLoginValues();
    setLoginValue("main_chid", "80001");
    setLoginValue("subpack", "1");
    setLoginValue("mhot", "1");
    // This flag is global to the process. The confirmation row that ticks 以后不再提醒 leaves it true,
    // and without the reset the next row, "reminder closed", would wait for a reminder that does
    // not come.
    g_noRegionRemind = false;
    m_model = std::make_unique<PackModel>();
    m_model->setColumnCount(PackColumn::Count);
    m_revealed.clear();
    m_desktopOpens = true;
}

void tst_packrows::cleanup()
{
    m_model.reset();
    m_work.reset();
    // Undone here and not at the end of detailAction(), because a failed check returns from the
    // test at once, while cleanup() still runs.
    platform::setKernelTypeForTesting(QString());
}

QString tst_packrows::apk(const QString& name)
{
    // The content is no real package. The file only has to exist, as confirming a row whose file
    // is gone is refused.
    m_work->writeFile("games/" + name, "PK package bytes");
    return m_work->filePath("games/" + name);
}

int tst_packrows::addRow(const QString& region, const QString& clientChid)
{
    // The file name follows the number of rows, so the first row gets game0.apk, the second
    // game1.apk, and no two share a file. The channel id and both switches are fixed here and do
    // not follow the login values that a test sets.
    PackRow row = PackRow::added(apk(QString("game%1.apk").arg(m_model->packRowCount())), QString(), 80001, "1", "1");
    // Replaces the region that PackRow::added() derived from the channel id; 80001 alone would
    // give 国内.
    row.region = region;
    row.clientChid = clientChid;
    return m_model->appendPackRow(row);
}

void tst_packrows::confirmation_data()
{
    QTest::addColumn<QString>("setup");        // "", "no apk", "no clientchid", "overlay set", "overlay set, folder gone"
    QTest::addColumn<QString>("region");
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("overlay");
    QTest::addColumn<bool>("suppressed");

    const QString other = PackTexts::Overseas;
    const QString taiwan = PackTexts::Taiwan;
    const QString home = PackTexts::Domestic;
    // The first three rows are refusals: one box, and the state stays 0. The overlay flag is left
    // as it was, so the row whose folder is gone keeps its 1.
    QTest::newRow("APK removed") << "no apk" << home << QList<Step> {{"ok", "原始APK包不存在"}} << 0 << 0 << false;
    QTest::newRow("no ClientChID") << "no clientchid" << home << QList<Step> {{"ok", "ClientChID未配置"}} << 0 << 0
                                   << false;
    QTest::newRow("overlay set, folder removed") << "overlay set, folder gone" << home
                                                 << QList<Step> {{"ok", "Overlay目录不存在"}} << 0 << 1 << false;
    // The full path with the overlay flag still 0: the hint, the overlay dialog, then the summary.
    // Starting from the summary moves the row to state 1.
    QTest::newRow("configure, summary accepted") << "" << home
                                                 << QList<Step> {{"ok", kConfigureFirst}, {"save", ""}, {"start", "store_01"}}
                                                 << 1 << 1 << false;
    QTest::newRow("overlay dialog closed") << "" << home << QList<Step> {{"ok", kConfigureFirst}, {"close", ""}} << 0
                                           << 0 << false;
    // Saving the overlay dialog is not final. 重新设置 in the summary ends with the flag at 0, so the
    // next confirmation begins with the overlay hint again.
    QTest::newRow("重新设置 resets the overlay flag") << "" << home
                                                  << QList<Step> {{"ok", kConfigureFirst}, {"save", ""}, {"again", ""}}
                                                  << 0 << 0 << false;
    QTest::newRow("overlay already set: summary at once") << "overlay set" << home << QList<Step> {{"start", ""}} << 1
                                                          << 1 << false;
    QTest::newRow("其他地区 asks, 继续集成") << "overlay set" << other
                                        << QList<Step> {{"continue", "请改为“台湾地区”"}, {"start", ""}} << 1 << 1 << false;
    // Leaving at the reminder stops the confirmation before the summary but keeps the overlay flag
    // at 1, unlike 重新设置.
    QTest::newRow("其他地区, 前往修改") << "overlay set" << other << QList<Step> {{"change", "温馨提示"}} << 0 << 1
                                    << false;
    // The tick counts with 前往修改 as well: the row is not confirmed, yet later reminders are
    // suppressed.
    QTest::newRow("前往修改 with 以后不再提醒") << "overlay set" << other << QList<Step> {{"change+never", ""}} << 0 << 1
                                          << true;
    QTest::newRow("reminder closed") << "overlay set" << other << QList<Step> {{"close", "温馨提示"}} << 0 << 1 << false;
    // 大陆以外-台湾地区 is overseas too, but the reminder is about 其他地区 alone.
    QTest::newRow("台湾地区 never asks") << "overlay set" << taiwan << QList<Step> {{"start", ""}} << 1 << 1 << false;
}

void tst_packrows::confirmation()
{
    QFETCH(QString, setup);
    QFETCH(QString, region);
    QFETCH(QList<Step>, steps);
    QFETCH(int, state);
    QFETCH(int, overlay);
    QFETCH(bool, suppressed);

    const int row = addRow(region, setup == "no clientchid" ? QString() : QStringLiteral("store_01"));
    if (setup == "no apk")
        QVERIFY(QFile::remove(m_model->rows().at(row).filePath));
    if (setup.startsWith("overlay set")) {
        // Creates the folder that the flag stands for; None means that no error occurred. The flag
        // and the folder are set separately, because confirmRow() looks at both.
        QCOMPARE(OverlayFolder::prepare(80001, "store_01"), OverlayFolder::None);
        QVERIFY(m_model->setData(m_model->index(row, PackColumn::Overlay), 1));
    }
    // Removes the folder after the flag was set, which leaves a row that claims an overlay with
    // nothing on disk.
    if (setup == "overlay set, folder gone")
        QVERIFY(QDir(OverlayFolder::rowDir(80001, "store_01")).removeRecursively());

    ModalAnswerer answer;
    QStringList texts;
    // The answers are queued before the call because confirmRow() runs its modal dialogs and
    // returns after the last one has closed.
    queue(answer, steps, &texts);
    PackConfirmDelegate::confirmRow(m_model.get(), row);
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    // Checked before the loop below, which uses the same index for both lists.
    QCOMPARE(texts.size(), steps.size());
    for (int i = 0; i < steps.size(); ++i)
        QVERIFY2(texts.at(i).contains(steps.at(i).text), qPrintable(texts.at(i)));

    QCOMPARE(int(m_model->rows().at(row).state), state);
    QCOMPARE(int(m_model->rows().at(row).overlay), overlay);
    QCOMPARE(g_noRegionRemind, suppressed);
    // These are the rows that went through the overlay dialog. Its folder stays in place even when
    // the summary was then answered with 重新设置 and the flag went back to 0.
    if (steps.size() > 1 && steps.at(1).what == "save") {
        // What the accepted overlay dialog handed over, and its folder.
        QCOMPARE(m_model->rows().at(row).showMode, QStringLiteral("0"));
        QVERIFY(QFileInfo(OverlayFolder::rowDir(80001, "store_01") + "/AndroidManifest.xml").isFile());
    }
}

void tst_packrows::reminderOnlyUntilSuppressed()
{
    const int first = addRow(PackTexts::Overseas, "a1");
    const int second = addRow(PackTexts::Overseas, "a2");
    // Overlay folders are kept per ClientChID, so both rows need one of their own before their
    // flags are set.
    for (const QString client : {"a1", "a2"})
        QCOMPARE(OverlayFolder::prepare(80001, client), OverlayFolder::None);
    for (int row : {first, second})
        QVERIFY(m_model->setData(m_model->index(row, PackColumn::Overlay), 1));

    ModalAnswerer answer;
    QStringList texts;
    queue(answer, {{"continue+never", ""}, {"start", ""}}, &texts);
    PackConfirmDelegate::confirmRow(m_model.get(), first);
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QVERIFY(g_noRegionRemind);
    // For the rest of the run, no reminder: the summary comes at once.
    ModalAnswerer next;
    queue(next, {{"start", "a2"}}, &texts);
    PackConfirmDelegate::confirmRow(m_model.get(), second);
    QVERIFY2(next.done(), qPrintable(next.error()));
    QCOMPARE(int(m_model->rows().at(second).state), 1);
}

void tst_packrows::reminderTitleBarCloseKeepsIt()
{
    remind dialog;
    // Ticked before the dialog opens and then closed without a button. The tick must be dropped:
    // it counts only together with one of the two choices.
    dialog.findChild<QCheckBox*>()->setChecked(true);
    ModalAnswerer answer;
    answer.close();
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(answer.done());
    QVERIFY(!dialog.noRemind());
    // No answer is queued for these calls, so they have to return true without opening a dialog.
    QVERIFY(remind::confirmRegion(PackTexts::Taiwan));
    QVERIFY(remind::confirmRegion(PackTexts::Domestic));
}

void tst_packrows::stateCellClicks()
{
    // Row 0 gets state 1, row 1 state 2 and so on up to row 7 with state 8. The loop below relies
    // on this when it compares the state with row + 1.
    for (int state : {1, 2, 3, 4, 5, 6, 7, 8})
        QVERIFY(m_model->setData(m_model->index(addRow(), PackColumn::State), state));
    // Without a ClientChID, the confirmation ends after a single box, so one queued answer is
    // enough to show that a click started it.
    const int fresh = addRow(PackTexts::Domestic, QString());   // state 0, no ClientChID
    QTableView view;
    view.setModel(m_model.get());
    auto* delegate = new PackConfirmDelegate(&view);
    view.setItemDelegateForColumn(PackColumn::State, delegate);
    view.resize(1600, 600);
    view.show();
    // The clicks go to cell centres taken from visualRect(), so the view has to be laid out and on
    // screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // Nothing is queued here: clicks on rows past the unconfirmed state must open no dialog at
    // all.
    ModalAnswerer none;
    for (int row = 0; row < fresh; ++row) {
        const QRect cell = view.visualRect(m_model->index(row, PackColumn::State));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QCOMPARE(int(m_model->rows().at(row).state), row + 1);
    }
    // A press inside followed by a release outside the cell does nothing.
    const QRect cell = view.visualRect(m_model->index(fresh, PackColumn::State));
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    // The release lands in the same row but in the Region column, so the press and the release
    // belong to different cells.
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                        view.visualRect(m_model->index(fresh, PackColumn::Region)).center());
    QCOMPARE(none.toldCount(), 0);
    QVERIFY(none.done());

    // A click on the unconfirmed row starts its confirmation.
    ModalAnswerer answer(QMessageBox::Ok);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.text(), QStringLiteral("ClientChID未配置"));
}

void tst_packrows::stateCellLooks()
{
    QCOMPARE(PackConfirmDelegate::stateText(0), QStringLiteral("开始集成"));
    QCOMPARE(PackConfirmDelegate::stateText(6), QStringLiteral("签名成功"));
    // 9 lies beyond the known states 0 to 8 and stands for any unknown value: it gets its own text
    // and a fallback colour instead of failing.
    QCOMPARE(PackConfirmDelegate::stateText(9), QStringLiteral("未知状态"));
    QCOMPARE(PackConfirmDelegate::stateColor(4), QColor(255, 0, 0));
    QCOMPARE(PackConfirmDelegate::stateColor(6), QColor(0, 238, 118));
    QCOMPARE(PackConfirmDelegate::stateColor(9), QColor(0, 120, 215));
    // The row index equals the state here, so the picture shows the states from top to bottom,
    // with the unknown one last.
    for (int state = 0; state <= 9; ++state)
        QVERIFY(m_model->setData(m_model->index(addRow(), PackColumn::State), state));
    QTableView view;
    view.setModel(m_model.get());
    view.setItemDelegateForColumn(PackColumn::State, new PackConfirmDelegate(&view));
    view.setItemDelegateForColumn(PackColumn::Overlay, new PackOverlayDelegate(&view));
    view.setItemDelegateForColumn(PackColumn::Detail, new pack_detail(&view));
    view.setItemDelegateForColumn(PackColumn::HasChinese, new pack_detail(&view));
    // One row with the flag and nine without, so that the picture shows both looks of that column.
    m_model->rows()[1].hasChinese = true;
    view.verticalHeader()->setDefaultSectionSize(36);
    view.resize(1700, 420);
    // This checks only that a picture could be made. Its content is for a person to look at.
    QVERIFY(!grabs::grabToPng(&view, "packrows_states").isEmpty());
}

void tst_packrows::overlayCell_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("clientChid");
    QTest::addColumn<QString>("region");
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<int>("stateAfter");
    QTest::addColumn<int>("overlayAfter");

    // The two refusals come before anything is created, and the row keeps its state and flag.
    QTest::newRow("confirmed row") << 3 << "store_01" << PackTexts::Domestic
                                   << QList<Step> {{"ok", "配置已确认无法修改"}} << 3 << 0;
    QTest::newRow("no ClientChID") << 0 << "" << PackTexts::Domestic << QList<Step> {{"ok", "请先设置ClientChID"}} << 0
                                   << 0;
    QTest::newRow("dialog closed") << 0 << "store_01" << PackTexts::Domestic << QList<Step> {{"close", ""}} << 0 << 0;
    QTest::newRow("saved and started") << 0 << "store_01" << PackTexts::Domestic
                                       << QList<Step> {{"save", ""}, {"start", "store_01"}} << 1 << 1;
    QTest::newRow("saved, summary 重新设置") << 0 << "store_01" << PackTexts::Domestic
                                        << QList<Step> {{"save", ""}, {"again", ""}} << 0 << 0;
    // The overlay was saved, so the flag stays 1 although the confirmation stopped at the
    // reminder. The row above, which ends with 重新设置, goes back to 0.
    QTest::newRow("saved, reminder 前往修改") << 0 << "store_01" << PackTexts::Overseas
                                         << QList<Step> {{"save", ""}, {"change", "温馨提示"}} << 0 << 1;
    QTest::newRow("saved, reminder 继续集成") << 0 << "store_01" << PackTexts::Overseas
                                         << QList<Step> {{"save", ""}, {"continue", ""}, {"start", ""}} << 1 << 1;
}

void tst_packrows::overlayCell()
{
    QFETCH(int, state);
    QFETCH(QString, clientChid);
    QFETCH(QString, region);
    QFETCH(QList<Step>, steps);
    QFETCH(int, stateAfter);
    QFETCH(int, overlayAfter);

    const int row = addRow(region, clientChid);
    QVERIFY(m_model->setData(m_model->index(row, PackColumn::State), state));
    PackOverlayDelegate delegate;
    ModalAnswerer answer;
    QStringList texts;
    queue(answer, steps, &texts);
    delegate.configureRow(m_model.get(), row);
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    for (int i = 0; i < steps.size(); ++i)
        QVERIFY2(texts.at(i).contains(steps.at(i).text), qPrintable(texts.at(i)));
    // The title tells the two refusals apart: the overlay cell uses 警告, while the combo-box
    // editors show the same 配置已确认无法修改 text under 错误.
    if (steps.first().what == "ok")
        QCOMPARE(answer.title(), QStringLiteral("警告"));
    QCOMPARE(int(m_model->rows().at(row).state), stateAfter);
    QCOMPARE(int(m_model->rows().at(row).overlay), overlayAfter);
    // The folder exists in each case that got as far as the overlay dialog, even when the dialog
    // was closed without saving. It is made before the user decides, so its presence does not mean
    // that an overlay was configured; the flag tells that.
    QCOMPARE(QFileInfo::exists(OverlayFolder::rowDir(80001, "store_01")), steps.first().what != "ok");
}

void tst_packrows::overlayCellKeepsAnExistingFolder()
{
    const int row = addRow();
    // The path follows the channel id and the ClientChID and is the one that rowDir(80001,
    // "store_01") gives. The test creates it first, as if the user had edited the files earlier.
    QVERIFY(m_work->writeFile("data/apkmerger/overlay/80001/store_01/AndroidManifest.xml", "edited"));
    PackOverlayDelegate delegate;
    ModalAnswerer answer;
    QStringList texts;
    queue(answer, {{"save", ""}, {"start", ""}}, &texts);
    delegate.configureRow(m_model.get(), row);
    QVERIFY(answer.done());
    QFile manifest(OverlayFolder::rowDir(80001, "store_01") + "/AndroidManifest.xml");
    QVERIFY(manifest.open(QIODevice::ReadOnly));
    QCOMPARE(manifest.readAll(), QByteArray("edited"));
    // The missing background shows that an existing folder is left as it is. It is not filled up
    // with the common files, so edits and deletions survive a new configuration.
    QVERIFY(!QFileInfo::exists(OverlayFolder::rowDir(80001, "store_01") + g_overlayMainBackground));
}

void tst_packrows::patternEditors_data()
{
    QTest::addColumn<QString>("mainChid");
    QTest::addColumn<QString>("subpack");
    QTest::addColumn<QString>("mhot");
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("crash log") << "80001" << "1" << "1" << int(PackColumn::CrashLog) << QStringList {"是", "否"};
    // Below 800000 the cell offers all three regions; from 800000 on 国内 is gone. With no channel
    // id the list is the same as for a domestic one.
    QTest::newRow("region, 799999") << "799999" << "1" << "1" << int(PackColumn::Region)
                                    << QStringList {"国内", "大陆以外-其他地区", "大陆以外-台湾地区"};
    QTest::newRow("region, 800000") << "800000" << "1" << "1" << int(PackColumn::Region)
                                    << QStringList {"大陆以外-其他地区", "大陆以外-台湾地区"};
    QTest::newRow("region, no channel id") << "" << "0" << "0" << int(PackColumn::Region)
                                           << QStringList {"国内", "大陆以外-其他地区", "大陆以外-台湾地区"};
    // With both switches the list is two groups in a row: entries 0 to 2 for subpackaging and 3 to
    // 4 for hot update. UE4虚幻 is in both, so its text alone does not tell the group.
    QTest::newRow("type, both switches") << "80001" << "1" << "1" << int(PackColumn::Type)
                                         << QStringList {"unity分包", "cocos分包", "UE4虚幻", "大包", "UE4虚幻"};
    QTest::newRow("type, hot update") << "80001" << "0" << "1" << int(PackColumn::Type) << QStringList {"大包", "UE4虚幻"};
    // With neither switch the editor is still created, just with nothing to choose from.
    QTest::newRow("type, neither") << "80001" << "0" << "0" << int(PackColumn::Type) << QStringList {};
}

void tst_packrows::patternEditors()
{
    QFETCH(QString, mainChid);
    QFETCH(QString, subpack);
    QFETCH(QString, mhot);
    QFETCH(int, column);
    QFETCH(QStringList, entries);

    // The lists follow the login values and not the row: addRow() uses 80001 in each case, yet a
    // login with 800000 loses 国内. They are set before the editor is created because it is filled
    // then.
    setLoginValue("main_chid", mainChid);
    setLoginValue("subpack", subpack);
    setLoginValue("mhot", mhot);
    const int row = addRow();
    PackPatternDelegate delegate(3);
    QWidget parent;
    auto* combo = qobject_cast<QComboBox*>(delegate.createEditor(&parent, QStyleOptionViewItem(), m_model->index(row, column)));
    QVERIFY(combo);
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i)
        shown << combo->itemText(i);
    QCOMPARE(shown, entries);
    // A column that the delegate does not handle gets no editor and no message box; no answer is
    // queued for one.
    QVERIFY(!delegate.createEditor(&parent, QStyleOptionViewItem(), m_model->index(row, PackColumn::Version)));

    // A value that is not in the list opens the editor on its first entry;
    // closing it without a change keeps what the cell had.
    if (!entries.isEmpty()) {
        QVERIFY(m_model->setData(m_model->index(row, column), "something else"));
        delegate.setEditorData(combo, m_model->index(row, column));
        QCOMPARE(combo->currentIndex(), 0);
        QVERIFY(m_model->setData(m_model->index(row, column), entries.last()));
        delegate.setEditorData(combo, m_model->index(row, column));
        // Compared by text and not by index, since UE4虚幻 can stand at entry 2 or 4.
        QCOMPARE(combo->currentText(), entries.last());
        delegate.setModelData(combo, m_model.get(), m_model->index(row, column));
        QCOMPARE(m_model->index(row, column).data().toString(), entries.last());
    }
}

void tst_packrows::typeEntryTellsItsGroup()
{
    // Both switches: the row starts as "unity分包", code "1".
    const int row = addRow();
    QCOMPARE(m_model->rows().at(row).typeCode, QStringLiteral("1"));
    PackPatternDelegate delegate(3);
    QWidget parent;
    const QModelIndex type = m_model->index(row, PackColumn::Type);
    auto* combo = qobject_cast<QComboBox*>(delegate.createEditor(&parent, QStyleOptionViewItem(), type));
    QVERIFY(combo);

    // Entries 0 to 2 carry code "1" and entries 3 to 4 code "0". The order matters: going from
    // entry 2 to entry 4 leaves the text UE4虚幻 unchanged, so only the code can show that the
    // choice was stored.
    const struct {
        int entry;
        const char* text;
        const char* code;
    } choices[] = {{3, "大包", "0"}, {2, "UE4虚幻", "1"}, {4, "UE4虚幻", "0"}, {1, "cocos分包", "1"}};
    for (const auto& choice : choices) {
        combo->setCurrentIndex(choice.entry);
        // Writing the type also updates the row's typeCode, though the index names just the Type
        // column.
        delegate.setModelData(combo, m_model.get(), type);
        QCOMPARE(m_model->rows().at(row).type, QString::fromUtf8(choice.text));
        QCOMPARE(m_model->rows().at(row).typeCode, QString::fromLatin1(choice.code));
        // Opened again, the editor shows the entry of the row's group.
        combo->setCurrentIndex(0);
        // The editor was put back on entry 0, so the right entry can come only from the model. For
        // UE4虚幻 the code has to decide: "1" selects entry 2 and "0" entry 4.
        delegate.setEditorData(combo, type);
        QCOMPARE(combo->currentIndex(), choice.entry);
    }
}

void tst_packrows::patternEditorsRefusedPastUnconfirmed()
{
    const int row = addRow();
    QVERIFY(m_model->setData(m_model->index(row, PackColumn::State), PackState::Merged));
    PackPatternDelegate delegate(3);
    QWidget parent;
    for (int column : {PackColumn::CrashLog, PackColumn::Region, PackColumn::Type}) {
        // A new answerer for each column, so that each refusal is shown to bring exactly its own
        // box.
        ModalAnswerer answer(QMessageBox::Ok);
        QVERIFY(!delegate.createEditor(&parent, QStyleOptionViewItem(), m_model->index(row, column)));
        QVERIFY2(answer.done(), qPrintable(answer.error()));
        QCOMPARE(answer.text(), QStringLiteral("配置已确认无法修改"));
        QCOMPARE(answer.title(), QStringLiteral("错误"));
    }
}

void tst_packrows::otherConfig_data()
{
    QTest::addColumn<QString>("mainChid");
    QTest::addColumn<QString>("subpack");
    QTest::addColumn<QString>("mhot");
    QTest::addColumn<QStringList>("regions");
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<QString>("typeCode");

    // These lists are shorter than those of the cell editors. Below 800000 just 国内 is offered, and
    // with both switches on only the subpackaging types, so a text names one group here and the
    // code follows from it.
    QTest::newRow("799999, subpackaging") << "799999" << "1" << "1" << QStringList {"国内"}
                                          << QStringList {"unity分包", "cocos分包", "UE4虚幻"} << "1";
    QTest::newRow("800000, hot update") << "800000" << "0" << "1"
                                        << QStringList {"大陆以外-其他地区", "大陆以外-台湾地区"}
                                        << QStringList {"大包", "UE4虚幻"} << "0";
    QTest::newRow("neither switch") << "80001" << "0" << "0" << QStringList {"国内"} << QStringList {} << "";
}

void tst_packrows::otherConfig()
{
    QFETCH(QString, mainChid);
    QFETCH(QString, subpack);
    QFETCH(QString, mhot);
    QFETCH(QStringList, regions);
    QFETCH(QStringList, types);
    QFETCH(QString, typeCode);

    setLoginValue("main_chid", mainChid);
    setLoginValue("subpack", subpack);
    setLoginValue("mhot", mhot);
    const int open = addRow(PackTexts::Domestic, "old_a");
    const int confirmed = addRow(PackTexts::Domestic, "old_b");
    QVERIFY(m_model->setData(m_model->index(confirmed, PackColumn::State), PackState::Waiting));
    // A copy and not a reference, because the dialog writes to the model and a reference would
    // show the new values on both sides of the comparison.
    const PackRow before = m_model->rows().at(confirmed);

    OtherCfgDlg dialog(m_model.get());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("其他配置"));
    // The widgets are found by object name and used unchecked, so renaming one in the dialog
    // breaks this test.
    const auto items = [&dialog](const char* name) {
        QStringList texts;
        auto* combo = dialog.findChild<QComboBox*>(QLatin1String(name));
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        return texts;
    };
    QCOMPARE(items("comboBox_region"), regions);
    QCOMPARE(items("comboBox_type"), types);
    QCOMPARE(items("comboBox_log"), (QStringList {"是", "否"}));
    QCOMPARE(items("comboBox_direction"), (QStringList {"横屏", "竖屏"}));

    auto* chid = dialog.findChild<QLineEdit*>("lineEdit_chid");
    QTest::keyClicks(chid, "new-id_2");   // "-" cannot be typed
    QCOMPARE(chid->text(), QStringLiteral("newid_2"));
    dialog.findChild<QComboBox*>("comboBox_log")->setCurrentIndex(1);
    dialog.findChild<QComboBox*>("comboBox_direction")->setCurrentIndex(1);
    // Picks the last entry: the only one for 799999, and 大陆以外-台湾地区 for 800000. The type is left
    // alone, so its first entry is what gets written.
    dialog.findChild<QComboBox*>("comboBox_region")->setCurrentIndex(regions.size() - 1);
    // The dialog is clicked without being shown or run with exec(), so the outcome is read from
    // result().
    dialog.findChild<QPushButton*>("pushButton")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    const PackRow& changed = m_model->rows().at(open);
    QCOMPARE(changed.clientChid, QStringLiteral("newid_2"));
    QCOMPARE(changed.crashLog, QStringLiteral("否"));
    QCOMPARE(changed.region, regions.last());
    // value(0) gives an empty string when there are no types, where first() would fail on the
    // empty list.
    QCOMPARE(changed.type, types.value(0));
    QCOMPARE(changed.orientation, qint8(1));
    QCOMPARE(changed.typeCode, typeCode);
    // Applying the dialog changes the unconfirmed rows and leaves the waiting one alone.
    const PackRow& kept = m_model->rows().at(confirmed);
    QCOMPARE(kept.clientChid, before.clientChid);
    QCOMPARE(kept.crashLog, before.crashLog);
    QCOMPARE(kept.typeCode, before.typeCode);

    // An empty ClientChID is written too.
    OtherCfgDlg again(m_model.get());
    // The new dialog starts with an empty line and does not take over the row's newid_2. Accepting
    // it unchanged therefore clears the ClientChID of the open rows.
    again.findChild<QPushButton*>("pushButton")->click();
    QCOMPARE(m_model->rows().at(open).clientChid, QString());
    QCOMPARE(m_model->rows().at(confirmed).clientChid, QStringLiteral("old_b"));
}

void tst_packrows::logDateKeys_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("key");
    // The keys fit 365 * (year - 2000) + 30 * month + day: 365 * 17 + 30 * 12 + 30 = 6595. They
    // serve for comparing dates and are not exact day counts.
    QTest::newRow("2017_12_30") << "2017_12_30_log.txt" << 6595;
    QTest::newRow("2017_12_31") << "2017_12_31.log" << 6596;
    // The time of day adds nothing: 365 * 18 + 30 + 1 = 6601. From 31 December to 1 January the
    // key jumps by 5, as twelve months of 30 days make 360.
    QTest::newRow("2018_01_01") << "2018_01_01_10_20_30_merger.log" << 6601;
    QTest::newRow("2018_01_31") << "2018_01_31.log" << 6631;
    // With every month taken as 30 days, 31 January and 1 February share a key: 6570 + 30 + 31 and
    // 6570 + 60 + 1 are both 6631.
    QTest::newRow("2018_02_01") << "2018_02_01.log" << 6631;
    QTest::newRow("dot") << "." << 0;
    QTest::newRow("dot dot") << ".." << 0;
    // Without a date the year, month and day count as 0, which gives 365 * -2000 = -730000, far
    // below the key of a dated log.
    QTest::newRow("undated") << "merger.log" << -730000;
}

void tst_packrows::logDateKeys()
{
    QFETCH(QString, name);
    QFETCH(int, key);
    QCOMPARE(logDateKey(name), key);
}

void tst_packrows::newestLogPrunes()
{
    // A missing folder and an empty one both give an empty path, so callers need no check of their
    // own beforehand.
    QVERIFY(newestLogFile(m_work->filePath("no such folder")).isEmpty());
    // The relative path reaches the same folder as filePath("logs"), because TempWorkDir is the
    // current directory during a test.
    QVERIFY(QDir().mkpath("logs"));
    QVERIFY(newestLogFile(m_work->filePath("logs")).isEmpty());
    for (const char* name : {"2024_01_05_09_00_00_merger.log", "notes.txt", "2023_12_31_merger.log",
                             "2024_01_05_18_30_00_merger.log", "2024_01_04_merger.log", "2022_06_01_merger.log"})
        QVERIFY(m_work->writeFile(QString("logs/") + name, "log"));
    // The call also deletes. The keys are 8795 for 5 January, 8794 for 4 January, 8786 for 31
    // December and 8211 for 1 June. The first two dates stay, the other two go, and so does the
    // undated notes.txt. Both logs of 5 January have the same key, and the later time must win.
    const QString newest = newestLogFile(m_work->filePath("logs"));
    QCOMPARE(newest, m_work->filePath("logs/2024_01_05_18_30_00_merger.log"));
    QCOMPARE(QDir("logs").entryList(QDir::Files, QDir::Name),
             (QStringList {"2024_01_04_merger.log", "2024_01_05_09_00_00_merger.log", "2024_01_05_18_30_00_merger.log"}));
}

void tst_packrows::detailAction_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("kernel");
    QTest::addColumn<QString>("beside");   // what lies beside the input: "signed", "merged" (signing was
                                           // skipped: the package carried a signature already) or nothing
    QTest::addColumn<bool>("desktopOpens");
    QTest::addColumn<QStringList>("boxes");  // a text of each box shown, in order
    QTest::addColumn<QString>("revealed");   // below the working directory

    const QString notYet = QStringLiteral("请集成完成/集成失败后再打开。");
    const QString notOpened = QStringLiteral("无法在文件管理器中显示文件，请复制下面的路径后手动打开：");
    // The name that signing gives the package: align_signed_, the channel id, the ClientChID,
    // _packed_ and the name of the input file.
    const QString signedApk = QStringLiteral("my games/align_signed_80001_store_01_packed_game0.apk");
    // In these states a click brings just the notice. A signed package does lie beside the input,
    // so it is the state and not the file that decides.
    for (int state : {0, 1, 2, 3, 5, 8})
        QTest::newRow(qPrintable(QString("state %1").arg(state)))
            << state << "linux" << "signed" << true << QStringList {notYet} << "";
    QTest::newRow("merge failed") << 4 << "linux" << "signed" << true << QStringList {"您当前集成失败"}
                                  << "SystemLog/merger_log/2024_01_05_merger.log";
    // When the file cannot be shown in the file manager, a second box follows with the path to
    // copy.
    QTest::newRow("merge failed, no file manager")
        << 4 << "linux" << "signed" << false << QStringList {"您当前集成失败", notOpened}
        << "SystemLog/merger_log/2024_01_05_merger.log";
    QTest::newRow("signing failed") << 7 << "linux" << "signed" << true << QStringList {"您当前签名失败"}
                                    << "SystemLog/Sign_log/2024_02_01_sign.log";
    // On macOS the signing tool logs inside its own application bundle. The folder is chosen by
    // kernel type, and both folders hold a log in each case.
    QTest::newRow("signing failed, macOS") << 7 << "darwin" << "signed" << true << QStringList {"您当前签名失败"}
                                           << "data/tools/apktools/Sign.app/Contents/Resources/SystemLog/Sign_log/2024_03_01_sign.log";
    QTest::newRow("signed") << 6 << "linux" << "signed" << true << QStringList() << signedApk;
    // The package is there: the desktop's failure is told, not a missing file.
    QTest::newRow("signed, no file manager") << 6 << "linux" << "signed" << false << QStringList {notOpened} << signedApk;
    // When signing was skipped, there is no align_signed_ file. The merged package under its plain
    // name is shown instead, without a message.
    QTest::newRow("signed, signing skipped: the merged package")
        << 6 << "linux" << "merged" << true << QStringList() << "my games/80001_store_01_packed_game0.apk";
    // The package of store_02 is still there in this case and must not be taken for the missing
    // one.
    QTest::newRow("signed package gone") << 6 << "linux" << "" << true << QStringList {"签名后的文件不存在"} << "";
}

void tst_packrows::detailAction()
{
    QFETCH(int, state);
    QFETCH(QString, kernel);
    QFETCH(QString, beside);
    QFETCH(bool, desktopOpens);
    QFETCH(QStringList, boxes);
    QFETCH(QString, revealed);

    platform::setKernelTypeForTesting(kernel);
    m_desktopOpens = desktopOpens;
    // All logs exist in every case, so a wrong folder reveals a wrong path instead of nothing. The
    // merger folder has two dates, of which the newer must be chosen.
    for (const char* log : {"SystemLog/merger_log/2024_01_01_merger.log", "SystemLog/merger_log/2024_01_05_merger.log",
                            "SystemLog/Sign_log/2024_02_01_sign.log",
                            "data/tools/apktools/Sign.app/Contents/Resources/SystemLog/Sign_log/2024_03_01_sign.log"})
        QVERIFY(m_work->writeFile(log, "log"));
    // The folder name contains a space on purpose of the check: the path has to reach the desktop
    // unchanged.
    PackRow record = PackRow::added(m_work->filePath("my games/game0.apk"), QString(), 80001, "", "");
    QVERIFY(m_work->writeFile("my games/game0.apk", "apk"));
    record.clientChid = "store_01";
    if (beside == "signed")
        QVERIFY(m_work->writeFile("my games/align_signed_80001_store_01_packed_game0.apk", "signed"));
    if (beside == "merged")
        QVERIFY(m_work->writeFile("my games/80001_store_01_packed_game0.apk", "merged and signed"));
    // Another channel's package of the same game is not this row's.
    QVERIFY(m_work->writeFile("my games/align_signed_80001_store_02_packed_game0.apk", "signed"));
    record.state = static_cast<qint8>(state);
    m_model->appendPackRow(record);

    QTableView view;
    view.setModel(m_model.get());
    auto* detail = new pack_detail(&view);
    view.setItemDelegateForColumn(PackColumn::Detail, detail);
    view.setItemDelegateForColumn(PackColumn::HasChinese, detail);
    view.resize(1600, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // Column 9 ignores clicks.
    ModalAnswerer none;
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                      view.visualRect(m_model->index(0, PackColumn::HasChinese)).center());
    QCOMPARE(none.toldCount(), 0);

    ModalAnswerer answer;
    QStringList shown;
    // One answer per expected box. The text is read while the box is open, so each box leaves its
    // own entry and not just the last one.
    for (int i = 0; i < boxes.size(); ++i)
        answer.press(QMessageBox::Ok, [&shown, &answer](QWidget*) { shown << answer.text(); });
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                      view.visualRect(m_model->index(0, PackColumn::Detail)).center());
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(shown.size(), boxes.size());
    for (int i = 0; i < boxes.size(); ++i)
        QVERIFY2(shown.at(i).contains(boxes.at(i)), qPrintable(shown.at(i)));
    // At most one request may reach the desktop, with the full path. It is expected in the cases
    // without a file manager too, because the attempt comes before the second box.
    QCOMPARE(m_revealed, revealed.isEmpty() ? QStringList() : QStringList {"reveal:" + m_work->filePath(revealed)});
}

void tst_packrows::dialogsLook()
{
    remind reminder;
    QVERIFY(!grabs::grabToPng(&reminder, "packrows_remind").isEmpty());
    PackConfirmDialog summary;
    // A long path with spaces and Chinese characters, to see how the summary copes with its widest
    // content.
    summary.setValues(m_work->filePath("a very long folder name/with more folders/游戏包/game_release_v2.apk"),
                      "store_01", "竖屏", 80001);
    QVERIFY(!grabs::grabToPng(&summary, "packrows_summary").isEmpty());
    // The model has no rows here; the dialog must open without them.
    OtherCfgDlg other(m_model.get());
    QVERIFY(!grabs::grabToPng(&other, "packrows_otherconfig").isEmpty());
}

QTEST_MAIN(tst_packrows)
#include "tst_packrows.moc"
