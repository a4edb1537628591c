// The information box of an upload whose piece fails every attempt, in a
// program with widgets: shown by the GUI thread, never waited for.

#include "foundation/LoginValues.h"
#include "foundation/net/Http.h"
#include "foundation/net/NetworkSettings.h"
#include "foundation/transfer/FileMd5Cache.h"
#include "foundation/transfer/UploadState.h"
#include "support/DevService.h"
#include "support/ModalAnswerer.h"
#include "support/Patience.h"
#include "support/TempWorkDir.h"
#include "support/UploadPageStub.h"
#include "support/UploadedFiles.h"
#include "support/WidgetGrab.h"

#include <QJsonObject>
#include <QMessageBox>
#include <QtTest>

#include <memory>

// Uploads a three-piece file to a local DevService whose piece posts are set to fail, and checks
// what reaches the user. Each test has a ModalAnswerer in place before its UploadPageStub starts,
// so that a box opened by the failure is met by it. The page stub records the failure separately,
// which lets the tests tell a missing box from an upload that never failed. The service and its
// refusal are shared by the tests, and cleanup puts the refusal back after a data row has set
// another fault.
class tst_upload_box : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void failedPieceShowsTheBoxOnce_data();
    void failedPieceShowsTheBoxOnce();
    void pageMayTurnTheBoxOff();

private:
    void startFailingUpload(UploadPageStub& page);
    void refusePieces();

    std::unique_ptr<DevService> m_service;
    DevService::Account m_demo;
    TempWorkDir m_work;
};

void tst_upload_box::initTestCase()
{
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    m_demo = m_service->demoAccount();
    g_pubkeyPath = m_demo.publicKeyPath;
    setPieceRetries(1);
    setPieceRetryDelayMs(10);
    refusePieces();
}

void tst_upload_box::cleanup()
{
    // If the upload outlasts the 60 seconds, the macro returns here and the steps below are
    // skipped.
    QTRY_VERIFY_WITH_TIMEOUT(!upload::isRunning(), 60000);
    FileMd5Cache::instance().clear();
    refusePieces();
}

void tst_upload_box::refusePieces()
{
    QVERIFY(m_service->setFault(QStringLiteral("uploadfile.php:piece"),
                                QJsonObject {{"reply", QJsonObject {{"code", 2}, {"msg", "refused"}, {"data", ""}}}}));
}

// A failed check in here leaves only this helper; the calling test still goes on to its own waits.
void tst_upload_box::startFailingUpload(UploadPageStub& page)
{
    const QString path = m_work.filePath(QStringLiteral("in/game.apk"));
    // 3 * 5120000 = 15360000 bytes, which must give exactly the 3 pieces that start() is expected
    // to return.
    QVERIFY(uploadedfiles::writePatternFile(path, 3 * 5120000, 9));
    const QString chid = QString::number(m_demo.id);
    QCOMPARE(page.start(path, QStringLiteral("3"), 3, m_service->url(QStringLiteral("uploadfile.php")), chid), 3);
}

void tst_upload_box::failedPieceShowsTheBoxOnce_data()
{
    QTest::addColumn<QJsonObject>("fault"); // of every piece post
    QTest::addColumn<QString>("text");

    // The box says what happened to the last attempt.
    QTest::newRow("refused") << QJsonObject {{"reply", QJsonObject {{"code", 2}, {"msg", "refused"}, {"data", ""}}}}
                             << "分片上传被服务器拒绝：refused";
    QTest::newRow("answered with HTTP 500")
        << QJsonObject {{"status", 500}}
        << "分片上传失败。服务器内部出错（HTTP 500 Internal Server Error）：injected HTTP error";
    QTest::newRow("dropped") << QJsonObject {{"drop", true}} << "因网络问题上传失败，请关闭工具后重新打开上传";
}

void tst_upload_box::failedPieceShowsTheBoxOnce()
{
    QFETCH(QJsonObject, fault);
    QFETCH(QString, text);
    QVERIFY(m_service->setFault(QStringLiteral("uploadfile.php:piece"), fault));
    bool uploadOverWhileOpen = false;
    QString textWhenOver;
    // The lambda writes to the two locals above by reference, so they are declared before the
    // answerer.
    ModalAnswerer answer(QMessageBox::Ok, [&](QWidget* dialog) {
        grabs::grabToPng(dialog, QStringLiteral("upload_failed_box-") + QTest::currentDataTag());
        // The upload ends while the box is still open: no worker waits for the user.
        QElapsedTimer clock;
        clock.start();
        while (upload::isRunning() && clock.elapsed() < 60000)
            QTest::qWait(20);
        uploadOverWhileOpen = !upload::isRunning() && dialog->isVisible();
        // With a null receiver this delivers the queued calls of all objects in this thread, so
        // the text is read after them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        textWhenOver = boxText(dialog);
    });
    UploadPageStub page(QString::number(m_demo.id));
    startFailingUpload(page);
    // Longer than the 60 seconds the callback itself may spend waiting for the upload.
    QVERIFY2(answer.waitDone(120000), qPrintable(answer.error()));
    QCOMPARE(answer.title(), QStringLiteral("提示"));
    QCOMPARE(answer.text(), text);
    QVERIFY(uploadOverWhileOpen);
    // One box per failed upload, however many pieces failed: the upload is
    // over, so a further box would have been handed over already, and
    // counted on the open one.
    QCOMPARE(textWhenOver, text);
    ModalAnswerer more;
    more.close();
    QVERIFY(page.waitForFinish());
    QCOMPARE(page.failures.size(), 1);
    // Without this step a count of 0 could just mean that a box was still pending.
    showHandedOverBoxes();
    QCOMPARE(more.toldCount(), 0);
}

void tst_upload_box::pageMayTurnTheBoxOff()
{
    ModalAnswerer answer;
    answer.close();
    UploadPageStub page(QString::number(m_demo.id));
    // Set before the start; the page must still hear of the failure, as the count of 1 below
    // shows.
    page.http()->setFailureBox(false);
    startFailingUpload(page);
    QVERIFY(page.waitForFinish());
    QCOMPARE(page.failures.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!upload::isRunning(), 60000);
    showHandedOverBoxes();
    QCOMPARE(answer.toldCount(), 0);
}

// A QMessageBox needs a QApplication, which this macro creates when built with Qt Widgets.
QTEST_MAIN(tst_upload_box)
#include "tst_upload_box.moc"
