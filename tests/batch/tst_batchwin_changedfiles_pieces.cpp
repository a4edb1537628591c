// The batch update page against the local stand-in when a package queued to
// go up in pieces changes before it goes: emptied, deleted, replaced by
// another package or rewritten, its row fails with the reason and the queue
// goes on. The road of whole files: tst_batchwin_changedfiles.

#include "BatchWinFixture.h"

class tst_batchwin_changedfiles_pieces : public QObject, protected BatchWinFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpService(); }
    void init() { setUpCase(); }
    void cleanup() { tearDownCase(); }

    void emptiedPackageFailsWithItsReasonAndTheQueueGoesOn();
    void packageGoneAfterItWasQueuedFailsWithoutABox_data() { changedFileRows(false); }
    void packageGoneAfterItWasQueuedFailsWithoutABox() { queuedPackageChanges(); }
};

void tst_batchwin_changedfiles_pieces::emptiedPackageFailsWithItsReasonAndTheQueueGoesOn()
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
    QCOMPARE(none.toldCount(), 0);
}

QTEST_MAIN(tst_batchwin_changedfiles_pieces)
#include "tst_batchwin_changedfiles_pieces.moc"
