// The batch update page's failures against the local stand-in: a dropped or
// refused upload or registration marks its row and the queue goes on,
// failures on the way that come while a box is open are not boxed again, and
// this machine's failures, each naming a file to mend, wait for their turn.

#include "BatchWinFixture.h"

#include "foundation/transfer/PiecesManage.h"
#include "foundation/widgets/MsgDialog.h"
#include "support/BoxesInTurn.h"
#include "support/FileModes.h"
#include "support/HeldRequest.h"
#include "support/LocalUploadFault.h"

#include <QScopeGuard>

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
    void aRowThatFailedBeforeItsPackageWentUpFreesItsFile_data();
    void aRowThatFailedBeforeItsPackageWentUpFreesItsFile();
    void aSecondUnreadablePackageIsToldInItsTurn();
    void transferFailureBoxOpensApartFromAStandingBox();
    void failureOfThisMachineIsToldInItsOwnWords_data();
    void failureOfThisMachineIsToldInItsOwnWords();
    void failureOfADeletedRowIsNotBoxed_data();
    void failureOfADeletedRowIsNotBoxed();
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

void tst_batchwin_failures::aRowThatFailedBeforeItsPackageWentUpFreesItsFile_data()
{
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QString>("where");   // a fault's key, or "unreadable": the file loses its read permission
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("message"); // of the failed row; %1: the path
    QTest::addColumn<QString>("told");    // the box that comes at once, %1: the path; empty: none
    QTest::addColumn<QString>("title");   // of that box
    QTest::addColumn<bool>("freed");      // the same file chosen again is a new row

    // Nothing of it was read: not changed, all the same this machine's to mend.
    const QString unreadable = QStringLiteral("文件无法读取（没有读取权限），上传已停止。");
    const QString unreadableTold = QStringLiteral("文件 %1 未能上传：%2\n\n处理后重新选择该文件即可。").arg("%1", unreadable);
    const QString lost = QStringLiteral("文件 %1 上传失败，该行已标为热更失败。\n"
                                        "重新选择该文件即可重新上传，队列中的其他文件会继续上传。\n\n"
                                        "原因：请检查网络是否断开");
    const QJsonObject dropped {{"drop", true}, {"times", 1}};
    const auto refused = [](const char* code, const char* msg) {
        return QJsonObject {{"reply", QJsonObject {{"code", code}, {"msg", msg}, {"data", ""}}}, {"times", 1}};
    };
    QTest::newRow("pieces: unreadable while it waits") << false << "unreadable" << QJsonObject() << unreadable
                                                       << unreadableTold << "错误" << true;
    QTest::newRow("whole: unreadable while it waits") << true << "unreadable" << QJsonObject() << unreadable
                                                      << unreadableTold << "错误" << true;
    QTest::newRow("pieces: a piece lost on the way") << false << "uploadfile.php:piece" << dropped << "网络错误" << lost
                                                     << "error" << true;
    QTest::newRow("whole: lost on the way") << true << "uploadfile.php:file" << dropped << "网络错误" << lost << "error"
                                            << true;
    QTest::newRow("refused before it went up") << true << "mvtool.php:batchmeta" << refused("3", "渠道不存在")
                                               << "渠道不存在" << "" << "" << true;
    QTest::newRow("pieces: join refused") << false << "uploadfile.php:chunksMerge"
                                          << QJsonObject {{"reply", QJsonObject {{"code", 5}, {"msg", "文件校验失败"}, {"data", ""}}},
                                                          {"times", 1}}
                                          << "文件校验失败" << "" << "" << true;
    // The package went up, but nothing stands on it.
    QTest::newRow("registration refused") << true << "mvtool.php:batchUpload" << refused("6", "没有等待发布的批量更新")
                                          << "没有等待发布的批量更新" << "" << "" << true;
    // The service may have registered it: its row keeps the file.
    const QString registrationLost = QStringLiteral("请求功能:\tGet_List\n\n错误信息:\t连接在回复传完之前被关闭"
                                                    "（收到 8 / 1048576 字节）。\n\n错误代码:\t2");
    QTest::newRow("registration's reply lost") << true << "mvtool.php:batchUpload" << dropped << registrationLost
                                               << registrationLost << "错误" << false;
}

// The advice of a failed row ("修正后重新选择该文件即可") holds: a row that
// failed before its package went up, or whose registration the service
// refused, lets its file go, and the same file chosen again is a new row that
// goes up whole, beside the failed one and its note. A row whose registration
// the service may hold (its reply was lost) keeps its file.
void tst_batchwin_failures::aRowThatFailedBeforeItsPackageWentUpFreesItsFile()
{
    QFETCH(bool, whole);
    QFETCH(QString, where);
    QFETCH(QJsonObject, fault);
    QFETCH(QString, message);
    QFETCH(QString, told);
    QFETCH(QString, title);
    QFETCH(bool, freed);
    setPieceRetries(0);
    setPieceRetryDelayMs(1);

    const QString path = apk(QStringLiteral("again.apk"), channel(whole), 1, 801);
    // Root meets the file's mode too; before the page starts its workers.
    FileModesObeyed obeyed;
    QVERIFY(obeyed.isActive());
    const auto readable = qScopeGuard([path] { QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner); });
    BatchWin::setTickIntervalForTesting(3600000);
    auto page = openPage();
    BatchWin::setTickIntervalForTesting(40);
    choose(*page, {path});
    QCOMPARE(page->model()->rowCount(), 1);

    if (where == QLatin1String("unreadable"))
        QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
    else
        QVERIFY(m_service->setFault(where, fault));
    {
        ModalAnswerer box;
        if (!told.isEmpty())
            box.press(QMessageBox::Ok);
        page->batchTimer()->setInterval(40);
        QVERIFY(waitSettled(*page, 1));
        if (!told.isEmpty()) {
            // The box opens as the row fails: it is there now, or never.
            QVERIFY2(box.waitDone(5000), qPrintable("no box told the failure. " + box.error()));
            QCOMPARE(box.title(), title);
            QCOMPARE(box.text(), told.arg(QDir::toNativeSeparators(path)));
            // Once: the queue did not try the row again.
            QCOMPARE(box.toldCount(), 1);
        }
    }
    const batch_item_data failed = page->model()->record(0);
    QCOMPARE(failed.state, BatchState::Failed);
    QCOMPARE(failed.message, message.arg(path));

    // Mended, and chosen again.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    const QString md5 = uploadedfiles::md5Of(path);
    QStringList refusals;
    choose(*page, {path}, freed ? 0 : 1, &refusals);
    if (!freed) {
        QVERIFY2(refusals == QStringList {QStringLiteral("队列中已经存在相同MD5的文件")},
                 qPrintable(QStringLiteral("the row whose package went up let its file go; told: ") + refusals.join('|')));
        QCOMPARE(page->model()->rowCount(), 1);
        QCOMPARE(actions(QStringLiteral("mvtool.php"), QStringLiteral("batchmeta")).size(), 1);
        return;
    }
    QVERIFY2(page->model()->rowCount() == 2, "the failed row kept its file: the same file chosen again was refused");
    QVERIFY(waitSettled(*page, 2));
    QCOMPARE(page->model()->record(0).state, BatchState::Failed);
    QCOMPARE(page->model()->record(0).message, message.arg(path));
    const batch_item_data again = page->model()->record(1);
    QCOMPARE(again.state, BatchState::Done);
    QCOMPARE(again.md5, failed.md5);

    // It went up whole: the file the service registered is the chosen one.
    const QList<QJsonObject> registered = actions(QStringLiteral("mvtool.php"), QStringLiteral("batchUpload"));
    // A refused registration of the failed row came before it.
    QCOMPARE(registered.size(), where == QLatin1String("mvtool.php:batchUpload") ? 2 : 1);
    const QJsonObject map = registered.last().value("map").toObject();
    QCOMPARE(map.value("md5sum").toString(), md5);
    QCOMPARE(uploadedfiles::storedMd5(*m_service, map.value("fid").toString()), md5);

    // The failed row and the new try of its file have the same MD5: a
    // delete takes the row clicked, whichever comes first.
    const auto deleteRow = [&page](int row) {
        ModalAnswerer confirm(QMessageBox::Ok);
        page->on_table_click(page->model()->index(row, BatchModel::Delete));
        QVERIFY2(confirm.done(), qPrintable(confirm.error()));
    };
    deleteRow(1);
    QCOMPARE(page->model()->rowCount(), 1);
    QVERIFY2(page->model()->record(0).state == BatchState::Failed, "deleting the new try took the failed row of its file");
    QCOMPARE(page->model()->record(0).message, message.arg(path));

    // Chosen once more, and the failed row deleted this time.
    choose(*page, {path});
    QCOMPARE(page->model()->rowCount(), 2);
    QVERIFY(waitSettled(*page, 2));
    QCOMPARE(page->model()->record(1).state, BatchState::Done);
    deleteRow(0);
    QCOMPARE(page->model()->rowCount(), 1);
    QVERIFY2(page->model()->record(0).state == BatchState::Done, "deleting the failed row took the new try of its file");
}

// Two queued packages lose their read permission before their pieces go up.
// The first one's box is left open: the second one's failure is not lost
// behind it, but shown once it is answered, and each box names its own file.
void tst_batchwin_failures::aSecondUnreadablePackageIsToldInItsTurn()
{
    const QString first = apk(QStringLiteral("unreadable-first.apk"), channel(false), 1, 531);
    const QString second = apk(QStringLiteral("unreadable-second.apk"), channel(false, 1), 2, 532);
    // Root meets the files' modes too; before the page starts its workers.
    FileModesObeyed obeyed;
    QVERIFY(obeyed.isActive());
    const auto readable = qScopeGuard([first, second] {
        for (const QString& path : {first, second})
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    });
    BatchWin::setTickIntervalForTesting(3600000);
    auto page = openPage();
    BatchWin::setTickIntervalForTesting(40);
    choose(*page, {first, second});
    QCOMPARE(page->model()->rowCount(), 2);
    QVERIFY(QFile::setPermissions(first, QFile::WriteOwner));
    QVERIFY(QFile::setPermissions(second, QFile::WriteOwner));

    BoxesInTurn boxes;
    page->batchTimer()->setInterval(40);
    QVERIFY(waitSettled(*page, 2));
    for (int row = 0; row < 2; ++row)
        QCOMPARE(page->model()->record(row).state, BatchState::Failed);
    QVERIFY2(boxes.readBoth(), qPrintable(boxes.error()));
    QStringList texts = boxes.texts();
    texts.sort();
    const QString text = QStringLiteral("文件 %1 未能上传：文件无法读取（没有读取权限），上传已停止。\n\n"
                                        "处理后重新选择该文件即可。");
    QStringList expected {text.arg(QDir::toNativeSeparators(first)), text.arg(QDir::toNativeSeparators(second))};
    expected.sort();
    QCOMPARE(texts, expected);
}

// The box of a failed transfer opens apart from a box that stands already
// (another page's, say), down and right of it, so that its title stays in sight.
void tst_batchwin_failures::transferFailureBoxOpensApartFromAStandingBox()
{
    const QString path = apk(QStringLiteral("lost.apk"), channel(true), 1, 811);
    BatchWin::setTickIntervalForTesting(3600000);
    auto page = openPage();
    BatchWin::setTickIntervalForTesting(40);
    // A box opens centred over the page. The page is small enough that such
    // a box and the cascade after the standing one fit the offscreen screen
    // (800 x 600).
    page->setGeometry(0, 0, 760, 400);
    page->show();
    choose(*page, {path});
    QVERIFY(m_service->setFault(QStringLiteral("uploadfile.php:file"), QJsonObject {{"drop", true}, {"times", 1}}));

    ModalAnswerer boxes;
    boxes.leave().leave();
    MsgDialog* standing = new_information_box(page.get(), QStringLiteral("提示"), QStringLiteral("另一个页面的提示"),
                                              QMessageBox::Ok);
    standing->setAttribute(Qt::WA_DeleteOnClose);
    standing->show();
    QTRY_COMPARE(boxes.answeredCount(), 1);
    // Its title bar across the page's centre, where the next box would open.
    standing->move(page->frameGeometry().center().x() - standing->frameGeometry().width() / 2,
                   page->frameGeometry().center().y() - 15);
    page->batchTimer()->setInterval(40);
    QVERIFY(waitSettled(*page, 1));
    QTRY_COMPARE(boxes.answeredCount(), 2);
    const QPointer<QWidget> failure = boxes.lastDialog();
    QVERIFY(failure && failure->isVisible());
    QCOMPARE(boxes.title(), QStringLiteral("error"));
    const QRect standingTitle(standing->frameGeometry().topLeft(), QSize(standing->frameGeometry().width(), 30));
    QVERIFY2(!failure->frameGeometry().intersects(standingTitle),
             qPrintable(QStringLiteral("the failure's box at %1,%2 covers the title bar of the box at %3,%4")
                            .arg(failure->frameGeometry().x())
                            .arg(failure->frameGeometry().y())
                            .arg(standingTitle.x())
                            .arg(standingTitle.y())));
    grabs::grabToPng(failure, QStringLiteral("batchwin_transfer_failure_apart"));
    failure->close();
    standing->close();
}

void tst_batchwin_failures::failureOfThisMachineIsToldInItsOwnWords_data()
{
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QString>("cause");   // LocalUploadFault's
    QTest::addColumn<QString>("message"); // %1: the working folder; %2: the package's name
    QTest::newRow("piece folder cannot be written")
        << false << "piece folder" << "无法写入分片目录 %1/tmpPiece，请检查磁盘空间和权限。";
    QTest::newRow("piece gone before it is sent")
        << false << "piece gone" << "分片文件读取失败，上传已停止：%1/tmpPiece/0/%2（文件不存在）";
    // Neither changed nor deleted: it says what happened, whether it went
    // in pieces or whole (its bar at 100%).
    const QString unreadable = QStringLiteral("文件无法读取（没有读取权限），上传已停止。");
    QTest::newRow("pieces: package unreadable once it went up") << false << "file unreadable" << unreadable;
    QTest::newRow("whole: package unreadable once it went up") << true << "file unreadable" << unreadable;
}

// A package that fails on this machine, not on the way: its row says why,
// not "网络错误", and so does the box.
void tst_batchwin_failures::failureOfThisMachineIsToldInItsOwnWords()
{
    QFETCH(bool, whole);
    QFETCH(QString, cause);
    QFETCH(QString, message);
    // Before the page's threads: they read the package as a user does.
    FileModesObeyed obeyed;
    QVERIFY(obeyed.isActive());
    useErrorLog();
    const QString path = apk(QStringLiteral("machine-%1.apk").arg(cause).replace(' ', '-'), channel(whole), 1, 521);
    BatchWin::setTickIntervalForTesting(3600000);
    auto page = openPage();
    BatchWin::setTickIntervalForTesting(40);
    choose(*page, {path});
    const QString said = message.arg(m_work->path(), QFileInfo(path).fileName());
    LocalUploadFault fault(cause, *m_service, path);
    QVERIFY(fault.isSet());

    ModalAnswerer boxes;
    boxes.leave();
    page->batchTimer()->setInterval(40);
    QVERIFY(waitSettled(*page, 1, 2 * kPatienceMs));
    QCOMPARE(page->model()->record(0).state, BatchState::Failed);
    QCOMPARE(page->model()->record(0).message, said);
    // The box comes with the row's failure.
    QVERIFY2(boxes.done(), qPrintable("no box told the failure. " + boxes.error()));
    QCOMPARE(boxes.title(), QStringLiteral("错误"));
    QCOMPARE(boxes.text(), QStringLiteral("文件 %1 未能上传：%2\n\n处理后重新选择该文件即可。").arg(path, said));
    QCOMPARE(boxes.toldCount(), 1);
    // Nothing of it was registered.
    QVERIFY(actions(QStringLiteral("mvtool.php"), QStringLiteral("batchUpload")).isEmpty());
    const QPointer<QWidget> box = boxes.lastDialog();
    QVERIFY(box && box->isVisible());
    if (cause == "file unreadable")
        grabs::grabToPng(box, QStringLiteral("batchwin_unreadable_") + (whole ? "whole" : "pieces"));
    box->close();
}

void tst_batchwin_failures::failureOfADeletedRowIsNotBoxed_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("on this machine") << "this machine";
    QTest::newRow("on the way") << "the way";
}

// The confirmation of a delete says that an upload under way goes on: when
// it then fails, on this machine or on the way, its row is gone, and no box
// names a file nobody sees any more.
void tst_batchwin_failures::failureOfADeletedRowIsNotBoxed()
{
    QFETCH(QString, failure);
    setPieceRetries(0);
    setPieceRetryDelayMs(1);
    const QString name = QStringLiteral("deleted-%1.apk").arg(QString(failure).replace(' ', '-'));
    const QString path = apk(name, channel(false), 1, 522);
    BatchWin::setTickIntervalForTesting(3600000);
    auto page = openPage();
    BatchWin::setTickIntervalForTesting(40);
    choose(*page, {path});
    HeldRequest check(*m_service, QStringLiteral("uploadfile.php"), QStringLiteral("chunkCheck"), 1);
    QVERIFY(check.isSet());
    if (failure == QLatin1String("the way"))
        QVERIFY(m_service->setFault(QStringLiteral("uploadfile.php:piece"), QJsonObject {{"drop", true}}));
    ModalAnswerer none;
    page->batchTimer()->setInterval(40);
    QTRY_VERIFY_WITH_TIMEOUT(check.arrived() > 0, kPatienceMs);
    // On this machine, the piece goes while the service is asked whether it
    // holds it; the row goes with the user's delete.
    if (failure == QLatin1String("this machine"))
        QVERIFY(QFile::remove(m_work->filePath(QStringLiteral("tmpPiece/0/") + name)));
    page->model()->removeRecord(0);
    check.release();
    QTRY_VERIFY_WITH_TIMEOUT(!PiecesManage::instance()->isReserved() && !page->isRequestInFlight(), kPatienceMs);
    QTest::qWait(50);
    QCOMPARE(none.toldCount(), 0);
    QCOMPARE(page->model()->rowCount(), 0);
}

QTEST_MAIN(tst_batchwin_failures)
#include "tst_batchwin_failures.moc"
