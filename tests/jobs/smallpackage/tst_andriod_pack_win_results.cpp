// The small-package page on the way back, offscreen against the stand-in: the
// 查看 button of each state and a viewed download that fails, rows that end
// without their result are told (each of them when they end together) and can
// be tried again, and closing the page while its poller works frees nothing in
// use. Where the Unity and Cocos compression pages share the page's upload
// queue, they are tried alike.

#include "PackPageFixture.h"

#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "foundation/WorkingPaths.h"
#include "foundation/net/NetworkSettings.h"
#include "foundation/widgets/JobState.h"
#include "jobs/get_state.h"
#include "support/ConsoleEnd.h"
#include "support/HeldRequest.h"
#include "support/Patience.h"
#include "support/Rescue.h"
#include "support/RetryPauseWatch.h"
#include "support/RunnerFileChange.h"
#include "support/UploadPageStub.h"
#include "support/UploadedFiles.h"
#include "support/WidgetGrab.h"
#include "support/WorkerEnd.h"

#include <QJsonArray>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTableView>
#include <QTimer>

using namespace packpage;

class tst_andriod_pack_win_results : public QObject, protected PackPageFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpService(); }
    void init() { setUpCase(); }
    void cleanup() { tearDownCase(); }
    void cleanupTestCase() { tearDownService(); }

    void viewerFollowsTheState_data();
    void viewerFollowsTheState();
    void viewedDownloadFailureSaysWhatHappened();
    void viewedFailureEndedByTheConsolesEndOpensNothing_data();
    void viewedFailureEndedByTheConsolesEndOpensNothing();
    void aRowEndedWithoutItsResultIsToldAndCanBeTriedAgain_data();
    void aRowEndedWithoutItsResultIsToldAndCanBeTriedAgain();
    void rowsEndedTogetherAreEachTold_data();
    void rowsEndedTogetherAreEachTold();
    void closingThePageWhileItsPollerWorksFreesNothingInUse_data();
    void closingThePageWhileItsPollerWorksFreesNothingInUse();
};

void tst_andriod_pack_win_results::viewerFollowsTheState_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("resultThere");
    QTest::addColumn<bool>("desktopOpens");
    QTest::addColumn<QStringList>("texts"); // a text of each box shown, in order
    QTest::addColumn<QString>("shown");
    QTest::newRow("making") << int(jobstate::Making) << true << true << QStringList {"请耐心等待"} << "";
    QTest::newRow("made") << int(jobstate::Made) << true << true << QStringList {"当前小包制作完成"} << "";
    QTest::newRow("downloading") << int(jobstate::Downloading) << true << true << QStringList {"当前小包制作完成"} << "";
    QTest::newRow("upload failed") << int(jobstate::UploadFailed) << true << true << QStringList {"您当前上传失败"} << "open log";
    QTest::newRow("making failed") << int(jobstate::MakingFailed) << true << true << QStringList {"您当前制作失败"} << "open log";
    QTest::newRow("download failed") << int(jobstate::DownloadFailed) << true << true << QStringList {"您当前下载失败"}
                                     << "open log";
    QTest::newRow("downloaded") << int(jobstate::Downloaded) << true << true << QStringList() << "reveal result";
    // The result is there: the desktop's failure is told, with the path.
    QTest::newRow("downloaded, no file manager")
        << int(jobstate::Downloaded) << true << false
        << QStringList {QStringLiteral("无法在文件管理器中显示文件，请复制下面的路径后手动打开：")} << "reveal result";
    QTest::newRow("download failed, no file manager")
        << int(jobstate::DownloadFailed) << true << false
        << QStringList {"您当前下载失败", QStringLiteral("无法打开文件夹，请复制下面的路径后手动打开：")} << "open log";
    QTest::newRow("downloaded, result gone") << int(jobstate::Downloaded) << false << true << QStringList {"找不到下载的小包"} << "";
}

void tst_andriod_pack_win_results::viewerFollowsTheState()
{
    QFETCH(int, state);
    QFETCH(bool, resultThere);
    QFETCH(bool, desktopOpens);
    QFETCH(QStringList, texts);
    QFETCH(QString, shown);
    my_model model;
    auto page = makePage(model);
    page->uploadTimer()->stop();
    page->pollTimer()->stop();
    item_data row;
    row.filePath = package("viewed.apk");
    row.md5 = QString(32, 'b');
    row.state = state;
    model.appendRecord(row);
    QFile::remove(get_state::resultPath(row.filePath));
    if (resultThere)
        QVERIFY(ZipFixtures::writeZip(get_state::resultPath(row.filePath), {{"a.txt", "a"}}));
    m_desktopOpens = desktopOpens;

    // A click beside the button does nothing (a box would come before the click returns).
    {
        ModalAnswerer none;
        none.close();
        page->slot_click_view(model.index(0, 4));
        QCOMPARE(none.toldCount(), 0);
    }

    ModalAnswerer box;
    QStringList seen;
    for (int i = 0; i < texts.size(); ++i)
        box.press(QMessageBox::Ok, [&seen, &box](QWidget*) { seen << box.text(); });
    page->slot_click_view(model.index(0, andriod_pack_win::kViewColumn));
    QVERIFY2(box.done(), qPrintable(box.error()));
    QCOMPARE(seen.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i)
        QVERIFY2(seen.at(i).contains(texts.at(i)), qPrintable(seen.at(i)));
    if (shown == "open log") {
        QCOMPARE(m_revealed, QStringList {"open " + QFileInfo(andriod_pack_win::logFolder()).absoluteFilePath()});
    } else if (shown == "reveal result") {
        QCOMPARE(m_revealed, QStringList {"reveal " + get_state::resultPath(row.filePath)});
    } else {
        QVERIFY(m_revealed.isEmpty());
    }
}

// A failed download's row shows what the download's end said (here: a checked
// result kept under another name) before the advice, and its OK still
// leads to the log.
void tst_andriod_pack_win_results::viewedDownloadFailureSaysWhatHappened()
{
    my_model model;
    auto page = makePage(model);
    page->uploadTimer()->stop();
    page->pollTimer()->stop();
    item_data row;
    row.filePath = package("viewed.apk");
    row.md5 = QString(32, 'd');
    row.state = jobstate::Making;
    model.appendRecord(row);
    const QString said = QStringLiteral("文件 /games/viewed.apk 已下载并通过校验，但无法以此名称保存：Is a directory\n\n"
                                        "已下载的文件保留为 /games/download_viewed.5c0e19a2.apk");
    {
        // The report brings the note in a box of its own.
        ModalAnswerer told(QMessageBox::Ok);
        page->slot_download_finish(0, jobstate::DownloadFailed, said);
        QVERIFY2(told.done(), qPrintable(told.error()));
        QCOMPARE(told.text(), said);
    }
    QCOMPARE(rowsOf(model).at(0).state, int(jobstate::DownloadFailed));

    ModalAnswerer box(QMessageBox::Ok, [](QWidget* shown) { grabs::grabToPng(shown, QStringLiteral("pack-download-failed-view")); });
    page->slot_click_view(model.index(0, andriod_pack_win::kViewColumn));
    QVERIFY2(box.done(), qPrintable(box.error()));
    QVERIFY2(box.text().startsWith(said + QStringLiteral("\n\n")), qPrintable(box.text()));
    QVERIFY2(box.text().contains(QStringLiteral("您当前下载失败")), qPrintable(box.text()));
    QCOMPARE(m_revealed, QStringList {"open " + QFileInfo(andriod_pack_win::logFolder()).absoluteFilePath()});
}

void tst_andriod_pack_win_results::viewedFailureEndedByTheConsolesEndOpensNothing_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    QTest::newRow("upload failed") << int(jobstate::UploadFailed) << "您当前上传失败";
    QTest::newRow("making failed") << int(jobstate::MakingFailed) << "您当前制作失败";
    QTest::newRow("download failed") << int(jobstate::DownloadFailed) << "您当前下载失败";
}

// The failure's box sends the user to the log folder with its OK; Ctrl-C, TERM
// or a closed terminal while it is open must not open a file manager that
// outlives the console.
void tst_andriod_pack_win_results::viewedFailureEndedByTheConsolesEndOpensNothing()
{
    QFETCH(int, state);
    QFETCH(QString, text);
    my_model model;
    auto page = makePage(model);
    page->uploadTimer()->stop();
    page->pollTimer()->stop();
    item_data row;
    row.filePath = package("viewed.apk");
    row.md5 = QString(32, 'c');
    row.state = state;
    model.appendRecord(row);

    QString shown;
    QVERIFY(endConsoleAtFirstBox([&] { page->slot_click_view(model.index(0, andriod_pack_win::kViewColumn)); }, &shown));
    QVERIFY2(shown.contains(text), qPrintable(shown));
    QVERIFY2(m_revealed.isEmpty(), qPrintable(m_revealed.join(';')));
}

void tst_andriod_pack_win_results::aRowEndedWithoutItsResultIsToldAndCanBeTriedAgain_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("end");
    for (const char* kind : {"small package", "Unity", "Cocos"}) {
        // The service is down for eleven state queries, then back.
        QTest::addRow("%s: an outage", kind) << kind << "outage";
        // The result's download fails at every try.
        QTest::addRow("%s: a failed download", kind) << kind << "download";
    }
}

// A row that ends without its result says what happened and where the job
// is found, in its note and in one box; it is never asked about again, and
// its file is free: chosen again once the service is back, it goes up, its
// job is made and its result comes.
void tst_andriod_pack_win_results::aRowEndedWithoutItsResultIsToldAndCanBeTriedAgain()
{
    QFETCH(QString, kind);
    QFETCH(QString, end);
    const bool outage = end == "outage";
    const QString script = queueScript(kind);
    const QString records = kind == "small package" ? QStringLiteral("制作记录") : QStringLiteral("压缩记录");
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).remove(':').replace(' ', '-');
    const QString path = package(tag + ".apk");
    const QString md5 = uploadedfiles::md5Of(path);
    const QString result = get_state::resultPath(path);
    get_state::setDownloadLimitsForTesting(10000, 2, 20);
    const auto restore = qScopeGuard([] { get_state::setDownloadLimitsForTesting(0, -1, -1); });
    if (outage)
        QVERIFY(m_service->setFault(script + ":getState", {{"status", 503}, {"reply", ""}, {"times", 11}}));
    else
        QVERIFY(jobfixtures::plan(*m_service, script, md5, {{"download_failures", -1}}));
    const int ended = outage ? int(jobstate::QueryTimedOut) : int(jobstate::DownloadFailed);
    const QString note =
        outage ? QStringLiteral("文件 %1 的任务状态连续 11 次查询失败，已不再查询。\n\n"
                                "任务仍在服务端，可到%2查看并下载结果；重新选择该文件即可重新提交。\n\n"
                                "最后一次查询失败：\n"
                                "请求功能:\tGetState\n\n错误信息:\t服务器暂时不可用，请稍后再试（HTTP 503 Service Unavailable）。"
                                "\n\n错误代码:\t403（服务器返回 HTTP 503）")
                     .arg(path, records)
               : QStringLiteral("文件 %1 下载失败（已重试 2 次）：服务器暂时不可用，请稍后再试（HTTP 503 Service Unavailable）。"
                                "\n\n请到%2进行下载")
                     .arg(result, records);

    my_model model;
    StateTrail trail(&model);
    auto page = makeQueuePage(kind, model);
    // One box, which nobody needs to answer for the page to go on: a box
    // that held the page until answered is closed by the rescue, which fails
    // the test.
    ModalAnswerer box;
    box.leave([tag](QWidget* shown) { grabs::grabToPng(shown, "ended_row_box_" + tag); });
    const Rescue rescue(kPatienceMs, closeOpenModalBox);
    pick(*page, {path});
    QTRY_VERIFY_WITH_TIMEOUT(rowsOf(model).at(0).state == ended, kPatienceMs);
    QVERIFY2(box.waitDone(kPatienceMs), qPrintable(box.error()));
    QCOMPARE(box.title(), outage ? QStringLiteral("警告") : QStringLiteral("提示"));
    QCOMPARE(box.text(), note);
    QCOMPARE(page->rowMessage(0), note);
    // 21 has no text: the state cell stays empty.
    QCOMPARE(jobstate::text(rowsOf(model).at(0).state), outage ? QString() : QStringLiteral("下载失败"));
    page->resize(1450, 300);
    grabs::grabToPng(page.get(), "ended_row_page_" + tag);
    // One failure, one box: nothing else was handed over to say it again
    // (it would be counted on the open box).
    showHandedOverBoxes();
    QVERIFY(box.lastDialog() && box.lastDialog()->isVisible());
    QCOMPARE(boxText(box.lastDialog()), box.text());
    box.lastDialog()->close();

    // Never asked about again, whatever the ticks.
    const int queries = actionsOf(script, "getState");
    QSignalSpy pollTicks(page->pollTimer(), &QTimer::timeout);
    QTRY_VERIFY(pollTicks.count() >= 3);
    QCOMPARE(actionsOf(script, "getState"), queries);
    QCOMPARE(trail.trails.value(0).last(), ended);
    QVERIFY2(!rescue.fired(), "the box held the page until it was closed");

    // 查看 shows the note first.
    {
        ModalAnswerer view(QMessageBox::Ok);
        page->slot_click_view(model.index(0, JobUploadPage::kViewColumn));
        QVERIFY2(view.done(), qPrintable(view.error()));
        QVERIFY2(view.text().startsWith(note), qPrintable(view.text()));
    }

    // The service is back; the same file chosen again is a new try.
    if (!outage)
        QVERIFY(jobfixtures::plan(*m_service, script, md5, {{"download_failures", 0}}));
    {
        ModalAnswerer none;
        pick(*page, {path});
        QCOMPARE(none.toldCount(), 0);
    }
    QCOMPARE(rowsOf(model).size(), 2);
    QCOMPARE(rowsOf(model).at(1).md5, md5);
    QTRY_VERIFY_WITH_TIMEOUT(rowsOf(model).at(1).state == jobstate::Downloaded, kPatienceMs);
    QCOMPARE(uploadedfiles::md5Of(result), jobfixtures::job(*m_service, script, md5).value("result_md5").toString());
    QCOMPARE(rowsOf(model).at(0).state, ended);
}

void tst_andriod_pack_win_results::rowsEndedTogetherAreEachTold_data()
{
    QTest::addColumn<QString>("end");
    // The service is down for eleven state queries of each row.
    QTest::newRow("an outage") << "outage";
    // Every result's download fails.
    QTest::newRow("failed downloads") << "download";
}

// Two rows that end without their result at the same time each get a box,
// the second once the first is answered: a note under 查看 alone, behind an
// empty state cell, would leave the user unaware of that job.
void tst_andriod_pack_win_results::rowsEndedTogetherAreEachTold()
{
    QFETCH(QString, end);
    const bool outage = end == "outage";
    const QString script = queueScript("small package");
    const QStringList paths {package("together-" + end + "-a.apk"), package("together-" + end + "-b.apk")};
    get_state::setDownloadLimitsForTesting(10000, 2, 20);
    const auto restore = qScopeGuard([] { get_state::setDownloadLimitsForTesting(0, -1, -1); });
    if (outage) {
        QVERIFY(m_service->setFault(script + ":getState", {{"status", 503}, {"reply", ""}, {"times", 22}}));
    } else {
        for (const QString& path : paths)
            QVERIFY(jobfixtures::plan(*m_service, script, uploadedfiles::md5Of(path), {{"download_failures", -1}}));
    }
    const int ended = outage ? int(jobstate::QueryTimedOut) : int(jobstate::DownloadFailed);
    my_model model;
    auto page = makeQueuePage("small package", model);
    // Both are left open until both rows ended: the second comes while the
    // first box stands.
    QStringList told;
    const auto note = [&told](QWidget* box) { told << boxText(box); };
    ModalAnswerer boxes;
    boxes.leave(note).leave(note);
    const auto closeBoxes = qScopeGuard([] {
        while (QApplication::activeModalWidget())
            QApplication::activeModalWidget()->close();
    });
    pick(*page, paths);
    QTRY_VERIFY_WITH_TIMEOUT(rowsOf(model).size() == 2 && rowsOf(model).at(0).state == ended
                                 && rowsOf(model).at(1).state == ended,
                             kPatienceMs);
    QTRY_COMPARE(told.size(), 1);
    QVERIFY(boxes.lastDialog());
    QVERIFY(boxes.lastDialog());
    auto* ok = boxes.lastDialog()->findChild<QPushButton*>(QStringLiteral("okButton"));
    QVERIFY(ok);
    ok->click();
    QVERIFY2(boxes.waitDone(kPatienceMs), qPrintable(boxes.error()));
    // Each box names its own file: the second was not counted on the first.
    QCOMPARE(told.size(), 2);
    for (const QString& path : paths) {
        const QString named = outage ? path : get_state::resultPath(path);
        QCOMPARE(told.filter(QStringLiteral("文件 %1 ").arg(named)).size(), 1);
    }
}

void tst_andriod_pack_win_results::closingThePageWhileItsPollerWorksFreesNothingInUse_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("moment");
    for (const char* kind : {"small package", "Unity", "Cocos"}) {
        // The poller's thread waits in the post's own event loop.
        QTest::addRow("%s: state query", kind) << kind << "state query";
        QTest::addRow("%s: pause between download retries", kind) << kind << "pause";
        QTest::addRow("%s: result download", kind) << kind << "download";
    }
}

void tst_andriod_pack_win_results::closingThePageWhileItsPollerWorksFreesNothingInUse()
{
    // Closing the console ends its pages while their pollers work: the poller
    // goes only once its thread's event loops, the post's own included, have
    // all ended, never under a call of its own (the sanitized build sees a
    // use of freed memory otherwise).
    QFETCH(QString, kind);
    QFETCH(QString, moment);
    const QString script = queueScript(kind);
    const QString path = package(QStringLiteral("closing %1 %2.apk").arg(kind, moment).replace(' ', '-'));
    const QString md5 = uploadedfiles::md5Of(path);
    if (moment == "pause")
        QVERIFY(jobfixtures::plan(*m_service, script, md5, {{"download_failures", -1}}));
    // No pause that the test waits out: only the page's end ends it.
    RetryPauseWatch pauses(10 * kPatienceMs);
    std::unique_ptr<HeldRequest> held;
    if (moment == "state query")
        held = std::make_unique<HeldRequest>(*m_service, script, "getState");
    else if (moment == "download")
        held = std::make_unique<HeldRequest>(*m_service, "files", "*");

    my_model model;
    auto page = makeQueuePage(kind, model);
    pick(*page, {path});
    if (held)
        QTRY_VERIFY_WITH_TIMEOUT(held->arrived() >= 1, kPatienceMs);
    else
        QTRY_VERIFY_WITH_TIMEOUT(RetryPause::pendingForTesting() == 1, kPatienceMs);
    QVERIFY(page->poller());

    WorkerEnd end(page->poller());
    page.reset();
    QVERIFY2(end.safe(), qPrintable(end.description()));
    // Nothing of it waits to go on.
    QCOMPARE(RetryPause::pendingForTesting(), 0);
    QVERIFY(!QFileInfo::exists(get_state::resultPath(path)));
}

QTEST_MAIN(tst_andriod_pack_win_results)
#include "tst_andriod_pack_win_results.moc"
