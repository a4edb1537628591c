// The batch update page against the local stand-in when a package queued to
// go up whole changes before it goes: deleted, emptied, moved, replaced by
// another package or rewritten, its row fails with the reason and the queue
// goes on. The road in pieces: tst_batchwin_changedfiles_pieces.

#include "BatchWinFixture.h"

class tst_batchwin_changedfiles : public QObject, protected BatchWinFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpService(); }
    void init() { setUpCase(); }
    void cleanup() { tearDownCase(); }

    void packageGoneAfterItWasQueuedFailsWithoutABox_data() { changedFileRows(true); }
    void packageGoneAfterItWasQueuedFailsWithoutABox() { queuedPackageChanges(); }
};

QTEST_MAIN(tst_batchwin_changedfiles)
#include "tst_batchwin_changedfiles.moc"
