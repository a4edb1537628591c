// The small-package page with files that change after their check: a file
// deleted or emptied once it was queued, or changed between the page's
// hand-over and the runner's read, fails its row and the queue goes on; one
// that only became unreadable fails it too, told in the box of this machine's
// failures; a file refused so can be chosen again as a new try. Where the
// Unity and Cocos compression pages share the page's upload queue, they are
// tried alike.

#include "PackPageFixture.h"

#include "foundation/widgets/JobState.h"
#include "support/BoxesInTurn.h"
#include "support/FileModes.h"
#include "support/ModalAnswerer.h"
#include "support/Patience.h"
#include "support/RunnerFileChange.h"
#include "support/UploadedFiles.h"
#include "support/WidgetGrab.h"

#include <QMessageBox>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>

using namespace packpage;

class tst_andriod_pack_win_changedfiles : public QObject, protected PackPageFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpService(); }
    void init() { setUpCase(); }
    void cleanup() { tearDownCase(); }
    void cleanupTestCase() { tearDownService(); }

    void refusedFileFailsItsRowAndTheQueueGoesOn_data();
    void refusedFileFailsItsRowAndTheQueueGoesOn();
    void fileChangedBeforeTheRunnerReadsItFailsItsRow_data();
    void fileChangedBeforeTheRunnerReadsItFailsItsRow();
    void aRefusedFileCanBeChosenAgain_data();
    void aRefusedFileCanBeChosenAgain();
    void unreadableFilesAreEachToldInTurn_data();
    void unreadableFilesAreEachToldInTurn();
};

void tst_andriod_pack_win_changedfiles::refusedFileFailsItsRowAndTheQueueGoesOn_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QString>("reason");
    for (const char* kind : {"small package", "Unity", "Cocos"}) {
        QTest::addRow("%s: deleted", kind) << kind << true << QStringLiteral("文件打开失败");
        QTest::addRow("%s: emptied", kind) << kind << false << QStringLiteral("文件为空");
    }
}

void tst_andriod_pack_win_changedfiles::refusedFileFailsItsRowAndTheQueueGoesOn()
{
    QFETCH(QString, kind);
    QFETCH(bool, deleted);
    QFETCH(QString, reason);
    my_model model;
    StateTrail trail(&model);
    auto page = makeQueuePage(kind, model);
    page->uploadTimer()->stop();
    const QString gone = package("gone.apk");
    const QString next = package("next.apk");
    pick(*page, {gone, next});
    QCOMPARE(rowsOf(model).size(), 2);

    // The first file changes after it was queued.
    if (deleted) {
        QVERIFY(QFile::remove(gone));
    } else {
        QFile file(gone);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    page->uploadTimer()->start(50);
    QTRY_VERIFY_WITH_TIMEOUT(rowsOf(model).at(0).state == jobstate::UploadFailed, 30000);
    QVERIFY2(page->rowMessage(0).contains(reason), qPrintable(page->rowMessage(0)));
    QVERIFY2(page->rowMessage(0).contains(gone), qPrintable(page->rowMessage(0)));
    QTRY_VERIFY_WITH_TIMEOUT(!QList<int>({jobstate::Waiting, jobstate::Uploading}).contains(rowsOf(model).at(1).state),
                             60000);
    QVERIFY(rowsOf(model).at(1).state != jobstate::UploadFailed);
    // The refused row was never put back to wait.
    QCOMPARE(trail.trails.value(0).count(jobstate::Waiting), 1);
    QCOMPARE(trail.trails.value(0).last(), int(jobstate::UploadFailed));
}

void tst_andriod_pack_win_changedfiles::fileChangedBeforeTheRunnerReadsItFailsItsRow_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("unreadable"); // the note says so, not that the file changed
    for (const char* kind : {"small package", "Unity", "Cocos"}) {
        QTest::addRow("%s: deleted", kind) << kind << int(RunnerFileChange::Deleted) << false;
        QTest::addRow("%s: emptied", kind) << kind << int(RunnerFileChange::Emptied) << false;
        QTest::addRow("%s: grown", kind) << kind << int(RunnerFileChange::Grown) << false;
        // The size its check saw, but not its bytes.
        QTest::addRow("%s: rewritten", kind) << kind << int(RunnerFileChange::Rewritten) << false;
        // Its bytes as they were, but no longer readable.
        QTest::addRow("%s: unreadable", kind) << kind << int(RunnerFileChange::Unreadable) << true;
    }
}

void tst_andriod_pack_win_changedfiles::fileChangedBeforeTheRunnerReadsItFailsItsRow()
{
    QFETCH(QString, kind);
    QFETCH(int, change);
    QFETCH(bool, unreadable);
    // Before the page's threads: they read the package as a user does.
    FileModesObeyed obeyed;
    QVERIFY(obeyed.isActive());
    my_model model;
    StateTrail trail(&model);
    auto page = makeQueuePage(kind, model);
    page->uploadTimer()->stop();
    const QString changed = package("changed.apk");
    const auto readable = qScopeGuard([changed] { QFile::setPermissions(changed, QFile::ReadOwner | QFile::WriteOwner); });
    const QString next = package("next.apk");
    pick(*page, {changed, next});
    QCOMPARE(rowsOf(model).size(), 2);

    // The page hands the file over as its check read it; it changes before
    // the runner reads it, so only the runner can refuse it.
    RunnerFileChange changing(changed, RunnerFileChange::Change(change));
    // A file changed is told in its row alone; one that only became
    // unreadable, in the box of this machine's failures as well, at once.
    ModalAnswerer boxes;
    if (unreadable)
        boxes.leave();
    const auto closeBoxes = closeModalBoxesAtTheEnd();
    page->uploadTimer()->start(50);
    QTRY_VERIFY_WITH_TIMEOUT(rowsOf(model).at(0).state == jobstate::UploadFailed, 30000);
    QCOMPARE(changing.count(), 1);
    QVERIFY(changing.changed());
    const QString unreadableNote = QStringLiteral("文件无法读取（没有读取权限），上传已停止。");
    QCOMPARE(page->rowMessage(0), unreadable ? unreadableNote : uploadedfiles::changedSinceCheckText(changed));
    QCOMPARE(trail.trails.value(0), (QList<int> {jobstate::Waiting, jobstate::Uploading, jobstate::UploadFailed}));
    if (unreadable) {
        QVERIFY2(boxes.done(), qPrintable("no box told the unreadable file. " + boxes.error()));
        QCOMPARE(boxes.title(), QStringLiteral("错误"));
        QCOMPARE(boxes.text(), QStringLiteral("文件 %1 未能上传：%2\n\n处理后重新选择该文件即可。").arg(changed, unreadableNote));
    }

    // The next row still goes up and is saved, while the box stands.
    QTRY_VERIFY_WITH_TIMEOUT(!QList<int>({jobstate::Waiting, jobstate::Uploading}).contains(rowsOf(model).at(1).state),
                             60000);
    QVERIFY(rowsOf(model).at(1).state != jobstate::UploadFailed);
    QCOMPARE(boxes.toldCount(), unreadable ? 1 : 0);
}

void tst_andriod_pack_win_changedfiles::aRefusedFileCanBeChosenAgain_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("saved");
    QTest::addColumn<bool>("unreadable"); // its read permission taken while it waits, else saved again
    const QList<QPair<QString, int>> kinds {
        {"small package", jobstate::Making}, {"Unity", jobstate::Compressing}, {"Cocos", jobstate::Compressing}};
    for (const auto& kind : kinds) {
        QTest::addRow("%s: touched", qPrintable(kind.first)) << kind.first << kind.second << false;
        QTest::addRow("%s: unreadable while it waits", qPrintable(kind.first)) << kind.first << kind.second << true;
    }
}

void tst_andriod_pack_win_changedfiles::aRefusedFileCanBeChosenAgain()
{
    QFETCH(QString, kind);
    QFETCH(int, saved);
    QFETCH(bool, unreadable);
    // Before the page's threads: they read the package as a user does.
    FileModesObeyed obeyed;
    QVERIFY(obeyed.isActive());
    my_model model;
    StateTrail trail(&model);
    auto page = makeQueuePage(kind, model);
    page->uploadTimer()->stop();
    page->pollTimer()->stop();
    const QString path = package("touched.apk");
    const auto readable = qScopeGuard([path] { QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner); });
    pick(*page, {path});
    QCOMPARE(rowsOf(model).size(), 1);

    // Saved again as it was after its check: the same content, refused all
    // the same. Or no longer readable: not changed, but this machine's to
    // mend, which the box says at once.
    const auto closeBoxes = closeModalBoxesAtTheEnd();
    ModalAnswerer told;
    QString note;
    if (unreadable) {
        QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
        told.leave();
        note = QStringLiteral("文件无法读取（没有读取权限），上传已停止。");
    } else {
        QVERIFY(uploadedfiles::touch(path));
        note = QStringLiteral("文件在检查之后已被改动或删除，未上传，请重新选择文件，检查通过后再上传：%1").arg(path);
    }
    page->uploadTimer()->start(50);
    QTRY_VERIFY_WITH_TIMEOUT(rowsOf(model).at(0).state == jobstate::UploadFailed, kPatienceMs);
    // Later ticks leave the row as it is: no second try, no second box.
    QSignalSpy ticks(page->uploadTimer(), &QTimer::timeout);
    QTRY_VERIFY(ticks.count() >= 3);
    page->uploadTimer()->stop();
    QCOMPARE(trail.trails.value(0).last(), int(jobstate::UploadFailed));
    QCOMPARE(trail.trails.value(0).count(jobstate::UploadFailed), 1);
    QCOMPARE(page->rowMessage(0), note);
    if (unreadable) {
        QVERIFY2(told.done(), qPrintable("no box told the unreadable file. " + told.error()));
        QCOMPARE(told.title(), QStringLiteral("错误"));
        QCOMPARE(told.text(), QStringLiteral("文件 %1 未能上传：%2\n\n处理后重新选择该文件即可。").arg(path, note));
        grabs::grabToPng(told.lastDialog(), QStringLiteral("unreadable_while_it_waits_%1").arg(kind).replace(' ', '_'));
        QVERIFY(told.lastDialog());
        told.lastDialog()->close();
    }
    QCOMPARE(told.toldCount(), unreadable ? 1 : 0);

    // 查看 tells just that: no log to send anybody.
    {
        ModalAnswerer view(QMessageBox::Ok, [kind](QWidget* box) {
            grabs::grabToPng(box, QStringLiteral("refused_file_note_%1").arg(kind).replace(' ', '_'));
        });
        page->slot_click_view(model.index(0, JobUploadPage::kViewColumn));
        QVERIFY2(view.done(), qPrintable(view.error()));
        QCOMPARE(view.text(), note);
        QVERIFY(m_revealed.isEmpty());
    }

    // Mended and chosen again, it is a new try: no box, a row of its own,
    // and it goes up.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    {
        ModalAnswerer none;
        pick(*page, {path});
        QCOMPARE(none.toldCount(), 0);
    }
    QCOMPARE(rowsOf(model).size(), 2);
    QCOMPARE(rowsOf(model).at(1).md5, uploadedfiles::md5Of(path));
    page->uploadTimer()->start(50);
    QTRY_VERIFY_WITH_TIMEOUT(trail.trails.value(1).contains(saved), kPatienceMs);
    QCOMPARE(trail.trails.value(1).mid(0, 3), (QList<int> {jobstate::Waiting, jobstate::Uploading, saved}));
    QCOMPARE(rowsOf(model).at(0).state, int(jobstate::UploadFailed));

    // While that row stands, the same file is queued already.
    ModalAnswerer duplicate(QMessageBox::Ok);
    pick(*page, {path}, &duplicate);
    QCOMPARE(duplicate.text(), QStringLiteral("队列中已包含相同的MD5 文件名 %1").arg(path));
    QCOMPARE(rowsOf(model).size(), 2);
}

void tst_andriod_pack_win_changedfiles::unreadableFilesAreEachToldInTurn_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("small package") << "small package";
    QTest::newRow("Unity") << "Unity";
}

// Two queued packages become unreadable while they wait; the box of the
// first is still open as the second fails. The second is told once the
// first is answered: each names a file the user must mend.
void tst_andriod_pack_win_changedfiles::unreadableFilesAreEachToldInTurn()
{
    QFETCH(QString, kind);
    FileModesObeyed obeyed;
    QVERIFY(obeyed.isActive());
    my_model model;
    auto page = makeQueuePage(kind, model);
    page->uploadTimer()->stop();
    page->pollTimer()->stop();
    const QStringList paths {package("first.apk"), package("second.apk")};
    const auto readable = qScopeGuard([paths] {
        for (const QString& path : paths)
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    });
    pick(*page, paths);
    QCOMPARE(rowsOf(model).size(), 2);
    for (const QString& path : paths)
        QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));

    const auto closeBoxes = closeModalBoxesAtTheEnd();
    BoxesInTurn boxes;
    page->uploadTimer()->start(50);
    QTRY_VERIFY_WITH_TIMEOUT(rowsOf(model).at(0).state == jobstate::UploadFailed
                                 && rowsOf(model).at(1).state == jobstate::UploadFailed,
                             kPatienceMs);
    QVERIFY2(boxes.readBoth(), qPrintable(boxes.error()));
    const QStringList texts = boxes.texts();
    const QString said = QStringLiteral("文件 %1 未能上传：文件无法读取（没有读取权限），上传已停止。\n\n处理后重新选择该文件即可。");
    QCOMPARE(texts, (QStringList {said.arg(paths.at(0)), said.arg(paths.at(1))}));
}

QTEST_MAIN(tst_andriod_pack_win_changedfiles)
#include "tst_andriod_pack_win_changedfiles.moc"
