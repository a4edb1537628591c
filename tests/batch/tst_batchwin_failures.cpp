// The batch update page's failures against the local stand-in: a dropped or
// refused upload or registration marks its row and the queue goes on, and
// failures that come while a box is open are not boxed again.

#include "BatchWinFixture.h"

class tst_batchwin_failures : public QObject, protected BatchWinFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpService(); }
    void init() { setUpCase(); }
    void cleanup() { tearDownCase(); }

    void failedUploadsAreMarkedAndTheQueueGoesOn_data();
    void failedUploadsAreMarkedAndTheQueueGoesOn();
    void failuresWhileABoxIsOpenAreNotBoxedAgain();
};

void tst_batchwin_failures::failedUploadsAreMarkedAndTheQueueGoesOn_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("message"); // of the failed row; "*": any
    QTest::addColumn<bool>("logged");     // a line in the error log
    QTest::newRow("registration dropped") << "mvtool.php:batchUpload" << QJsonObject {{"drop", true}, {"times", 1}}
                                          << "*" << false;
    QTest::newRow("registration refused")
        << "mvtool.php:batchUpload"
        << QJsonObject {{"reply", QJsonObject {{"code", "6"}, {"msg", "没有等待发布的批量更新"}, {"data", ""}}}, {"times", 1}}
        << "没有等待发布的批量更新" << false;
    QTest::newRow("multipart post dropped") << "uploadfile.php:file" << QJsonObject {{"drop", true}, {"times", 1}}
                                            << "网络错误" << true;
    QTest::newRow("multipart refused with a text code")
        << "uploadfile.php:file"
        << QJsonObject {{"reply", QJsonObject {{"code", "5"}, {"msg", "文件校验失败"}, {"data", ""}}}, {"times", 1}}
        << "文件校验失败" << false;
}

void tst_batchwin_failures::failedUploadsAreMarkedAndTheQueueGoesOn()
{
    QFETCH(QString, where);
    QFETCH(QJsonObject, fault);
    QFETCH(QString, message);
    QFETCH(bool, logged);
    useErrorLog();

    const QString first = apk(QStringLiteral("第一.apk"), channel(true), 1, 501);
    const QString second = apk(QStringLiteral("second.apk"), channel(true, 1), 2, 502);
    QVERIFY(m_service->setFault(where, fault));
    BatchWin::setTickIntervalForTesting(3600000);
    auto page = openPage();
    BatchWin::setTickIntervalForTesting(40);
    choose(*page, {first, second});
    // The failure's box (the reason of a dropped transfer) is left open:
    // the queue goes on without the click.
    ModalAnswerer boxes;
    const bool transport = fault.contains("drop");
    if (transport)
        boxes.leave();
    {
        const Rescue rescue(kPatienceMs, closeOpenModalBox);
        page->batchTimer()->setInterval(40);
        QVERIFY(waitSettled(*page, 2, 2 * kPatienceMs));
        QVERIFY2(!rescue.fired(), "the failure's box held the queue until it was closed");
    }
    if (transport) {
        QVERIFY2(boxes.done(), qPrintable(boxes.error()));
        const QPointer<QWidget> box = boxes.lastDialog();
        QVERIFY(box && box->isVisible());
        box->close();
    } else {
        QCOMPARE(boxes.toldCount(), 0);
    }

    const batch_item_data failed = page->model()->record(0);
    QCOMPARE(failed.state, BatchState::Failed);
    if (message != QLatin1String("*"))
        QCOMPARE(failed.message, message);
    QVERIFY(!failed.message.isEmpty());
    QCOMPARE(page->model()->record(1).state, BatchState::Done);
    QFile log(m_work->filePath(QStringLiteral("SystemLog/批量.log")));
    QCOMPARE(log.exists(), logged);
    if (logged) {
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).startsWith(QStringLiteral("第一.apk||")));
    }
}

// Two transfers fail one after the other while nobody is there: the second
// row fails like the first, with its note and its line in the error log,
// but no second box piles onto the first.
void tst_batchwin_failures::failuresWhileABoxIsOpenAreNotBoxedAgain()
{
    useErrorLog();
    const QString first = apk(QStringLiteral("first.apk"), channel(true), 1, 511);
    const QString second = apk(QStringLiteral("second.apk"), channel(true, 1), 2, 512);
    const QString third = apk(QStringLiteral("third.apk"), channel(true, 2), 3, 513);
    QVERIFY(m_service->setFault(QStringLiteral("uploadfile.php:file"), QJsonObject {{"drop", true}, {"times", 2}}));
    BatchWin::setTickIntervalForTesting(3600000);
    auto page = openPage();
    BatchWin::setTickIntervalForTesting(40);
    choose(*page, {first, second, third});

    // The first box is left open; a second, were there one, would be closed
    // and counted.
    ModalAnswerer boxes;
    boxes.leave().close();
    {
        const Rescue rescue(kPatienceMs, closeOpenModalBox);
        page->batchTimer()->setInterval(40);
        QVERIFY(waitSettled(*page, 3, 2 * kPatienceMs));
        QVERIFY2(!rescue.fired(), "the failure's box held the queue until it was closed");
    }
    QCOMPARE(boxes.answeredCount(), 1);
    QCOMPARE(boxes.title(), QStringLiteral("error"));
    const QPointer<QWidget> box = boxes.lastDialog();
    QVERIFY(box && box->isVisible());
    grabs::grabToPng(box, QStringLiteral("batchwin_transfer_failure_box"));
    box->close();

    for (int row = 0; row < 2; ++row) {
        QCOMPARE(page->model()->record(row).state, BatchState::Failed);
        QCOMPARE(page->model()->record(row).message, QStringLiteral("网络错误"));
    }
    QFile log(m_work->filePath(QStringLiteral("SystemLog/批量.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.at(0).startsWith(QStringLiteral("first.apk||")));
    QVERIFY(lines.at(1).startsWith(QStringLiteral("second.apk||")));
}

QTEST_MAIN(tst_batchwin_failures)
#include "tst_batchwin_failures.moc"
