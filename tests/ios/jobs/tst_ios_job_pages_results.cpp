// The iOS subpackaging and compression pages on the way back, against the
// stand-in: what the service answers once the pieces are up (a refused or
// unanswered join or save, a save cut off while its box stays open, the
// row's note and detail, the file chosen again), the job state reports,
// closing the page while its poller waits, pages keeping their own queues,
// and how a page looks.

#include "IosJobPageFixture.h"

#include "foundation/widgets/progressbar.h"
#include "ios/jobs/check_state.h"
#include "support/HeldRequest.h"
#include "support/Rescue.h"
#include "support/UploadedFiles.h"
#include "support/WidgetGrab.h"
#include "support/WorkerEnd.h"

#include <QTableView>

using namespace iosjobpage;

class tst_ios_job_pages_results : public QObject, protected IosJobPageFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpService(); }
    void init() { setUpCase(); }
    void cleanup() { tearDownCase(); }
    void cleanupTestCase() { tearDownService(); }

    void failedUploads_data();
    void failedUploads();
    void saveLostInTransportLeavesItsBoxOpenAndTheQueueGoesOn_data();
    void saveLostInTransportLeavesItsBoxOpenAndTheQueueGoesOn();
    void jobStateReports_data();
    void jobStateReports();
    void rowsEndedWithoutTheirResultFreeTheirFile_data();
    void rowsEndedWithoutTheirResultFreeTheirFile();
    void pagesKeepTheirOwnQueues();
    void looks();
    void closingThePageWhileItsPollerWaitsFreesNothingInUse_data();
    void closingThePageWhileItsPollerWaitsFreesNothingInUse();
};

void tst_ios_job_pages_results::failedUploads_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("faultKey");    // "merge" or "save"
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("note");
    QTest::addColumn<bool>("box");            // an error box comes up at once, with the note

    const QJsonObject refused {{"reply", QJsonObject {{"code", 5}, {"msg", "文件校验失败"}, {"data", ""}}}, {"times", 1}};
    const QJsonObject noFileId {{"reply", QJsonObject {{"code", 0}, {"msg", "ok"}, {"data", QJsonObject()}}}, {"times", 1}};
    const QJsonObject saveRefused {{"reply", QJsonObject {{"code", 2}, {"msg", "文件不存在"}, {"data", ""}}}, {"times", 1}};
    const QJsonObject noCode {{"reply", QJsonObject {{"msg", "ok"}, {"data", ""}}}, {"times", 1}};
    const QJsonObject dropped {{"drop", true}, {"times", 1}};
    // The stand-in's drop sends 8 bytes of the 1048576 it announces.
    const auto cut = [](const QString& tag) {
        return QStringLiteral("请求功能:\t%1\n\n错误信息:\t连接在回复传完之前被关闭（收到 8 / 1048576 字节）。\n\n错误代码:\t2")
            .arg(tag);
    };
    for (const char* kind : {"package", "compress"}) {
        QTest::addRow("%s: merge refused", kind) << kind << "merge" << refused << "文件校验失败" << false;
        QTest::addRow("%s: save refused", kind) << kind << "save" << saveRefused << "文件不存在" << false;
    }
    QTest::newRow("package: save transport failure") << "package" << "save" << dropped << cut("SaveTrial") << true;
    QTest::newRow("compress: save transport failure") << "compress" << "save" << dropped << cut("SaveComIos") << true;
    QTest::newRow("package: merge without file id") << "package" << "merge" << noFileId
                                                    << "上传完成，但服务器没有返回文件编号，请重新上传" << false;
    QTest::newRow("compress: save without code")
        << "compress" << "save" << noCode << "请求功能:\tSaveComIos\n\n服务器返回的数据缺少结果代码，请稍后重试。" << false;
}

void tst_ios_job_pages_results::failedUploads()
{
    QFETCH(QString, kind);
    QFETCH(QString, faultKey);
    QFETCH(QJsonObject, fault);
    QFETCH(QString, note);
    QFETCH(bool, box);
    const Kind k = kindOf(kind);
    makePage(kind);
    const QString key = faultKey == QLatin1String("merge") ? QStringLiteral("uploadfile.php:chunksMerge")
                                                           : k.script + QLatin1Char(':') + k.saveAction;
    QVERIFY(m_service->setFault(key, fault));
    const QString path = ipa(kind + "-failing.ipa", ++m_nextVercode);

    QCOMPARE(choose({path}, 0), QStringList());
    ModalAnswerer errorBox;
    if (box)
        errorBox.press(QMessageBox::Ok);
    go();
    QVERIFY2(waitForState(0, jobstate::UploadFailed), qPrintable(m_waited));
    if (box) {
        QVERIFY2(errorBox.waitDone(kPatienceMs), qPrintable(errorBox.error()));
        QCOMPARE(errorBox.title(), QStringLiteral("错误"));
        QCOMPARE(errorBox.text(), note);
    }
    QCOMPARE(m_page->note(0), note);

    ModalAnswerer detail(QMessageBox::Ok);
    m_page->slot_view_index(m_model->index(0, IosJobUploadPage::kDetailColumn));
    QVERIFY2(detail.done(), qPrintable(detail.error()));
    QCOMPARE(detail.title(), k.noteTitle);
    QCOMPARE(detail.text(), note);

    // A failed row stays failed, and the file may be chosen again for a new try.
    const int ticks = m_page->uploadTicks();
    QTRY_VERIFY(m_page->uploadTicks() > ticks);
    QCOMPARE(m_page->rowRecords().first().state, int(jobstate::UploadFailed));
    m_page->setUploadInterval(600000);
    QCOMPARE(choose({path}, 0), QStringList());
    QCOMPARE(m_page->rowRecords().size(), 2);
    go();
    QVERIFY2(waitForState(1, jobstate::Uploaded), qPrintable(m_waited));
}

void tst_ios_job_pages_results::saveLostInTransportLeavesItsBoxOpenAndTheQueueGoesOn_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("subpackaging")
        << "package"
        << QStringLiteral("请求功能:\tSaveTrial\n\n错误信息:\t连接在回复传完之前被关闭（收到 8 / 1048576 字节）。"
                          "\n\n错误代码:\t2");
    QTest::newRow("compression")
        << "compress"
        << QStringLiteral("请求功能:\tSaveComIos\n\n错误信息:\t连接在回复传完之前被关闭（收到 8 / 1048576 字节）。"
                          "\n\n错误代码:\t2");
}

void tst_ios_job_pages_results::saveLostInTransportLeavesItsBoxOpenAndTheQueueGoesOn()
{
    // The first file's save is cut off; nobody clicks its box. The box comes
    // from the upload's end: held open, it must hold neither the queue nor
    // whatever waited on the stack then, and the second file goes up and is
    // saved meanwhile.
    QFETCH(QString, kind);
    QFETCH(QString, text);
    const Kind k = kindOf(kind);
    makePage(kind);
    QVERIFY(m_service->setFault(k.script + QLatin1Char(':') + k.saveAction, {{"drop", true}, {"times", 1}}));
    const QString first = ipa(kind + "-save-lost.ipa", ++m_nextVercode);
    const QString second = ipa(kind + "-saved-after.ipa", ++m_nextVercode);
    QCOMPARE(choose({first, second}, 0), QStringList());
    QCOMPARE(m_page->rowRecords().size(), 2);
    QCOMPARE(m_page->rowRecords().at(0).filePath, first);

    ModalAnswerer lost;
    lost.leave();
    {
        const Rescue rescue(kPatienceMs, closeOpenModalBox);
        go();
        QTRY_VERIFY_WITH_TIMEOUT(lost.answeredCount() == 1 && m_page->rowRecords().at(1).state == jobstate::Uploaded
                                     && !m_page->isBusy(),
                                 2 * kPatienceMs);
        QVERIFY2(!rescue.fired(), "the save failure's box held the queue until it was closed");
    }
    QVERIFY(lost.lastDialog() && lost.lastDialog()->isVisible());
    QCOMPARE(lost.title(), QStringLiteral("错误"));
    QCOMPARE(lost.text(), text);
    QCOMPARE(m_page->rowRecords().at(0).state, int(jobstate::UploadFailed));
    QCOMPARE(m_page->note(0), text);
    // The second file's job was registered with its own upload.
    QCOMPARE(uploadedfiles::storedMd5(*m_service, lastSave(k).value("fid").toString()), uploadedfiles::md5Of(second));
    QVERIFY(lost.lastDialog());
    lost.lastDialog()->close();
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

void tst_ios_job_pages_results::jobStateReports_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("rowState");      // -2: unchanged
    QTest::addColumn<bool>("box");

    for (const char* kind : {"package", "compress"}) {
        const Kind k = kindOf(kind);
        QTest::addRow("%s: finished", kind) << kind << 3 << k.finished << false;
        QTest::addRow("%s: failed", kind) << kind << 2 << k.failed << false;
        QTest::addRow("%s: refused", kind) << kind << -1 << k.failed << false;
        QTest::addRow("%s: queries failed", kind) << kind << 21 << -2 << true;
    }
}

void tst_ios_job_pages_results::jobStateReports()
{
    QFETCH(QString, kind);
    QFETCH(int, state);
    QFETCH(int, rowState);
    QFETCH(bool, box);
    makePage(kind);
    QCOMPARE(choose({ipa(kind + "-report.ipa", ++m_nextVercode)}, 0), QStringList());
    go();
    QVERIFY2(waitForState(0, jobstate::Uploaded), qPrintable(m_waited));
    ModalAnswerer answer;
    if (box)
        answer.press(QMessageBox::Ok);
    m_page->slot_get_state(0, state, QStringLiteral("任务说明"));
    // A poll's report: its box, if any, is open once the report is taken, and nothing waited for it.
    if (box)
        QVERIFY2(QApplication::activeModalWidget(), "the poll's box held the report until it was answered");
    else
        QVERIFY(!QApplication::activeModalWidget());
    QVERIFY2(answer.waitDone(kPatienceMs), qPrintable(answer.error()));
    if (box)
        QCOMPARE(answer.text(), QStringLiteral("任务说明"));
    QCOMPARE(m_page->rowRecords().first().state, rowState == -2 ? int(jobstate::Uploaded) : rowState);
    if (rowState == kindOf(kind).failed)
        QCOMPARE(m_page->note(0), QStringLiteral("任务说明"));
}

void tst_ios_job_pages_results::rowsEndedWithoutTheirResultFreeTheirFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("end"); // "report N": the poller reports N; "state N": the row's state becomes N
    QTest::addColumn<bool>("freed");  // the same file chosen again is a new row

    for (const char* kind : {"package", "compress"}) {
        QTest::addRow("%s: job failed", kind) << kind << "report 2" << true;
        QTest::addRow("%s: job refused", kind) << kind << "report -1" << true;
        // The states of the shared row codes in which a row ends without its
        // result: the same rule frees the file on every page of such rows.
        QTest::addRow("%s: given up", kind) << kind << QStringLiteral("state %1").arg(jobstate::QueryTimedOut) << true;
        QTest::addRow("%s: download failed", kind) << kind << QStringLiteral("state %1").arg(jobstate::DownloadFailed)
                                                   << true;
        QTest::addRow("%s: uploaded", kind) << kind << "" << false;
        QTest::addRow("%s: job finished", kind) << kind << "report 3" << false;
    }
}

// A row that ended without its result, however it ended, lets its file go:
// chosen again, the file is a new row that goes up whole. A row whose job
// runs or has its result keeps it.
void tst_ios_job_pages_results::rowsEndedWithoutTheirResultFreeTheirFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, end);
    QFETCH(bool, freed);
    const Kind k = kindOf(kind);
    makePage(kind);
    const QString path = ipa(kind + "-ended.ipa", ++m_nextVercode);
    QCOMPARE(choose({path}, 0), QStringList());
    go();
    QVERIFY2(waitForState(0, jobstate::Uploaded), qPrintable(m_waited));
    m_page->setUploadInterval(600000);

    const QStringList how = end.split(' ');
    if (how.first() == QLatin1String("report"))
        m_page->slot_get_state(0, how.last().toInt(), QStringLiteral("任务说明"));
    else if (how.first() == QLatin1String("state"))
        m_model->setData(m_model->index(0, my_model::StateColumn), how.last().toInt(), Qt::EditRole);
    const int ended = m_page->rowRecords().first().state;

    if (!freed) {
        QCOMPARE(choose({path}, 1), QStringList {QStringLiteral("队列中已包含相同的MD5")});
        QCOMPARE(m_page->rowRecords().size(), 1);
        return;
    }
    QCOMPARE(choose({path}, 0), QStringList());
    QVERIFY2(m_page->rowRecords().size() == 2,
             qPrintable(QStringLiteral("the row in state %1 kept its file: the same file chosen again was refused")
                            .arg(ended)));
    go();
    QVERIFY2(waitForState(1, jobstate::Uploaded), qPrintable(m_waited));
    QCOMPARE(m_page->rowRecords().first().state, ended);
    QCOMPARE(uploadedfiles::storedMd5(*m_service, lastSave(k).value("fid").toString()), uploadedfiles::md5Of(path));
}

void tst_ios_job_pages_results::pagesKeepTheirOwnQueues()
{
    // The same file on the other page is no duplicate.
    const QString path = ipa("both.ipa", ++m_nextVercode);
    makePage("package");
    QCOMPARE(choose({path}, 0), QStringList());
    go();
    QVERIFY2(waitForState(0, jobstate::Uploaded), qPrintable(m_waited));
    makePage("compress");
    QCOMPARE(choose({path}, 0), QStringList());
    QCOMPARE(m_page->rowRecords().size(), 1);
    go();
    QVERIFY2(waitForState(0, jobstate::Uploaded), qPrintable(m_waited));
}

void tst_ios_job_pages_results::looks()
{
    makePage("package");
    QCOMPARE(choose({ipa("look.ipa", ++m_nextVercode)}, 0), QStringList());
    go();
    QVERIFY2(waitForState(0, jobstate::Uploaded), qPrintable(m_waited));
    auto* table = m_page->findChild<QTableView*>("tableView");
    QVERIFY(table->isColumnHidden(6) && table->isColumnHidden(7) && table->isColumnHidden(8));
    QCOMPARE(table->columnWidth(0), 400);
    auto* delegate = qobject_cast<progressbar*>(table->itemDelegateForColumn(4));
    QVERIFY(delegate);
    QCOMPARE(delegate->cellFor(m_model->index(0, 4)).text, QStringLiteral("上传完成"));
    QVERIFY(!grabs::grabToPng(m_page.get(), QStringLiteral("ios_make_package")).isEmpty());
}

void tst_ios_job_pages_results::closingThePageWhileItsPollerWaitsFreesNothingInUse_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("package") << "package";
    QTest::newRow("compress") << "compress";
}

void tst_ios_job_pages_results::closingThePageWhileItsPollerWaitsFreesNothingInUse()
{
    // Closing the console ends the page while its poller waits for a state
    // query: the poller goes once its thread has ended.
    QFETCH(QString, kind);
    HeldRequest held(*m_service, kindOf(kind).script, QStringLiteral("getState"));
    QVERIFY(held.isSet());
    makePage(kind);
    item_data row;
    row.chid = kIosChid;
    row.md5 = QString(32, 'c');
    // The state the page's poller asks about.
    row.state = kind == QLatin1String("package") ? jobstate::Making : jobstate::Compressing;
    m_model->appendRecord(row);
    m_page->slot_timeout();
    QTRY_COMPARE(held.arrived(), 1);

    WorkerEnd end(m_page->poller());
    m_page.reset();
    QVERIFY2(end.safe(), qPrintable(end.description()));
}

QTEST_MAIN(tst_ios_job_pages_results)
#include "tst_ios_job_pages_results.moc"
