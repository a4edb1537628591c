// Boxes that reach the GUI thread from elsewhere (a worker's notice, the box
// of an upload whose piece failed every attempt, the box of the desktop's
// opener that ended in failure) open from the event loop, inside whatever
// waits there: a post in its local loop, as a queue's step makes one. They
// are shown without an event loop of their own, so the wait ends when its
// reply is in, the box still open.

#include "foundation/LoginValues.h"
#include "foundation/net/Http.h"
#include "foundation/net/NetworkSettings.h"
#include "foundation/transfer/FileMd5Cache.h"
#include "foundation/transfer/UploadState.h"
#include "foundation/widgets/DesktopOpener.h"
#include "foundation/widgets/NotOpenedBox.h"
#include "foundation/widgets/QueueFailureBox.h"
#include "foundation/widgets/QueuedMsgBox.h"
#include "support/DevService.h"
#include "support/HeldRequest.h"
#include "support/ModalAnswerer.h"
#include "support/OpenerStandIn.h"
#include "support/Patience.h"
#include "support/Rescue.h"
#include "support/TempWorkDir.h"
#include "support/UploadPageStub.h"
#include "support/UploadedFiles.h"

#include <QLabel>
#include <QMessageBox>
#include <QUrl>
#include <QtTest>

#include <functional>
#include <memory>

class tst_handedoverboxes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void boxHoldsNoWaitItOpensIn_data();
    void boxHoldsNoWaitItOpensIn();
    void handedOverBoxesOpenOneAfterTheOther();

private:
    std::unique_ptr<DevService> m_service;
    DevService::Account m_demo;
    TempWorkDir m_work;
};

void tst_handedoverboxes::initTestCase()
{
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    m_demo = m_service->demoAccount();
    g_pubkeyPath = m_demo.publicKeyPath;
    setPieceRetries(0);
    setPieceRetryDelayMs(10);
    // However long the machine takes to reach the held post, the opener's end is told.
    setOpenerVerdictWindowForTesting(10 * kPatienceMs);
}

void tst_handedoverboxes::cleanupTestCase()
{
    setOpenerVerdictWindowForTesting(0);
}

void tst_handedoverboxes::cleanup()
{
    m_service->clearFaults();
    QTRY_VERIFY_WITH_TIMEOUT(!upload::isRunning(), kPatienceMs);
    FileMd5Cache::instance().clear();
}

void tst_handedoverboxes::boxHoldsNoWaitItOpensIn_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text"); // a part of the box's text
    QTest::newRow("a worker's notice") << "queued" << QStringLiteral("线程里的提示");
    QTest::newRow("a piece that failed every attempt") << "piece" << QString();
    QTest::newRow("the opener could not open the address") << "opener" << notOpenedText(NotOpenedKind::WebAddress);
}

void tst_handedoverboxes::boxHoldsNoWaitItOpensIn()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);

    OpenerStandIn opener;
    QVERIFY(opener.isValid());
    opener.setEnding("3");
    const QString address = QStringLiteral("https://example.com/guide");
    if (kind == QLatin1String("opener")) {
        QVERIFY(openOnDesktop(QUrl(address), NotOpenedKind::WebAddress, address));
        QVERIFY(opener.waitForStart());
    }
    UploadPageStub page(QString::number(m_demo.id));
    if (kind == QLatin1String("piece"))
        QVERIFY(m_service->setFault(QStringLiteral("uploadfile.php:piece"),
                                    QJsonObject {{"reply", QJsonObject {{"code", 2}, {"msg", "refused"}, {"data", ""}}}}));

    // The post waits in its local loop; meanwhile the box is handed over and
    // opens inside that loop. Once it is open the post's reply may come.
    HeldRequest held(*m_service, QStringLiteral("mvota.php"), QStringLiteral("advanced"));
    held.whenArrived(
        [&] {
            if (kind == QLatin1String("queued")) {
                msg_box_queued(QStringLiteral("提示"), text);
            } else if (kind == QLatin1String("piece")) {
                const QString path = m_work.filePath(QStringLiteral("in/game.apk"));
                QVERIFY(uploadedfiles::writePatternFile(path, 5120000 + 10, 5));
                QCOMPARE(page.start(path, QStringLiteral("3"), 3, m_service->url(QStringLiteral("uploadfile.php")),
                                    QString::number(m_demo.id)),
                         2);
            } else {
                opener.release();
            }
        },
        false);
    ModalAnswerer box;
    box.setTimeout(2 * kPatienceMs);
    box.leave([&held](QWidget*) { held.release(); });
    PostResult posted;
    {
        const Rescue rescue(kPatienceMs, [&held] {
            held.release();
            closeOpenModalBox();
        });
        posted = Http::Post(m_service->url(QStringLiteral("mvota.php")),
                            {{QStringLiteral("action"), QStringLiteral("advanced")},
                             {QStringLiteral("chid"), QString::number(m_demo.id)}},
                            QStringLiteral("Held"), false);
        QVERIFY2(!rescue.fired(), "the box held the post it opened in until it was closed");
    }
    QCOMPARE(posted.errorCode, 0);
    QVERIFY2(box.done(), qPrintable(box.error()));
    QCOMPARE(box.title(), QStringLiteral("提示"));
    QVERIFY2(box.text().contains(text), qPrintable(box.text()));
    QVERIFY(box.lastDialog() && box.lastDialog()->isVisible());
    box.lastDialog()->close();
    if (kind == QLatin1String("piece"))
        QVERIFY(page.waitForFinish());
}

// Handed over together, the boxes open one after the other, each once the
// one before is answered; the answers reach their callers.
void tst_handedoverboxes::handedOverBoxesOpenOneAfterTheOther()
{
    QList<int> answers;
    QStringList texts;
    ModalAnswerer box;
    box.press(QMessageBox::Cancel, [&texts](QWidget* dialog) {
           texts << dialog->findChild<QLabel*>(QStringLiteral("textLabel"))->text();
           // The second waits for this one.
           QCOMPARE(handedOverBoxes().waiting(), 1);
       })
        .press(QMessageBox::Ok,
               [&texts](QWidget* dialog) { texts << dialog->findChild<QLabel*>(QStringLiteral("textLabel"))->text(); });
    QObject context;
    msg_box_queued(QStringLiteral("警告"), QStringLiteral("第一个"), QMessageBox::Ok | QMessageBox::Cancel, 500, 300,
                   &context, [&answers](int code) { answers << code; });
    msg_box_queued(QStringLiteral("提示"), QStringLiteral("第二个"), QMessageBox::Ok, 500, 300, &context,
                   [&answers](int code) { answers << code; });
    QVERIFY2(box.waitDone(kPatienceMs), qPrintable(box.error()));
    QTRY_COMPARE(answers, (QList<int> {QMessageBox::Cancel, QMessageBox::Ok}));
    QCOMPARE(texts, (QStringList {QStringLiteral("第一个"), QStringLiteral("第二个")}));
}

QTEST_MAIN(tst_handedoverboxes)
#include "tst_handedoverboxes.moc"
