// The batch update page against the local stand-in when a queued package
// changes before it goes up: emptied, deleted, moved, replaced by another
// package or rewritten, its row fails with the reason and the queue goes on.

#include "BatchWinFixture.h"

class tst_batchwin_changedfiles : public QObject, protected BatchWinFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpService(); }
    void init() { setUpCase(); }
    void cleanup() { tearDownCase(); }

    void emptiedPackageFailsWithItsReasonAndTheQueueGoesOn();
    void packageGoneAfterItWasQueuedFailsWithoutABox_data();
    void packageGoneAfterItWasQueuedFailsWithoutABox();
};

void tst_batchwin_changedfiles::emptiedPackageFailsWithItsReasonAndTheQueueGoesOn()
{
    const QString first = apk(QStringLiteral("emptied.apk"), channel(false), 1, 601);
    const QString second = apk(QStringLiteral("next.apk"), channel(false, 1), 2, 602);
    BatchWin::setTickIntervalForTesting(3600000);
    auto page = openPage();
    BatchWin::setTickIntervalForTesting(40);
    choose(*page, {first, second});

    // The first package is emptied after it was queued: the runner refuses
    // it, and its row fails with that reason, not as a network error.
    QFile emptied(first);
    QVERIFY(emptied.open(QIODevice::WriteOnly | QIODevice::Truncate));
    emptied.close();
    ModalAnswerer none;
    page->batchTimer()->setInterval(40);
    QVERIFY(waitSettled(*page, 2));
    const batch_item_data failed = page->model()->record(0);
    QCOMPARE(failed.state, BatchState::Failed);
    QVERIFY2(failed.message.contains(QStringLiteral("文件为空")), qPrintable(failed.message));
    QCOMPARE(page->model()->record(1).state, BatchState::Done);
    QCOMPARE(none.answeredCount(), 0);
}

void tst_batchwin_changedfiles::packageGoneAfterItWasQueuedFailsWithoutABox_data()
{
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("reason"); // %1: the queued path
    QTest::newRow("whole: deleted") << true << "deleted" << QStringLiteral("文件打开失败：%1（文件不存在）。修正后重新选择该文件即可。");
    QTest::newRow("whole: emptied") << true << "emptied" << QStringLiteral("文件为空，无法上传：%1");
    QTest::newRow("whole: moved") << true << "moved" << QStringLiteral("文件打开失败：%1（文件不存在）。修正后重新选择该文件即可。");
    // Emptied on this road: emptiedPackageFailsWithItsReasonAndTheQueueGoesOn.
    QTest::newRow("pieces: deleted") << false << "deleted" << QStringLiteral("文件打开失败：%1（文件不存在）。修正后重新选择该文件即可。");
    // Still there, but not the package its check passed: another channel's
    // package under its name, or other bytes of the same size.
    const QString changed = uploadedfiles::changedSinceCheckText(QStringLiteral("%1"));
    QTest::newRow("whole: replaced by another package") << true << "replaced" << changed;
    QTest::newRow("whole: rewritten") << true << "rewritten" << changed;
    QTest::newRow("pieces: replaced by another package") << false << "replaced" << changed;
    QTest::newRow("pieces: rewritten") << false << "rewritten" << changed;
}

void tst_batchwin_changedfiles::packageGoneAfterItWasQueuedFailsWithoutABox()
{
    QFETCH(bool, whole);
    QFETCH(QString, change);
    QFETCH(QString, reason);
    useErrorLog();

    const QString gone = apk(QStringLiteral("gone.apk"), channel(whole), 1, 701);
    const QString next = apk(QStringLiteral("next.apk"), channel(whole, 1), 2, 702);
    BatchWin::setTickIntervalForTesting(3600000);
    auto page = openPage();
    BatchWin::setTickIntervalForTesting(40);
    choose(*page, {gone, next});
    QCOMPARE(page->model()->rowCount(), 2);

    // The first package changes after it was queued.
    const QString checkedMd5 = uploadedfiles::md5Of(gone);
    if (change == QLatin1String("deleted")) {
        QVERIFY(QFile::remove(gone));
    } else if (change == QLatin1String("replaced")) {
        QVERIFY(uploadedfiles::replaceWith(gone, apk(QStringLiteral("replacement.apk"), channel(whole, 2), 1, 703)));
    } else if (change == QLatin1String("rewritten")) {
        QVERIFY(uploadedfiles::rewriteInPlace(gone));
    } else if (change == QLatin1String("moved")) {
        QVERIFY(QFile::rename(gone, m_work->filePath(QStringLiteral("gone-elsewhere.apk"))));
    } else {
        QFile emptied(gone);
        QVERIFY(emptied.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }

    // Nobody is there to click: a box would be closed and counted.
    ModalAnswerer none;
    none.close();
    page->batchTimer()->setInterval(40);
    QVERIFY(waitSettled(*page, 2));
    QCOMPARE(none.answeredCount(), 0);
    // No transfer failed: the error log has no line.
    QVERIFY(!QFile::exists(m_work->filePath(QStringLiteral("SystemLog/批量.log"))));
    const batch_item_data failed = page->model()->record(0);
    QCOMPARE(failed.state, BatchState::Failed);
    QCOMPARE(failed.message, reason.arg(gone));
    QCOMPARE(page->model()->record(1).state, BatchState::Done);

    // Nothing of the first package was sent; the second was registered.
    const QList<QJsonObject> sent = actions(QStringLiteral("uploadfile.php"), whole ? QStringLiteral("file")
                                                                                    : QStringLiteral("chunksMerge"));
    QCOMPARE(sent.size(), 1);
    const QList<QJsonObject> registered = actions(QStringLiteral("mvtool.php"), QStringLiteral("batchUpload"));
    QCOMPARE(registered.size(), 1);
    QCOMPARE(registered.first().value("map").toObject().value("md5sum").toString(), page->model()->record(1).md5);
    if (QFile::exists(gone)) {
        const QStringList digests = uploadedfiles::journalledDigests(*m_service);
        QVERIFY(!digests.contains(checkedMd5));
        QVERIFY(!digests.contains(uploadedfiles::md5Of(gone)));
    }
}

QTEST_MAIN(tst_batchwin_changedfiles)
#include "tst_batchwin_changedfiles.moc"
