// The file-check coordinator's two-worker check (the inspection beside the
// archive test), on real packages through the stand-in tools; and on which
// threads every check runs its tools.

#include "FileCheckRig.h"

// Exercises the check that has two worker threads look at the same file and joins their verdicts
// into one answer. The tests send it single files, several files in one request and several
// requests in a row, wait in settle(), and compare what the Rig gathered. Between them they hold
// the coordinator to one answer per file, in the order the files were sent, with no verdict
// carried over from another file. The last test hooks the tool runner to record which thread
// starts which tool, for this check and for the one-thread checks.
class tst_filecheck_twoworkers : public QObject, protected FileCheckFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpPackages(); }
    void cleanup() { tearDownCase(); }

    void startCheckFileSlot_data();
    void startCheckFileSlot();
    void passingFileCarriesItsInspection();
    void threeFilesWhereTheSecondFails();
    void verdictsStayWithTheirFile();
    void requestsWaitTheirTurn();
    void damagedFilesAreAnsweredOnce_data();
    void damagedFilesAreAnsweredOnce();
    void checksNeverRunOnTheGuiThread();
};

void tst_filecheck_twoworkers::startCheckFileSlot_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expected"); // in any order

    QTest::newRow("ids match") << "good.apk" << QStringList {"checkMd5Sig %1"};
    // In this row and the next two the inspection is what refuses the file. A sound archive must
    // not outweigh that.
    QTest::newRow("wrong main channel id")
        << "wrongchid.apk" << QStringList {"updateQMessageBoxSig 文件 %1 渠道号不匹配,请确认后上传"};
    QTest::newRow("wrong secid") << "wrongsecid.apk"
                                 << QStringList {"updateQMessageBoxSig 文件 %1 movane_secid不匹配,请确认后上传"};
    QTest::newRow("empty ClientChId")
        << "emptyclient.apk" << QStringList {"updateQMessageBoxSig 文件 %1 clientchid不能为空,请确认后上传"};
    // The reverse case: the inspection can read the manifest, so the archive test alone has to
    // turn the joined answer into a refusal.
    QTest::newRow("entry damaged, manifest readable")
        << "damaged.apk" << QStringList {"updateQMessageBoxSig 文件 %1 损坏，请检查文件后再上传"};
    // Both tests refuse these; the page hears it once.
    QTest::newRow("cut short") << "truncated.apk"
                               << QStringList {"updateQMessageBoxSig 文件 %1 损坏，请检查文件后再上传"};
    QTest::newRow("not a package") << "text.apk"
                                   << QStringList {"updateQMessageBoxSig 文件 %1 损坏，请检查文件后再上传"};
}

void tst_filecheck_twoworkers::startCheckFileSlot()
{
    QFETCH(QString, file);
    QFETCH(QStringList, expected);
    Rig rig;
    const QString full = path(file);
    rig.send([full](LogicalProcessThread* c) { c->startCheckFileSlot({full}, kChid); });
    QVERIFY(rig.settle());
    // Sorting drops the order but keeps duplicates, so a file answered twice still fails here.
    QCOMPARE(sorted(rig.answers), sorted(expand(expected, file)));
}

void tst_filecheck_twoworkers::passingFileCarriesItsInspection()
{
    Rig rig;
    const QString full = path("good.apk");
    rig.send([full](LogicalProcessThread* c) { c->startCheckFileSlot({full}, kChid); });
    QVERIFY(rig.settle());
    QCOMPARE(rig.answers, QStringList {"checkMd5Sig " + full});
    // The whole object is compared, so an added, missing or renamed key fails. The version codes
    // are strings ("1", not 1), and the last three keys must be present even though they are
    // empty.
    const QJsonObject expected {{"mainchid", kChid}, {"Movane_secid", kSecid}, {"clientchid", "store01"},
                                {"vercode", "1"},    {"version", "1.0"}, {"movane_vercode", "1"}, {"versionCode", "1"},
                                {"sdktype", ""},     {"sdkver", ""},     {"show", ""}};
    QCOMPARE(rig.objects, QList<QJsonObject> {expected});
}

void tst_filecheck_twoworkers::threeFilesWhereTheSecondFails()
{
    Rig rig;
    const QStringList files {path("good.apk"), path("wrongchid.apk"), path("good2.apk")};
    rig.send([files](LogicalProcessThread* c) { c->startCheckFileSlot(files, kChid); });
    QVERIFY(rig.settle());
    // Compared unsorted: the refusal of the second file must neither stop the third from being
    // checked nor change places with its answer.
    QCOMPARE(rig.answers, (QStringList {"checkMd5Sig " + files.at(0),
                                        "updateQMessageBoxSig 文件 " + files.at(1) + " 渠道号不匹配,请确认后上传",
                                        "checkMd5Sig " + files.at(2)}));
}

void tst_filecheck_twoworkers::verdictsStayWithTheirFile()
{
    Rig rig;
    // A file that passed earlier does not lend its archive verdict to the next one.
    const QString good = path("good.apk");
    const QString damaged = path("damaged.apk");
    // The second request is sent without waiting for the first to settle. damaged.apk is the
    // telling choice, because its manifest is readable: a "sound" archive verdict left over from
    // good.apk would let it pass.
    rig.send([good](LogicalProcessThread* c) { c->startCheckFileSlot({good}, kChid); });
    rig.send([damaged](LogicalProcessThread* c) { c->startCheckFileSlot({damaged}, kChid); });
    QVERIFY(rig.settle());
    QCOMPARE(rig.answers, (QStringList {"checkMd5Sig " + good,
                                        "updateQMessageBoxSig 文件 " + damaged + " 损坏，请检查文件后再上传"}));

    // Nor within one request.
    rig.answers.clear();
    // The same rig is used again, so the coordinator keeps whatever it holds from the earlier
    // requests, and the damaged file now sits between two sound ones.
    const QStringList files {good, damaged, path("good2.apk")};
    rig.send([files](LogicalProcessThread* c) { c->startCheckFileSlot(files, kChid); });
    QVERIFY(rig.settle());
    // Sorted, because this step is about which verdict belongs to which file; the order within a
    // request is compared in threeFilesWhereTheSecondFails().
    QCOMPARE(sorted(rig.answers),
             sorted({"checkMd5Sig " + good, "updateQMessageBoxSig 文件 " + damaged + " 损坏，请检查文件后再上传",
                     "checkMd5Sig " + files.at(2)}));
}

void tst_filecheck_twoworkers::requestsWaitTheirTurn()
{
    // An archive test held by the test keeps the inspection worker waiting when the next request arrives.
    TempWorkDir dir;
    QVERIFY(HelperToolFixture::installStandIns(dir.path()));
    const QString started = dir.filePath("ziptest-started");
    const QString go = dir.filePath("ziptest-go");
    // Replaces the archive tester just installed and leaves the probe as it is. The script creates
    // the "started" file, polls every 20 ms for the "go" file, then becomes the usual tester with
    // the same arguments. The "go" file stays in place, so later archive tests run straight
    // through.
    QVERIFY(HelperToolFixture::installScript(
        dir.path(), g_zipTestPath,
        ": > '" + started.toUtf8() + "'\n"
        "while [ ! -e '" + go.toUtf8() + "' ]; do sleep 0.02; done\n"
        "exec '" + HelperToolFixture::standInPath("ziptest").toUtf8() + "' \"$@\"\n"));

    // Declared after dir and therefore destroyed before it, so the tools' directory is still there
    // while the rig shuts down.
    Rig rig;
    const QString first = path("good.apk");
    const QStringList second {path("wrongchid.apk"), path("good2.apk")};
    const QStringList third {path("good3.apk")};
    rig.send([first](LogicalProcessThread* c) { c->startCheckFileSlot({first}, kChid); });
    // Waits until the first archive test is really being held. Without this, the later requests
    // could be sent before the first check had got that far, and the test would not show that they
    // wait.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(started), 60000);
    rig.send([second](LogicalProcessThread* c) { c->startCheckFileSlot(second, kChid); });
    rig.send([third](LogicalProcessThread* c) { c->startCheckFileSlot(third, kChid); });
    QVERIFY(dir.writeFile("ziptest-go", QByteArray()));
    QVERIFY(rig.settle());
    // Four answers for three requests: one, then the two of the second request, then one. An
    // answer of the third request among those of the second would fail.
    QCOMPARE(rig.answers, (QStringList {"checkMd5Sig " + first,
                                        "updateQMessageBoxSig 文件 " + second.at(0) + " 渠道号不匹配,请确认后上传",
                                        "checkMd5Sig " + second.at(1), "checkMd5Sig " + third.at(0)}));
}

void tst_filecheck_twoworkers::damagedFilesAreAnsweredOnce_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("not a zip") << "text.apk";
    QTest::newRow("truncated zip") << "truncated.apk";
    QTest::newRow("empty file") << "empty.apk";
    QTest::newRow("damaged entry") << "damaged.apk";
}

void tst_filecheck_twoworkers::damagedFilesAreAnsweredOnce()
{
    // A page counts one answer per chosen file; a second one for the damaged
    // file would pass for the answer of the file checked after it.
    QFETCH(QString, file);
    Rig rig;
    // The bad file stands at positions 0 and 2, each time followed by a sound one. Four files must
    // give exactly four answers; a double answer for the bad file would make the list longer and
    // shift the rest.
    const QStringList files {path(file), path("good.apk"), path(file), path("good2.apk")};
    rig.send([files](LogicalProcessThread* c) { c->startCheckFileSlot(files, kChid); });
    QVERIFY(rig.settle());
    const QString damaged = "updateQMessageBoxSig 文件 " + files.at(0) + " 损坏，请检查文件后再上传";
    QCOMPARE(rig.answers, (QStringList {damaged, "checkMd5Sig " + files.at(1), damaged, "checkMd5Sig " + files.at(3)}));
}

void tst_filecheck_twoworkers::checksNeverRunOnTheGuiThread()
{
    struct Run {
        QThread* thread;
        QString program;
    };
    // The hook is called on the thread that starts the tool, and up to three threads do so here,
    // so access to the list is locked.
    QMutex lock;
    QList<Run> runs;
    setHelperToolRunHookForTesting([&lock, &runs](const QString& program, const QStringList&) {
        QMutexLocker locker(&lock);
        runs.append({QThread::currentThread(), program.section('/', -1)});
    });

    Rig rig;
    const QStringList apks {path("good.apk"), path("good2.apk")};
    const QString ipa = path("good.ipa");
    rig.send([apks](LogicalProcessThread* c) { c->startCheckFileSlot(apks, kChid); });
    // Settling here puts all runs of the two-worker check into the first four places of the list;
    // the loop below relies on that.
    QVERIFY(rig.settle());
    rig.send([apks, ipa](LogicalProcessThread* c) {
        c->iosStartCheckFileSlot({ipa}, kChid, true);
        c->fastenStartCheckFileSlot(apks.first(), kChid);
        c->batchwinStartCheckFileSlot(apks, kChid);
        c->addStartCheckFileSlot(apks.first(), kChid, true);
    });
    QVERIFY(rig.settle());
    setHelperToolRunHookForTesting(nullptr);

    QMutexLocker locker(&lock);
    // Each file costs two runs, the probe and the archive test: two files here make 4, the iOS
    // file 2, the hardening file 2, the two batch files 4 and the added file 2, 14 in all.
    QCOMPARE(runs.size(), 4 + 2 + 2 + 4 + 2);
    QThread* gui = QCoreApplication::instance()->thread();
    QThread* inspection = rig.coordinator->parseWorker()->thread();
    QThread* archive = rig.coordinator->decompressionWorker()->thread();
    for (int i = 0; i < runs.size(); ++i) {
        const Run& run = runs.at(i);
        QVERIFY(run.thread != gui);
        // The two workers run side by side, so the order within the first four is not fixed, and
        // the expected thread is chosen by the tool's name. From index 4 on, both tools run on the
        // coordinator's own thread.
        if (i < 4)
            QCOMPARE(run.thread, run.program == "ziptest" ? archive : inspection);
        else
            QCOMPARE(run.thread, &rig.thread);
    }
    // Without this, the checks above would also hold if both workers shared one thread or ran on
    // the coordinator's.
    QVERIFY(inspection != archive && inspection != &rig.thread && archive != &rig.thread);
}

QTEST_GUILESS_MAIN(tst_filecheck_twoworkers)
#include "tst_filecheck_twoworkers.moc"
