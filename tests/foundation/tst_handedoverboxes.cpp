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
#include <QPushButton>
#include <QMessageBox>
#include <QUrl>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// What the user would miss of an open box, empty when nothing: the text's
// lines past the label's height (as wrapped at its width), a label or an OK
// button that lies outside the box, or an OK that is not below the text.
QString whatIsCut(QWidget* box, QLabel* label, QPushButton* ok)
{
    const QRect text(label->mapTo(box, QPoint(0, 0)), label->size());
    const QRect button(ok->mapTo(box, QPoint(0, 0)), ok->size());
    const QString where = QStringLiteral(" (box %1x%2, text %3,%4 %5x%6, OK at %7,%8)")
                              .arg(box->width())
                              .arg(box->height())
                              .arg(text.x())
                              .arg(text.y())
                              .arg(text.width())
                              .arg(text.height())
                              .arg(button.x())
                              .arg(button.y());
    const int needed = label->heightForWidth(label->width());
    if (label->height() < needed)
        return QStringLiteral("the text needs %1 px and has %2").arg(needed).arg(label->height()) + where;
    if (!box->rect().contains(text))
        return QStringLiteral("the text lies outside the box") + where;
    if (!ok->isVisible() || !box->rect().contains(button))
        return QStringLiteral("OK is not within the box") + where;
    if (button.top() <= text.bottom())
        return QStringLiteral("OK is not below the text") + where;
    return QString();
}

} // namespace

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
    void boxesThatSayTheSameAreCounted_data();
    void boxesThatSayTheSameAreCounted();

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

void tst_handedoverboxes::boxesThatSayTheSameAreCounted_data()
{
    // Steps: "tell <title> <text>" hands over a box with OK alone, "ask <title>
    // <text>" one with OK and 取消 whose answer is waited for, "await <title>
    // <text>" one with OK alone whose answer is waited for, "page <text>"
    // is a page's own error box, "answer" presses the open box's button.
    QTest::addColumn<QStringList>("steps");
    // Each box shown, in order: "<title>|<text as it read when answered>".
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("same text twice while open")
        << QStringList {"tell 提示 上传失败", "tell 提示 上传失败"}
        << QStringList {"提示|上传失败\n\n（此提示已出现 2 次）"};
    QTest::newRow("same text many times while open")
        << QStringList {"tell 提示 上传失败", "tell 提示 上传失败", "tell 提示 上传失败", "tell 提示 上传失败"}
        << QStringList {"提示|上传失败\n\n（此提示已出现 4 次）"};
    // With its count, taller than the box's least height: a box shown with
    // the text alone must grow for the count's lines. (Not so tall that the
    // box, sized when shown, would pass two thirds of the test's screen.)
    const QString longText = QStringLiteral("分片上传失败。服务器暂时不可用，请稍后再试（HTTP 503 Service Unavailable）："
                                            "网关返回了一段很长的说明，说明服务正在维护，维护期间所有的上传都会失败，"
                                            "请在维护结束以后再重新上传这个文件。维护的时间大约是两个小时，"
                                            "期间下载和查询也可能失败，上传到一半的文件会从头再传一次，"
                                            "请保留本提示中的请求编号，以便客服查到这一次上传的记录，"
                                            "给您带来的不便敬请谅解，如有疑问请联系客服");
    QTest::newRow("a long text counted while open")
        << QStringList {"tell 提示 " + longText, "tell 提示 " + longText}
        << QStringList {"提示|" + longText + "\n\n（此提示已出现 2 次）"};
    QTest::newRow("a long text counted many times while open")
        << QStringList {"tell 提示 " + longText, "tell 提示 " + longText, "tell 提示 " + longText,
                        "tell 提示 " + longText}
        << QStringList {"提示|" + longText + "\n\n（此提示已出现 4 次）"};
    QTest::newRow("a long text counted while waiting")
        << QStringList {"tell 提示 文件不存在", "tell 提示 " + longText, "tell 提示 " + longText}
        << QStringList {"提示|文件不存在", "提示|" + longText + "\n\n（此提示已出现 2 次）"};
    QTest::newRow("a page's long text counted on an open box")
        << QStringList {"tell 提示 " + longText, "page " + longText}
        << QStringList {"提示|" + longText + "\n\n（此提示已出现 2 次）"};
    QTest::newRow("same text while waiting behind another box")
        << QStringList {"tell 提示 文件不存在", "tell 提示 上传失败", "tell 提示 上传失败", "tell 提示 上传失败"}
        << QStringList {"提示|文件不存在", "提示|上传失败\n\n（此提示已出现 3 次）"};
    QTest::newRow("different texts each shown, in order")
        << QStringList {"tell 提示 第一个", "tell 提示 第二个", "tell 提示 第三个", "tell 提示 第二个",
                        "tell 提示 第一个"}
        << QStringList {"提示|第一个\n\n（此提示已出现 2 次）", "提示|第二个\n\n（此提示已出现 2 次）", "提示|第三个"};
    QTest::newRow("same text under another title")
        << QStringList {"tell 提示 上传失败", "tell 警告 上传失败"}
        << QStringList {"提示|上传失败\n\n（此提示已出现 2 次）"};
    QTest::newRow("after the first was answered a new one shows again")
        << QStringList {"tell 提示 上传失败", "tell 提示 上传失败", "answer", "tell 提示 上传失败"}
        << QStringList {"提示|上传失败\n\n（此提示已出现 2 次）", "提示|上传失败"};
    QTest::newRow("a question is never counted")
        << QStringList {"ask 警告 确认替换？", "ask 警告 确认替换？", "tell 警告 确认替换？", "tell 警告 确认替换？"}
        << QStringList {"警告|确认替换？", "警告|确认替换？", "警告|确认替换？\n\n（此提示已出现 2 次）"};
    QTest::newRow("nothing is counted on a question")
        << QStringList {"tell 提示 文件不存在", "ask 提示 上传失败", "tell 提示 上传失败"}
        << QStringList {"提示|文件不存在", "提示|上传失败", "提示|上传失败"};
    QTest::newRow("a box whose answer is waited for is never counted")
        << QStringList {"await 提示 已保存", "await 提示 已保存", "tell 提示 已保存", "tell 提示 已保存"}
        << QStringList {"提示|已保存", "提示|已保存", "提示|已保存\n\n（此提示已出现 2 次）"};
    QTest::newRow("a page's box with the text of an open one")
        << QStringList {"tell 提示 上传失败", "page 上传失败", "page 上传失败"}
        << QStringList {"提示|上传失败\n\n（此提示已出现 3 次）"};
}

void tst_handedoverboxes::boxesThatSayTheSameAreCounted()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, shown);

    // One box left open per box expected: a further one fails the test as it comes.
    ModalAnswerer expected;
    for (int i = 0; i < shown.size(); ++i)
        expected.leave();
    QueueFailureBox page;
    QObject context;
    int awaited = 0;
    QList<int> answers;
    QStringList seen;
    const auto answerOpenBox = [&seen] {
        QWidget* box = QApplication::activeModalWidget();
        QVERIFY(box);
        auto* label = box->findChild<QLabel*>(QStringLiteral("textLabel"));
        auto* ok = box->findChild<QPushButton*>(QStringLiteral("okButton"));
        QVERIFY(label && ok);
        seen << boxTitle(box) + QLatin1Char('|') + label->text();
        // Measured as the user sees it, once the box's layout has settled.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QString cut = whatIsCut(box, label, ok);
        ok->click();
        QVERIFY(!box->isVisible());
        QVERIFY2(cut.isEmpty(), qPrintable(cut));
    };
    for (const QString& step : qAsConst(steps)) {
        // The text is the rest of the step, spaces and all.
        const QStringList words {step.section(QLatin1Char(' '), 0, 0), step.section(QLatin1Char(' '), 1, 1),
                                 step.section(QLatin1Char(' '), 2)};
        if (words.first() == QLatin1String("tell")) {
            msg_box_queued(words.at(1), words.at(2));
        } else if (words.first() == QLatin1String("ask")) {
            ++awaited;
            msg_box_queued(words.at(1), words.at(2), QMessageBox::Ok | QMessageBox::Cancel, 500, 300, &context,
                           [&answers](int code) { answers << code; });
        } else if (words.first() == QLatin1String("await")) {
            ++awaited;
            msg_box_queued(words.at(1), words.at(2), QMessageBox::Ok, 500, 300, &context,
                           [&answers](int code) { answers << code; });
        } else if (words.first() == QLatin1String("page")) {
            QVERIFY(page.showError(step.section(QLatin1Char(' '), 1), nullptr));
        } else {
            answerOpenBox();
        }
        // The GUI thread takes the box handed over.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }
    for (int i = 0; i < shown.size() && QApplication::activeModalWidget() && !QTest::currentTestFailed(); ++i)
        answerOpenBox();
    QCOMPARE(seen, shown);
    QVERIFY2(expected.done(), qPrintable(expected.error()));
    QVERIFY(!handedOverBoxes().isOpen());
    QCOMPARE(handedOverBoxes().waiting(), 0);
    // Every box whose answer was waited for had its own.
    QCOMPARE(answers, QVector<int>(awaited, QMessageBox::Ok).toList());
}

QTEST_MAIN(tst_handedoverboxes)
#include "tst_handedoverboxes.moc"
