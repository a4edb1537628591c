// The auto-integration page on the way in: adding packages, 配置确认 and
// 开始集成 with the boxes they bring, the row's own editors, the merge timer
// feeding the Merger stand-in one row at a time and what the page hands it,
// closing the page while a merge runs, and how the page looks.

#include "PackWinFixture.h"

#include "foundation/check/ZipArchive.h"
#include "foundation/widgets/LocalFiles.h"
#include "integration/merge/PackPatternDelegate.h"
#include "support/ConsoleEnd.h"
#include "support/ModalAnswerer.h"
#include "support/MouseDrive.h"
#include "support/WidgetGrab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QTableView>
#include <QTimer>

using namespace packwin;

// Drives a real PackWin page through its buttons, its table and its model. Each test builds its
// own page for channel 80001, adds packages with addRows and then sets model cells directly or
// presses a button. The row's State is what links the stages: the confirm and start buttons move
// rows from 0 to 1, the merge timer takes rows in state 1 on to 2 and 3, and the tests read the
// outcome from the model, from signals and from files on disk. Modal boxes block the click that
// opens them, so their answers are queued on a ModalAnswerer beforehand and done() is checked
// afterwards.
class tst_packwin : public QObject, protected PackWinFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpService(); }
    // Qt Test calls init and cleanup around every data row, not just every test function, so the
    // four rows of addingPackages get four set-ups. initTestCase and cleanupTestCase run once for
    // the whole class.
    void init() { setUpCase(); }
    void cleanup() { tearDownCase(); }
    void cleanupTestCase() { tearDownService(); }

    void addingPackages_data();
    void addingPackages();
    void confirmAll();
    void confirmAllStopsAtAnEmptyClientChid();
    void questionEndedByTheConsolesEndIsNo_data();
    void questionEndedByTheConsolesEndIsNo();
    void startAllHandlesOneUnconfiguredRow();
    void startAllRefusals_data();
    void startAllRefusals();
    void overlayForAllRows();
    void rowsMergedOneAfterTheOther();
    void mergeWaitsForTheBarColours();
    void mergeGetsTheRowsOptions_data();
    void mergeGetsTheRowsOptions();
    void closingThePageEndsTheMerge();
    void looks();
    void onlyTheOptionEditorsOpen_data();
    void onlyTheOptionEditorsOpen();
    void boxesShowTheirMarkupFormatted_data();
    void boxesShowTheirMarkupFormatted();
    void sameApkAndChannelWaitForEachOther();
};

// The answer column has three ranges: above 0 is a button to press, 0 means no notice may appear,
// and -1 closes the box by its window instead of a button.
void tst_packwin::addingPackages_data()
{
    QTest::addColumn<bool>("keystore");
    QTest::addColumn<int>("answer");   // the button pressed in the keystore notice, 0: none shown
    QTest::addColumn<int>("added");

    QTest::newRow("keystore in place") << true << 0 << 2;
    QTest::newRow("no keystore, OK ends") << false << int(QMessageBox::Ok) << 0;
    QTest::newRow("no keystore, Cancel goes on") << false << int(QMessageBox::Cancel) << 2;
    // Only Cancel goes on without a keystore; the title bar's close is no go-ahead.
    QTest::newRow("no keystore, closed") << false << -1 << 0;
}

// Covers the keystore notice and what a new row holds. Removing the keystore has to succeed, so a
// set-up that no longer provides one fails at once instead of making the no-keystore rows pass for
// the wrong reason.
void tst_packwin::addingPackages()
{
    QFETCH(bool, keystore);
    QFETCH(int, answer);
    QFETCH(int, added);

    if (!keystore)
        QVERIFY(QFile::remove("data/signcfg/80001/default.keystore"));
    PackWin page;
    page.init(80001, 3);
    const QString plain = makeApk("games/plain.apk");
    const QString chinese = makeApk("games/中文.aab", true);
    // Queued before addRows, because the notice runs its own event loop inside that call and
    // nothing after it would run until the box is answered.
    ModalAnswerer boxes;
    if (answer > 0)
        boxes.press(answer);
    else if (answer < 0)
        boxes.close();
    QCOMPARE(addRows(page, {plain, chinese}), added);
    QVERIFY2(boxes.done(), qPrintable(boxes.error()));
    if (answer)
        QVERIFY(boxes.text().contains("未检测到签名文件"));
    // When the notice ended the adding there are no rows, and at(0) on an empty list would assert.
    if (!added)
        return;

    PackModel* model = page.model();
    // This row and the one below are only read before the next addRows, which may move the stored
    // rows as the list grows.
    const PackRow& first = model->rows().at(0);
    QCOMPARE(first.filePath, plain);
    QCOMPARE(first.chid, 80001);
    QCOMPARE(first.region, QStringLiteral("国内"));
    QCOMPARE(first.type, QStringLiteral("unity分包"));
    QCOMPARE(first.typeCode, QStringLiteral("1"));
    QVERIFY(!first.hasChinese);
    const PackRow& second = model->rows().at(1);
    QVERIFY(second.hasChinese);
    // The aab was made with a Chinese entry name; the flag alone would not tell which name was
    // found, so the list is checked as well.
    QVERIFY(second.chineseNames.contains("assets/图片/背景.png"));
    QCOMPARE(model->index(1, PackColumn::FileName).data().toString(), chinese);

    // The same file again is a new row.
    QVERIFY(m_work->writeFile("data/signcfg/80001/default.keystore", "keystore"));
    // No answer is queued for this call, so the keystore has to be back in place first. In the
    // Cancel case the notice would otherwise open again with nobody to answer it.
    QCOMPARE(addRows(page, {plain}), 1);
    QCOMPARE(model->rowCount(), 3);
}

// Presses the button twice over the same rows, first with Cancel and then with OK, so the second
// half also shows that Cancel left everything ready for a later yes. The third row is already
// merged and has no ClientChID, yet no error box comes up for it: merged rows are passed over
// before that check.
void tst_packwin::confirmAll()
{
    PackWin page;
    page.init(80001, 3);
    QCOMPARE(addRows(page, {makeApk("games/a.apk"), makeApk("games/b.apk"), makeApk("games/c.apk")}), 3);
    PackModel* model = page.model();
    QVERIFY(model->setData(model->index(0, PackColumn::ClientChid), "store_a"));
    QVERIFY(model->setData(model->index(1, PackColumn::ClientChid), "store_b"));
    QVERIFY(model->setData(model->index(2, PackColumn::State), PackState::Merged));   // left alone
    // A row folder edited earlier is refreshed from the template.
    QVERIFY(m_work->writeFile("data/apkmerger/overlay/80001/store_a/AndroidManifest.xml", "stale"));

    {
        // The block ends this answerer before the next one is made, so that only one is waiting
        // for boxes at a time.
        ModalAnswerer cancel(QMessageBox::Cancel);
        pageButton(page, "allconfirm")->click();
        QVERIFY(cancel.done());
        QCOMPARE(cancel.title(), QStringLiteral("全局确认"));
        QCOMPARE(int(model->rows().at(0).state), 0);
    }
    ModalAnswerer ok(QMessageBox::Ok);
    pageButton(page, "allconfirm")->click();
    QVERIFY(ok.done());
    QCOMPARE(ok.text(), QStringLiteral("确认替换所有渠道资源？"));
    QCOMPARE(int(model->rows().at(0).state), 1);
    QCOMPARE(int(model->rows().at(1).state), 1);
    QCOMPARE(int(model->rows().at(2).state), 3);
    // For store_a a manifest naming the client proves that the stale text was replaced; for
    // store_b it proves that the folder was created.
    for (const QString client : {"store_a", "store_b"}) {
        QFile manifest(OverlayFolder::rowDir(80001, client) + "/AndroidManifest.xml");
        QVERIFY(manifest.open(QIODevice::ReadOnly));
        QVERIFY(manifest.readAll().contains(client.toUtf8()));
    }
}

// The gap is in the middle on purpose. Row 0 is confirmed and goes to 1, row 1 raises the error,
// and row 2 stays at 0 although its ClientChID is set, which shows that the loop stops rather than
// skips.
void tst_packwin::confirmAllStopsAtAnEmptyClientChid()
{
    PackWin page;
    page.init(80001, 3);
    QCOMPARE(addRows(page, {makeApk("games/a.apk"), makeApk("games/b.apk"), makeApk("games/c.apk")}), 3);
    PackModel* model = page.model();
    QVERIFY(model->setData(model->index(0, PackColumn::ClientChid), "store_a"));
    QVERIFY(model->setData(model->index(2, PackColumn::ClientChid), "store_c"));
    ModalAnswerer answer;
    // Two boxes open during one click: the question and then the error. The text and title read
    // below belong to the last one.
    answer.press(QMessageBox::Ok).press(QMessageBox::Ok);
    pageButton(page, "allconfirm")->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.text(), QStringLiteral("请先设置ClientChID"));
    QCOMPARE(answer.title(), QStringLiteral("错误"));
    QCOMPARE(int(model->rows().at(0).state), 1);   // earlier rows keep their new state
    QCOMPARE(int(model->rows().at(1).state), 0);
    QCOMPARE(int(model->rows().at(2).state), 0);
}

void tst_packwin::questionEndedByTheConsolesEndIsNo_data()
{
    // An object name of a page button, except for "detail", which stands for a click on the
    // table's Detail cell.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("question"); // part of the box's text

    QTest::newRow("配置确认") << "allconfirm" << "确认替换所有渠道资源？";
    QTest::newRow("选择文件 without a keystore") << "packfilebtn" << "未检测到签名文件";
    // Its 确定 opens the log's folder.
    QTest::newRow("详情 of a failed merge") << "detail" << "您当前集成失败";
}

// Sets up traces that a wrongly accepted question would leave behind: a manifest edited by hand
// that would be overwritten, a store_b folder that would appear, a third package that would be
// added and a hook call that would be recorded. After the box has been ended from outside, none of
// them may show.
void tst_packwin::questionEndedByTheConsolesEndIsNo()
{
    // Ctrl-C, TERM or a closed terminal while the question is open end its
    // loop without a click: no overlay is replaced, no row changes, no
    // package is added.
    QFETCH(QString, button);
    QFETCH(QString, question);
    PackWin page;
    page.init(80001, 3);
    QCOMPARE(addRows(page, {makeApk("games/a.apk"), makeApk("games/b.apk")}), 2);
    PackModel* model = page.model();
    QVERIFY(model->setData(model->index(0, PackColumn::ClientChid), "store_a"));
    QVERIFY(model->setData(model->index(1, PackColumn::ClientChid), "store_b"));
    const QString edited = OverlayFolder::rowDir(80001, "store_a") + "/AndroidManifest.xml";
    QVERIFY(m_work->writeFile("data/apkmerger/overlay/80001/store_a/AndroidManifest.xml", "edited by hand"));
    // Removed only after the two rows were added, since their adding would have raised the notice
    // too.
    if (button == "packfilebtn")
        QVERIFY(QFile::remove("data/signcfg/80001/default.keystore"));
    auto* table = page.findChild<QTableView*>("tableView");
    // A mouse click needs real cell geometry, so the page is sized and exposed before visualRect
    // is asked for the cell's centre. The other two cases click a button and do without a window.
    if (button == "detail") {
        QVERIFY(model->setData(model->index(1, PackColumn::State), PackState::MergeFailed));
        page.resize(1600, 500);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
    }
    QStringList revealed;
    // The hook records the request in place of opening a folder on the desktop, and returns true.
    setLocalFilesHookForTesting([&revealed](const QString& what, const QString& path) {
        revealed << what + ":" + path;
        return true;
    });
    // A shared_ptr runs its deleter even for a null pointer, so the hook is cleared on every way
    // out, including the early return of a failed QVERIFY. It is declared after revealed and
    // therefore goes first, before the list the hook refers to.
    const std::shared_ptr<void> hook(nullptr, [](void*) { setLocalFilesHookForTesting({}); });

    // The file the chooser would hand over. If the keystore notice counted as a yes, this package
    // would become a third row and the count of two below would fail.
    m_choose = QStringList {makeApk("games/c.apk")};
    QString shown;
    QVERIFY(endConsoleAtFirstBox(
        [&] {
            if (button == "detail")
                QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  table->visualRect(model->index(1, PackColumn::Detail)).center());
            else
                pageButton(page, qPrintable(button))->click();
        },
        &shown));
    m_choose.clear();
    QVERIFY2(shown.contains(question), qPrintable(shown));
    QCOMPARE(revealed, QStringList {});

    QCOMPARE(model->packRowCount(), 2);
    QCOMPARE(int(model->rows().at(0).state), int(PackState::Unconfirmed));
    // In the detail case the failed state was set by the test itself, so unchanged means
    // MergeFailed there and Unconfirmed elsewhere.
    QCOMPARE(int(model->rows().at(1).state),
             int(button == "detail" ? PackState::MergeFailed : PackState::Unconfirmed));
    QFile manifest(edited);
    QVERIFY(manifest.open(QIODevice::ReadOnly));
    QCOMPARE(manifest.readAll(), QByteArray("edited by hand"));
    QVERIFY(!QFileInfo::exists(OverlayFolder::rowDir(80001, "store_b")));
}

// Follows one press through its whole chain: the notice that the row has no overlay, the notice
// about the background picture, then the overlay dialog, which is saved. Only the first row is
// carried to state 1; the second has a ClientChID as well and would qualify, but must stay
// untouched.
void tst_packwin::startAllHandlesOneUnconfiguredRow()
{
    PackWin page;
    page.init(80001, 3);
    QCOMPARE(addRows(page, {makeApk("games/a.apk"), makeApk("games/b.apk")}), 2);
    PackModel* model = page.model();
    QVERIFY(model->setData(model->index(0, PackColumn::ClientChid), "store_a"));
    QVERIFY(model->setData(model->index(1, PackColumn::ClientChid), "store_b"));

    ModalAnswerer answer;
    QStringList texts;
    // Copies the visible labels while each box is still open, because three boxes pass during one
    // click and each text is needed afterwards. Hidden labels are left out, as the user does not
    // see them.
    const auto record = [&texts](QWidget* dialog) {
        QStringList shown;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->isVisible())
                shown << label->text();
        texts << shown.join('\n');
    };
    // The order of the queue is the order in which the boxes are expected.
    answer.press(QMessageBox::Ok, record).press(QMessageBox::Ok, record).pressText("保存", record);
    pageButton(page, "allmerger")->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    // Indexing is in range here: done() has confirmed that all three answers were used, and each
    // one added an entry.
    QVERIFY(texts.at(0).contains(model->rows().at(0).filePath + "\nOverlay未配置"));
    QVERIFY(texts.at(1).contains("当前你的背景图资源还未配置"));
    QCOMPARE(int(model->rows().at(0).state), 1);
    QCOMPARE(int(model->rows().at(0).overlay), 1);
    QCOMPARE(model->rows().at(0).showMode, QStringLiteral("0"));
    QCOMPARE(int(model->rows().at(1).state), 0);   // one unconfigured row per press
    QVERIFY(QFileInfo(OverlayFolder::rowDir(80001, "store_a") + "/AndroidManifest.xml").isFile());
    QVERIFY(!QFileInfo::exists(OverlayFolder::rowDir(80001, "store_b")));
}

void tst_packwin::startAllRefusals_data()
{
    // Names the preparation that the test body carries out by comparing this string, so a new row
    // here needs a matching branch there. An empty text means that no box may open.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("state");

    // The leading line break is part of the check: the message has the package path on its first
    // line and the reason on the next, such as a.apk's path followed by 原始APK包不存在.
    QTest::newRow("APK removed") << "no apk" << "\n原始APK包不存在" << 0;
    QTest::newRow("no ClientChID") << "no clientchid" << "\nClientChID未配置" << 0;
    QTest::newRow("overlay folder removed") << "folder gone" << "\nOverlay目录不存在" << 0;
    QTest::newRow("configured, 台湾地区") << "taiwan" << "" << 1;
    QTest::newRow("configured, 其他地区, 继续集成") << "overseas" << "温馨提示" << 1;
}

// Starts from one fully configured row and spoils a single thing per case, so the refusal can be
// traced to it. The exception is the case without a ClientChID, where the row is left as added.
void tst_packwin::startAllRefusals()
{
    QFETCH(QString, setup);
    QFETCH(QString, text);
    QFETCH(int, state);

    PackWin page;
    page.init(80001, 3);
    const QString apk = makeApk("games/a.apk");
    QCOMPARE(addRows(page, {apk}), 1);
    PackModel* model = page.model();
    // Without this call the row lacks its overlay too, yet the message expected is the one about
    // the ClientChID, so that check has to come before the overlay check.
    if (setup != "no clientchid")
        configureRow(page, 0, "store_a");
    if (setup == "no apk")
        QVERIFY(QFile::remove(apk));
    if (setup == "folder gone")
        QVERIFY(QDir(OverlayFolder::rowDir(80001, "store_a")).removeRecursively());
    if (setup == "taiwan")
        QVERIFY(model->setData(model->index(0, PackColumn::Region), PackTexts::Taiwan));
    if (setup == "overseas")
        QVERIFY(model->setData(model->index(0, PackColumn::Region), PackTexts::Overseas));

    // For 台湾地区 nothing is queued, and done() then holds only if the press went through without
    // needing an answer. 其他地区 asks first and is answered by the caption of its own button.
    ModalAnswerer answer;
    if (setup == "overseas")
        answer.pressText("继续集成");
    else if (!text.isEmpty())
        answer.press(QMessageBox::Ok);
    pageButton(page, "allmerger")->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    if (!text.isEmpty())
        QVERIFY2(answer.text().contains(text), qPrintable(answer.text()));
    // The regional question is about the region and not about a faulty package, so it does not
    // begin with the path.
    if (setup != "overseas" && !text.isEmpty())
        QVERIFY(answer.text().startsWith(apk));
    QCOMPARE(int(model->rows().at(0).state), state);
}

// One dialog serves all rows at once. Neither row has a ClientChID here, so the values must reach
// rows that are not configured yet.
void tst_packwin::overlayForAllRows()
{
    PackWin page;
    page.init(80001, 3);
    QCOMPARE(addRows(page, {makeApk("games/a.apk"), makeApk("games/b.apk")}), 2);
    ModalAnswerer answer;
    // The callback fills in the dialog before 保存 is pressed; the version typed here is the one the
    // rows must show afterwards.
    answer.pressText("保存", [](QWidget* dialog) {
        dialog->findChild<QCheckBox*>("cb_mv_version")->click();
        QTest::keyClicks(dialog->findChild<QLineEdit*>("le_mv_version"), "2024");
    });
    pageButton(page, "overall")->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    for (const PackRow& row : page.model()->rows()) {
        QCOMPARE(row.version, QStringLiteral("2024"));
        QCOMPARE(row.showMode, QStringLiteral("0"));
    }
    // The dialog styled the common overlay; apkmerge.ini holds the bar colours.
    QCOMPARE(readIniToMap(MergeSettings::path()).value("color_bar"), QStringLiteral("#aebdff"));
}

void tst_packwin::rowsMergedOneAfterTheOther()
{
    m_env->set("MOVANE_MERGER_SLEEP_MS", "300");
    PackWin page;
    page.init(80001, 3);
    // The second interval belongs to the sign timer. At 1000000 ms it does not fire within the
    // test, so the rows come to rest at Merged instead of going on to signing.
    page.setTimerIntervals(kTickMs, 1000000);
    QCOMPARE(addRows(page, {makeApk("games/a.apk"), makeApk("games/b.apk")}), 2);
    configureRow(page, 0, "store_a");
    configureRow(page, 1, "store_b");
    writeIniValues(MergeSettings::path(), {{"color_bar", "#aebdff"}, {"color_bar_bgd", "#99ff99"}});

    PackModel* model = page.model();
    QList<QPair<int, int>> changes;
    // Changes in other columns are ignored; only the row and its new state are kept, in the order
    // of the signals.
    connect(model, &QAbstractItemModel::dataChanged, this, [&](const QModelIndex& index) {
        if (index.column() == PackColumn::State)
            changes.append({index.row(), index.data().toInt()});
    });
    QSignalSpy sent(&page, &PackWin::operate);
    for (int row : {0, 1})
        QVERIFY(model->setData(model->index(row, PackColumn::State), PackState::Waiting));
    // Drops the two changes to Waiting made by the test just above, so that the list holds only
    // what the timer causes.
    changes.clear();
    page.startTimers();
    QTRY_COMPARE_WITH_TIMEOUT(int(model->rows().at(1).state), int(PackState::Merged), 20000);

    // Row 0 reaches 3 before row 1 reaches 2. Had the merges overlapped, {1, 2} would stand ahead
    // of {0, 3}.
    QCOMPARE(changes, (QList<QPair<int, int>> {{0, 2}, {0, 3}, {1, 2}, {1, 3}}));
    QCOMPARE(sent.count(), 2);   // each row sent once
    QCOMPARE(mergerRuns().size(), 2);
    // The output sits beside the package and is named from channel, ClientChID, "_packed_" and the
    // old file name: a.apk for store_a gives 80001_store_a_packed_a.apk.
    for (const char* name : {"games/80001_store_a_packed_a.apk", "games/80001_store_b_packed_b.apk"})
        QVERIFY(ZipArchive::testEntries(m_work->filePath(name)));
}

// One colour is set and the other is present but empty, which has to count as missing. The row
// must then keep waiting rather than fail, so that it can go once the colour is there.
void tst_packwin::mergeWaitsForTheBarColours()
{
    PackWin page;
    page.init(80001, 3);
    page.setTimerIntervals(kTickMs, 1000000);
    QCOMPARE(addRows(page, {makeApk("games/a.apk")}), 1);
    configureRow(page, 0, "store_a");
    QVERIFY(page.model()->setData(page.model()->index(0, PackColumn::State), PackState::Waiting));
    writeIniValues(MergeSettings::path(), {{"color_bar", "#aebdff"}});
    QVERIFY(writeMapToIni(MergeSettings::path(), {{"color_bar_bgd", ""}}));
    QSignalSpy sent(&page, &PackWin::operate);
    page.startTimers();
    // Three ticks have to pass first; without them, "nothing was sent" would also be true of a
    // timer that has not fired yet.
    QTRY_VERIFY(page.mergeTicks() >= 3);
    QCOMPARE(sent.count(), 0);
    QCOMPARE(int(page.model()->rows().at(0).state), 1);
    QVERIFY(mergerRuns().isEmpty());

    // With both colours the row goes.
    QVERIFY(writeMapToIni(MergeSettings::path(), {{"color_bar_bgd", "#99ff99"}}));
    // Only the file was changed and the timers were not restarted, so the merge can start only if
    // a later tick reads the colours again.
    QTRY_COMPARE_WITH_TIMEOUT(int(page.model()->rows().at(0).state), int(PackState::Merged), 20000);
}

void tst_packwin::mergeGetsTheRowsOptions_data()
{
    QTest::addColumn<QString>("type");
    // An index is needed because the text is ambiguous: entries 2 and 4 of the editor both read
    // UE4虚幻 but must pass different "-e" values, 1 and 0.
    QTest::addColumn<int>("typeEntry");   // the entry chosen in the type editor, -1: none
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("crashLog");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QStringList>("expected");   // "-e", "-d", "-r", "-g" values

    // The four expected values follow type, region, crash log and orientation. Region 国内 gives
    // "-d" 0, 其他地区 gives 1 and 台湾地区 gives 2.
    QTest::newRow("as added") << "" << -1 << "国内" << "是" << 0 << QStringList {"1", "0", "1", "0"};
    QTest::newRow("大包 chosen") << "大包" << 3 << "国内" << "是" << 0 << QStringList {"0", "0", "1", "0"};
    QTest::newRow("second UE4虚幻") << "UE4虚幻" << 4 << "大陆以外-台湾地区" << "否" << 1
                                    << QStringList {"0", "2", "0", "1"};
    // An empty crash log setting is passed as 1, the same as 是; only 否 gives 0.
    QTest::newRow("first UE4虚幻") << "UE4虚幻" << 2 << "大陆以外-其他地区" << "" << 1 << QStringList {"1", "1", "1", "1"};
}

void tst_packwin::mergeGetsTheRowsOptions()
{
    QFETCH(QString, type);
    QFETCH(int, typeEntry);
    QFETCH(QString, region);
    QFETCH(QString, crashLog);
    QFETCH(int, orientation);
    QFETCH(QStringList, expected);

    PackWin page;
    page.init(80001, 3);
    page.setTimerIntervals(kTickMs, 1000000);
    QCOMPARE(addRows(page, {makeApk("games/a.apk")}), 1);
    configureRow(page, 0, "store_a");
    PackModel* model = page.model();
    if (typeEntry >= 0) {
        // Chosen in the 类型 column, as the user does.
        PackPatternDelegate delegate(3);
        // Owns the editor made below. Being declared after the delegate, it is destroyed first and
        // takes the editor along while the delegate still exists.
        QWidget parent;
        const QModelIndex cell = model->index(0, PackColumn::Type);
        auto* combo = qobject_cast<QComboBox*>(delegate.createEditor(&parent, QStyleOptionViewItem(), cell));
        QVERIFY(combo);
        combo->setCurrentIndex(typeEntry);
        // Ties the index to its caption, so a reordered list of types fails here and not later at
        // a puzzling "-e" value.
        QCOMPARE(combo->currentText(), type);
        delegate.setModelData(combo, model, cell);
    }
    QVERIFY(model->setData(model->index(0, PackColumn::Region), region));
    QVERIFY(model->setData(model->index(0, PackColumn::CrashLog), crashLog));
    QVERIFY(model->setData(model->index(0, PackColumn::Orientation), orientation));
    QVERIFY(model->setData(model->index(0, PackColumn::State), PackState::Waiting));
    writeIniValues(MergeSettings::path(), {{"color_bar", "#aebdff"}, {"color_bar_bgd", "#99ff99"}});
    page.startTimers();
    QTRY_COMPARE_WITH_TIMEOUT(int(model->rows().at(0).state), int(PackState::Merged), 20000);

    // value(0) gives an empty list when the tool was not run, so the size check below fails
    // cleanly instead of asserting on an index. A new option on the command line changes the count
    // of 41.
    const QStringList arguments = mergerRuns().value(0);
    QCOMPARE(arguments.size(), 41);
    // Returns the argument after the first match of the flag. For an absent flag indexOf gives -1,
    // so the result is argument 0 and not an empty string.
    const auto option = [&arguments](const QString& flag) { return arguments.value(arguments.indexOf(flag) + 1); };
    QCOMPARE(option("-e"), expected.at(0));
    QCOMPARE(option("-d"), expected.at(1));
    QCOMPARE(option("-r"), expected.at(2));
    QCOMPARE(option("-g"), expected.at(3));
    QCOMPARE(option("-z"), QStringLiteral("store_a"));
    QCOMPARE(option("-n"), QStringLiteral("sec-80001"));
    // Gradient colours the file does not hold reach the tool empty.
    QCOMPARE(option("-pcgs"), QString());
    QCOMPARE(option("-k"), QStringLiteral("#aebdff"));
}

// The delay of a minute keeps the tool running far beyond the test. The inner block destroys the
// page while its row is still in Merging, and only then is the process list searched.
void tst_packwin::closingThePageEndsTheMerge()
{
    m_env->set("MOVANE_MERGER_SLEEP_MS", "60000");
    {
        PackWin page;
        page.init(80001, 3);
        page.setTimerIntervals(kTickMs, 1000000);
        QCOMPARE(addRows(page, {makeApk("games/a.apk")}), 1);
        configureRow(page, 0, "store_a");
        QVERIFY(page.model()->setData(page.model()->index(0, PackColumn::State), PackState::Waiting));
        writeIniValues(MergeSettings::path(), {{"color_bar", "#aebdff"}, {"color_bar_bgd", "#99ff99"}});
        page.startTimers();
        QTRY_COMPARE_WITH_TIMEOUT(int(page.model()->rows().at(0).state), int(PackState::Merging), 20000);
    }
    // The tool the page started is gone with it.
    QProcess pgrep;
    // With -f the whole command line is matched. The pattern holds the path inside the test's work
    // folder, which keeps Merger processes started from other folders out of the result. No output
    // means no match.
    pgrep.start("pgrep", {"-f", m_work->filePath("data/apkmerger/Merger")});
    pgrep.waitForFinished();
    QCOMPARE(pgrep.readAllStandardOutput().trimmed(), QByteArray());
}

// Gives the three rows different states, names and orientations so that the grabbed picture shows
// them side by side, then checks the column set-up that a picture alone would not pin down.
void tst_packwin::looks()
{
    PackWin page;
    page.init(80001, 3);
    QCOMPARE(addRows(page, {makeApk("games/plain.apk"), makeApk("games/中文包.apk", true), makeApk("games/c.apk")}), 3);
    PackModel* model = page.model();
    QVERIFY(model->setData(model->index(0, PackColumn::ClientChid), "store_a"));
    QVERIFY(model->setData(model->index(1, PackColumn::State), PackState::Merging));
    QVERIFY(model->setData(model->index(2, PackColumn::State), PackState::Signed));
    QVERIFY(model->setData(model->index(2, PackColumn::Orientation), 1));
    page.resize(1600, 700);
    QVERIFY(!grabs::grabToPng(&page, "packwin").isEmpty());
    auto* table = page.findChild<QTableView*>("tableView");
    QVERIFY(table->isColumnHidden(PackColumn::Chid));
    QVERIFY(table->isColumnHidden(PackColumn::ShowMode));
    QVERIFY(!table->isColumnHidden(PackColumn::Version));
    QCOMPARE(table->columnWidth(PackColumn::FileName), 350);
}

void tst_packwin::onlyTheOptionEditorsOpen_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("state");
    // The typed "0" is a valid value for several columns. In the State cell of a failed merge it
    // would turn 4 into 0 if the table accepted it.
    QTest::addColumn<bool>("doubleClick");   // else "0" typed into the cell
    QTest::addColumn<bool>("editor");

    QTest::newRow("状态 of a failed merge, typed") << PackColumn::State << 4 << false << false;
    QTest::newRow("状态 of a failed merge, double click") << PackColumn::State << 4 << true << false;
    QTest::newRow("状态 of a row being signed, typed") << PackColumn::State << 5 << false << false;
    QTest::newRow("version, typed") << PackColumn::Version << 0 << false << false;
    QTest::newRow("Chinese names flag, double click") << PackColumn::HasChinese << 6 << true << false;
    QTest::newRow("详情, typed") << PackColumn::Detail << 6 << false << false;
    QTest::newRow("ClientChID has its editor") << PackColumn::ClientChid << 0 << false << true;
}

// Tries to edit a cell by typing or by double click. openEditor tells whether an editor came up,
// and the model is then read again to show that nothing got through.
void tst_packwin::onlyTheOptionEditorsOpen()
{
    QFETCH(int, column);
    QFETCH(int, state);
    QFETCH(bool, doubleClick);
    QFETCH(bool, editor);

    PackWin page;
    page.init(80001, 3);
    QCOMPARE(addRows(page, {makeApk("games/a.apk")}), 1);
    PackModel* model = page.model();
    QVERIFY(model->setData(model->index(0, PackColumn::ClientChid), "store_a"));
    QVERIFY(model->setData(model->index(0, PackColumn::State), state));
    auto* table = page.findChild<QTableView*>("tableView");
    page.resize(1600, 400);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    const QModelIndex cell = model->index(0, column);
    // Typed keys go to the table's current cell, so it has to be set before keyClicks.
    table->setCurrentIndex(cell);
    if (doubleClick)
        mouse::doubleClick(table->viewport(), table->visualRect(cell).center());
    else
        QTest::keyClicks(table, "0");
    QVERIFY(!grabs::grabToPng(&page, QStringLiteral("packwin_edit_column_%1").arg(column)).isEmpty());
    QCOMPARE(openEditor(*table), editor);
    if (editor)
        return;
    // Return would commit an editor that had opened unnoticed, and the changed value would then
    // show in the row checks below.
    QTest::keyClick(table, Qt::Key_Return);
    const PackRow& row = model->rows().at(0);
    QCOMPARE(int(row.state), state);
    QCOMPARE(row.version, QString());
    QCOMPARE(row.clientChid, QStringLiteral("store_a"));
}

void tst_packwin::boxesShowTheirMarkupFormatted_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("shown");   // part of the box's text

    QTest::newRow("no keystore") << "packfilebtn" << "未检测到签名文件";
    QTest::newRow("开始集成 of a row without an overlay") << "allmerger" << "当前你的背景图资源还未配置";
}

// Looks at the label that carries the expected text while its box is open and notes its text
// format. The list must hold exactly one RichText entry, so a missing label, a second match or
// another format all fail.
void tst_packwin::boxesShowTheirMarkupFormatted()
{
    QFETCH(QString, button);
    QFETCH(QString, shown);

    PackWin page;
    page.init(80001, 3);
    QCOMPARE(addRows(page, {makeApk("games/a.apk")}), 1);
    QVERIFY(page.model()->setData(page.model()->index(0, PackColumn::ClientChid), "store_a"));
    // Comes after addRows, which would have met the notice itself. The start button's case is not
    // held up by the missing keystore.
    QVERIFY(QFile::remove("data/signcfg/80001/default.keystore"));

    QList<Qt::TextFormat> formats;
    const auto inspect = [&](QWidget* dialog) {
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            if (label->text().contains(shown)) {
                formats << label->textFormat();
                QVERIFY(!grabs::grabToPng(dialog, "packwin_box_" + button).isEmpty());
            }
        }
    };
    ModalAnswerer answer;
    // The start button brings two notices and then the overlay dialog. Only the second notice is
    // inspected, and the dialog is closed so that the click can return.
    if (button == "allmerger")
        answer.press(QMessageBox::Ok).press(QMessageBox::Ok, inspect).close();
    else
        answer.press(QMessageBox::Ok, inspect);
    pageButton(page, qPrintable(button))->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(formats, QList<Qt::TextFormat> {Qt::RichText});
}

// Both rows share package and ClientChID, so they compete for one output file. The test holds the
// first row in Signing, watches the second stay put, and then calls handleSignResults itself in
// place of the worker. That call goes by name, so renaming the slot or changing its parameters
// fails only at run time.
void tst_packwin::sameApkAndChannelWaitForEachOther()
{
    // Two rows of the same package and channel make the same file: the
    // second is not merged while the first one's package is signed.
    PackWin page;
    page.init(80001, 3);
    // Differs from the merge interval so that the loop below can recognise the merge timer by its
    // interval; with equal values it could pick the sign timer.
    const int signTickMs = kTickMs + 7;
    page.setTimerIntervals(kTickMs, signTickMs);
    QTimer* mergeTimer = nullptr;
    for (QTimer* timer : page.findChildren<QTimer*>())
        if (timer->interval() == kTickMs)
            mergeTimer = timer;
    QVERIFY(mergeTimer);
    const QString apk = makeApk("games/a.apk");
    QCOMPARE(addRows(page, {apk, apk}), 2);
    configureRow(page, 0, "store_a");
    configureRow(page, 1, "store_a");
    writeIniValues(MergeSettings::path(), {{"color_bar", "#aebdff"}, {"color_bar_bgd", "#99ff99"}});
    // The re-sign worker does not answer: the first row stays in 签名中.
    disconnect(&page, &PackWin::sign, nullptr, nullptr);
    // Has to be made after the disconnect, which drops every receiver of sign and would cut off
    // this spy as well.
    QSignalSpy signJobs(&page, &PackWin::sign);
    QSignalSpy merges(&page, &PackWin::operate);
    PackModel* model = page.model();
    for (int row : {0, 1})
        QVERIFY(model->setData(model->index(row, PackColumn::State), PackState::Waiting));
    page.startTimers();
    QTRY_COMPARE_WITH_TIMEOUT(signJobs.count(), 1, 20000);
    QCOMPARE(int(model->rows().at(0).state), int(PackState::Signing));

    // Counts from the moment the first row is being signed. After three more merge ticks the
    // second row has had its chances to start, so a single merge means that it was really held
    // back.
    QSignalSpy ticks(mergeTimer, &QTimer::timeout);
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 3, 20000);
    QCOMPARE(merges.count(), 1);
    QCOMPARE(int(model->rows().at(1).state), int(PackState::Waiting));

    // Once the first row is signed, the second is merged and signed in turn.
    QVERIFY(QMetaObject::invokeMethod(&page, "handleSignResults", Q_ARG(int, 0), Q_ARG(int, 1)));
    QTRY_COMPARE_WITH_TIMEOUT(signJobs.count(), 2, 20000);
    // The third argument of the second job is 1, matching the second row; the first row was not
    // sent for signing again.
    QCOMPARE(signJobs.at(1).at(2).toInt(), 1);
    QCOMPARE(merges.count(), 2);
}

// Supplies main with an application object for the widgets. The moc file is included because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_packwin)
#include "tst_packwin.moc"
