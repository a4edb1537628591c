// The auto-integration page on the way out: the sign timer and what it
// hands the re-sign worker, the worker's reports as row states, real
// packages merged and signed through the Merger and Sign stand-ins (also one
// package for two channels), and the 详情 of signed and failed rows.

#include "PackWinFixture.h"

#include "foundation/check/ZipArchive.h"
#include "foundation/widgets/LocalFiles.h"
#include "support/ConsoleEnd.h"
#include "support/HeldRequest.h"
#include "support/ModalAnswerer.h"

#include <QComboBox>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QTableView>

using namespace packwin;

// Drives a PackWin page as a user would, through rows, buttons, boxes and table clicks, and
// compares the row states and file paths that come out. Two tests are table driven and put states
// or worker reports straight into the page. One cuts the sign signal off from its receivers to
// look at what is sent, and two let the timers carry packages from waiting to signed. The working
// directory and the service come from the fixture, and a process-wide hook on opening local files
// records what would be shown. Each test sets its rows up before it starts the timers.
class tst_packwin_results : public QObject, protected PackWinFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpService(); }
    // Qt Test calls init and cleanup around each data row as well as each plain test, so every row
    // of the tables below starts from a new setup.
    void init() { setUpCase(); }
    void cleanup() { tearDownCase(); }
    void cleanupTestCase() { tearDownService(); }

    void failedRowsLogOpensOnlyOnOk_data();
    void failedRowsLogOpensOnlyOnOk();
    void signResultsMapToRowStates_data();
    void signResultsMapToRowStates();
    void signTimerNamesTheFiles();
    void mergedAndSigned();
    void oneApkForTwoChannels();
};

void tst_packwin_results::failedRowsLogOpensOnlyOnOk_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("ending");   // how the box ends: 确定, ×, Esc or the console's end
    QTest::addColumn<QString>("question"); // part of the box's text
    QTest::addColumn<QString>("revealed"); // below the working directory; none when empty

    const QString merge = QStringLiteral("您当前集成失败");
    const QString sign = QStringLiteral("您当前签名失败");
    const QString mergeLog = QStringLiteral("SystemLog/merger_log/2024_01_05_merger.log");
    const QString signLog = QStringLiteral("SystemLog/Sign_log/2024_02_01_sign.log");
    // Qt Test turns the plain string literals into QString values, which is why the columns must
    // be declared as QString.
    QTest::newRow("集成失败, 确定") << int(PackState::MergeFailed) << "确定" << merge << mergeLog;
    QTest::newRow("集成失败, ×") << int(PackState::MergeFailed) << "×" << merge << "";
    QTest::newRow("集成失败, Esc") << int(PackState::MergeFailed) << "Esc" << merge << "";
    QTest::newRow("集成失败, the console's end") << int(PackState::MergeFailed) << "end" << merge << "";
    QTest::newRow("签名失败, 确定") << int(PackState::SignFailed) << "确定" << sign << signLog;
    QTest::newRow("签名失败, ×") << int(PackState::SignFailed) << "×" << sign << "";
    QTest::newRow("签名失败, Esc") << int(PackState::SignFailed) << "Esc" << sign << "";
    QTest::newRow("签名失败, the console's end") << int(PackState::SignFailed) << "end" << sign << "";
}

// A failed row's 详情 asks for its log with 确定, as its box says: a box
// closed otherwise, or ended by the console's end, opens nothing.
void tst_packwin_results::failedRowsLogOpensOnlyOnOk()
{
    QFETCH(int, state);
    QFETCH(QString, ending);
    QFETCH(QString, question);
    QFETCH(QString, revealed);
    // Both logs exist in every case, so opening the wrong one for a state shows up as a wrong path
    // and not as a missing file.
    for (const char* log : {"SystemLog/merger_log/2024_01_05_merger.log", "SystemLog/Sign_log/2024_02_01_sign.log"})
        QVERIFY(m_work->writeFile(log, "log"));
    PackWin page;
    page.init(80001, 3);
    QCOMPARE(addRows(page, {makeApk("games/a.apk")}), 1);
    PackModel* model = page.model();
    QVERIFY(model->setData(model->index(0, PackColumn::ClientChid), "store_a"));
    // The failure is written into the model directly. No timers are started here, so nothing else
    // moves the row on.
    QVERIFY(model->setData(model->index(0, PackColumn::State), state));
    page.resize(1600, 500);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QStringList opened;
    setLocalFilesHookForTesting([&opened](const QString& what, const QString& path) {
        opened << what + ":" + path;
        return true;
    });
    // A shared_ptr runs its deleter even for a null pointer, so the hook is removed on every way
    // out, including the early return of a failed QVERIFY. Being declared after the list, it goes
    // first, and the hook never outlives the list it refers to.
    const std::shared_ptr<void> hook(nullptr, [](void*) { setLocalFilesHookForTesting({}); });
    auto* table = page.findChild<QTableView*>("tableView");
    // visualRect() gives viewport coordinates, so the click has to go to the viewport and not to
    // the table itself. It also needs the page laid out, which is why the page is shown first.
    const auto clickDetail = [table, model] {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                          table->visualRect(model->index(0, PackColumn::Detail)).center());
    };

    QString shown;
    if (ending == "end") {
        QVERIFY(endConsoleAtFirstBox(clickDetail, &shown));
    } else {
        // The answer is prepared before the click, because a modal box keeps clickDetail() from
        // returning until something closes it.
        ModalAnswerer answer;
        const auto read = [&shown](QWidget* box) { shown = boxText(box); };
        if (ending == "确定")
            answer.press(QMessageBox::Ok, read);
        else if (ending == "×")
            answer.close(read);
        else
            answer.leave([read](QWidget* box) {
                // The text is read before Escape is sent, while the box is certainly still there.
                read(box);
                QTest::keyClick(box, Qt::Key_Escape);
            });
        clickDetail();
        QVERIFY2(answer.done(), qPrintable(answer.error()));
        QVERIFY(!answer.lastDialog() || !answer.lastDialog()->isVisible());
    }
    QVERIFY2(shown.contains(question), qPrintable(shown));
    // The whole list is compared, so a second opening fails the test just as a missing one does.
    QCOMPARE(opened, revealed.isEmpty() ? QStringList() : QStringList {"reveal:" + m_work->filePath(revealed)});
    QCOMPARE(int(model->rows().at(0).state), state);
}

void tst_packwin_results::signResultsMapToRowStates_data()
{
    QTest::addColumn<QList<int>>("reports");
    QTest::addColumn<int>("state");
    QTest::newRow("started") << QList<int> {0} << 5;
    // Reports arrive in order and the last one decides: 0, 0, 1 passes through 5 twice and ends at
    // 6.
    QTest::newRow("signed") << QList<int> {0, 0, 1} << 6;
    QTest::newRow("failed") << QList<int> {0, 2} << 7;
    // A failure is not final: the 2 would leave the row at 7, but the 1 after it brings it to 6.
    QTest::newRow("error output, then signed") << QList<int> {0, 0, 2, 1} << 6;
    QTest::newRow("signed already") << QList<int> {1} << 6;
}

void tst_packwin_results::signResultsMapToRowStates()
{
    QFETCH(QList<int>, reports);
    QFETCH(int, state);
    PackWin page;
    page.init(80001, 3);
    QCOMPARE(addRows(page, {makeApk("games/a.apk")}), 1);
    for (int report : reports)
        QVERIFY(QMetaObject::invokeMethod(&page, "handleSignResults", Q_ARG(int, 0), Q_ARG(int, report)));
    // The page lives in the test's own thread, so invokeMethod() calls the slot directly and the
    // state is settled here without waiting.
    QCOMPARE(int(page.model()->rows().at(0).state), state);
}

void tst_packwin_results::signTimerNamesTheFiles()
{
    PackWin page;
    page.init(80001, 3);
    // The first interval is far longer than the test, so only the sign timer ticks.
    page.setTimerIntervals(1000000, kTickMs);
    QCOMPARE(addRows(page, {makeApk("my games/a.apk")}), 1);
    // The worker does not answer (as while it waits for the service): the
    // row must still go out only once.
    disconnect(&page, &PackWin::sign, nullptr, nullptr);
    // The spy comes after the disconnect, which drops every receiver of the signal and would take
    // the spy with it.
    QSignalSpy signJobs(&page, &PackWin::sign);
    QVERIFY(page.model()->setData(page.model()->index(0, PackColumn::ClientChid), "store_a"));
    QVERIFY(page.model()->setData(page.model()->index(0, PackColumn::State), PackState::Merged));
    page.startTimers();
    // One tick sends the row; the further ticks give the page a chance to send it again by
    // mistake.
    QTRY_VERIFY(page.signTicks() >= 3);
    QCOMPARE(signJobs.count(), 1);
    const QList<QVariant> job = signJobs.first();
    const QString folder = m_work->filePath("my games");
    // The name is built from the account, the client channel and the source file: a.apk with 80001
    // and store_a gives 80001_store_a_packed_a.apk. The output adds signed_ in front and stays in
    // the same folder, whose name has a space.
    QCOMPARE(job.at(0).toString(), folder + "/80001_store_a_packed_a.apk");
    QCOMPARE(job.at(1).toString(), folder + "/signed_80001_store_a_packed_a.apk");
    QCOMPARE(job.at(2).toInt(), 0);
    QCOMPARE(job.at(3).toInt(), 80001);
    // No report came back, so the page itself set this state when it sent the job.
    QCOMPARE(int(page.model()->rows().at(0).state), int(PackState::Signing));
}

void tst_packwin_results::mergedAndSigned()
{
    // A real package through the whole page: 其他配置, 配置确认, the Merger
    // and Sign stand-ins with the demo account's keystore from the service.
    const QString apk = gameToMergeAndSign();
    QVERIFY(!apk.isEmpty());
    QList<QString> revealed;
    setLocalFilesHookForTesting([&revealed](const QString& what, const QString& path) {
        revealed << what + ":" + path;
        return true;
    });

    PackWin page;
    page.init(80001, 3);
    page.setTimerIntervals(kTickMs, kTickMs);
    QSignalSpy signJobs(&page, &PackWin::sign);
    QCOMPARE(addRows(page, {apk}), 1);
    {
        ModalAnswerer other;
        // The fields are filled in before the button is pressed. Both values come back at the end
        // of the test, in the options the merge received: store_01 as -z and index 1 as -g.
        other.pressText("确认", [](QWidget* dialog) {
            QTest::keyClicks(dialog->findChild<QLineEdit*>("lineEdit_chid"), "store_01");
            dialog->findChild<QComboBox*>("comboBox_direction")->setCurrentIndex(1);
        });
        pageButton(page, "other")->click();
        QVERIFY2(other.done(), qPrintable(other.error()));
    }
    {
        ModalAnswerer confirm(QMessageBox::Ok);
        pageButton(page, "allconfirm")->click();
        QVERIFY2(confirm.done(), qPrintable(confirm.error()));
    }
    QCOMPARE(int(page.model()->rows().at(0).state), int(PackState::Waiting));
    // The service holds the credentials for a few ticks of the sign timer:
    // the row still goes to the re-sign worker once.
    HeldRequest credentials(*m_service, "mvtool.php", "getSign");
    QVERIFY(credentials.isSet());
    page.startTimers();
    QTRY_VERIFY_WITH_TIMEOUT(credentials.arrived() > 0, 60000);
    // Counting starts once the request is held: if it arrives at tick 7, the test waits for tick
    // 10, so all three ticks fall within the wait.
    const int ticks = page.signTicks();
    QTRY_VERIFY(page.signTicks() >= ticks + 3);
    credentials.release();
    QTRY_COMPARE_WITH_TIMEOUT(int(page.model()->rows().at(0).state), int(PackState::Signed), 90000);
    QCOMPARE(signJobs.count(), 1);

    // Signing leaves one more prefix than the job names: signed_80001_store_01_packed_game.apk
    // ends up as align_signed_80001_store_01_packed_game.apk.
    const QString signedApk = m_work->filePath("my games/align_signed_80001_store_01_packed_game.apk");
    QVERIFY(QFileInfo(signedApk).isFile());
    QProcess verify;
    // Error output is merged in, so the failure messages below show what apksigner complained
    // about.
    verify.setProcessChannelMode(QProcess::MergedChannels);
    verify.start("apksigner", {"verify", "--print-certs", signedApk});
    QVERIFY(verify.waitForFinished(120000));
    const QByteArray verdict = verify.readAll();
    QVERIFY2(verify.exitCode() == 0, verdict.constData());
    // The exit code only says that the signature is valid; the certificate's name shows that the
    // demo account's key made it.
    QVERIFY2(verdict.contains("CN=Movane Demo"), verdict.constData());
    // The merge put the overlay in and was told the row's options.
    QByteArray options;
    QVERIFY(ZipArchive::readEntry(signedApk, "assets/movane/merge_options.json", &options));
    // Unreadable JSON gives an empty object here, so the comparisons below fail on empty strings.
    const QJsonObject received = QJsonDocument::fromJson(options).object().value("options").toObject();
    QCOMPARE(received.value("-z").toString(), QStringLiteral("store_01"));
    QCOMPARE(received.value("-g").toString(), QStringLiteral("1"));
    QVERIFY(ZipArchive::entryNames(signedApk).contains("res/drawable-nodpi/movane_main_background_normal.jpg"));

    // 详情 shows the signed package.
    auto* table = page.findChild<QTableView*>("tableView");
    page.resize(1600, 500);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualRect(page.model()->index(0, PackColumn::Detail)).center());
    QCOMPARE(revealed, QList<QString> {"reveal:" + signedApk});
    setLocalFilesHookForTesting({});
}

void tst_packwin_results::oneApkForTwoChannels()
{
    // The same package added twice, for two channels: each row's merge and
    // signing leave files of their own, and 详情 shows each row its own.
    const QString apk = gameToMergeAndSign();
    QVERIFY(!apk.isEmpty());
    QStringList revealed;
    setLocalFilesHookForTesting([&revealed](const QString&, const QString& path) {
        revealed << path;
        return true;
    });
    // Taken out also when the test fails half-way: it refers to `revealed`.
    const std::shared_ptr<void> hook(nullptr, [](void*) { setLocalFilesHookForTesting({}); });

    PackWin page;
    page.init(80001, 3);
    page.setTimerIntervals(kTickMs, kTickMs);
    // The same path is given twice and must stay two rows.
    QCOMPARE(addRows(page, {apk, apk}), 2);
    configureRow(page, 0, "store_01");
    configureRow(page, 1, "store_02");
    PackModel* model = page.model();
    // The rows are set to waiting directly, in place of the confirm button used in the test above.
    for (int row : {0, 1})
        QVERIFY(model->setData(model->index(row, PackColumn::State), PackState::Waiting));
    page.startTimers();
    // Waiting for at least Signed also ends the wait when signing fails, since that state is 7
    // against 6. The exact comparisons after it then report the failure at once instead of after
    // 90 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(model->rows().at(0).state >= PackState::Signed
                                 && model->rows().at(1).state >= PackState::Signed,
                             90000);
    QCOMPARE(int(model->rows().at(0).state), int(PackState::Signed));
    QCOMPARE(int(model->rows().at(1).state), int(PackState::Signed));

    auto* table = page.findChild<QTableView*>("tableView");
    page.resize(1600, 500);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    for (int row : {0, 1}) {
        const QString client = model->rows().at(row).clientChid;
        // Only the channel tells the two outputs apart: row 1 gives
        // align_signed_80001_store_02_packed_game.apk.
        const QString signedApk = m_work->filePath("my games/align_signed_80001_" + client + "_packed_game.apk");
        QByteArray options;
        QVERIFY2(ZipArchive::readEntry(signedApk, "assets/movane/merge_options.json", &options), qPrintable(signedApk));
        const QJsonObject received = QJsonDocument::fromJson(options).object().value("options").toObject();
        // If the rows shared a merged file, one of the two packages would carry the other's
        // channel here.
        QCOMPARE(received.value("-z").toString(), client);
        // Emptied for each row, so the comparison sees this row's click alone.
        revealed.clear();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                          table->visualRect(model->index(row, PackColumn::Detail)).center());
        QCOMPARE(revealed, QStringList {signedApk});
    }
}

// QTEST_MAIN creates the application object the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_packwin_results)
#include "tst_packwin_results.moc"
