// The fast mode's simplifier runs through SimplifyWorker: "s" writes the copy
// beside the package (a stale copy never passes for a fresh one), "r"
// rewrites in place, every failure of the tool is reported, and the GUI
// thread keeps running its events while the tool works.

#include "foundation/WorkingPaths.h"
#include "foundation/check/ZipArchive.h"
#include "jobs/hardening/SimplifyWorker.h"
#include "support/HelperToolFixture.h"
#include "support/TempWorkDir.h"
#include "support/UploadedFiles.h"
#include "support/ZipFixtures.h"

#include <QFile>
#include <QTimer>
#include <QtTest>

#include <memory>

// Each test builds a small zip with package(), hands it to startProcess() and judges both the
// returned Result and the files left on disk. All tests share one working folder, so init() puts
// the built tool back and cleanup() clears the switches, which the tool inherits through the
// environment. Failures come from those switches, from a script put in the tool's place or from
// removing the tool.
class tst_simplifyworker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void simplifiedCopyLiesBesideThePackage();
    void restoreRewritesInPlace();
    void failuresAreReported_data();
    void failuresAreReported();
    void staleCopyNeverPassesForAFreshOne();
    void hungToolIsEnded();
    void eventsRunWhileTheToolWorks();

private:
    QString package(const QString& name);

    std::unique_ptr<TempWorkDir> m_work;
};

void tst_simplifyworker::initTestCase()
{
    // Made once for all tests, so files of earlier tests are still there; tests that depend on a
    // missing file need a name of their own.
    m_work = std::make_unique<TempWorkDir>();
}

void tst_simplifyworker::init()
{
    // Runs before every data row too: a row that swapped the tool for a script or deleted it must
    // not decide the next one.
    QVERIFY(HelperToolFixture::installBuilt(m_work->path(), g_simplifierPath));
}

void tst_simplifyworker::cleanup()
{
    // Done here and not at the end of a test, because a failed QVERIFY returns early and the
    // switch would then fail the tests after it.
    qunsetenv("MV_SIMPLIFIER_FAIL");
    qunsetenv("MV_SIMPLIFIER_NO_OUTPUT");
}

// Returns the path of the written zip, or an empty string if it could not be written.
QString tst_simplifyworker::package(const QString& name)
{
    const QString path = m_work->filePath(name);
    // Six entries go in; simplifying is expected to keep three of them, dropping the two signature
    // files and the one under assets/unused.
    const bool written = ZipFixtures::writeZip(path, {{"AndroidManifest.xml", "manifest"},
                                                      {"classes.dex", "dex"},
                                                      {"META-INF/CERT.SF", "sf"},
                                                      {"META-INF/CERT.RSA", "rsa"},
                                                      {"assets/level1.bin", QByteArray(4000, 'a')},
                                                      {"assets/unused/old.bin", QByteArray(4000, 'b')}});
    return written ? path : QString();
}

void tst_simplifyworker::simplifiedCopyLiesBesideThePackage()
{
    // Chinese characters and a space in the name check that the path reaches the tool as one
    // unbroken argument.
    const QString apk = package("三国 game.apk");
    const QString before = uploadedfiles::md5Of(apk);
    SimplifyWorker worker;
    QCOMPARE(worker.toolPath(), m_work->filePath("data/apkSimplify/Simplifier"));
    const SimplifyWorker::Result run = worker.startProcess(apk, SimplifyWorker::kSimplify);
    QVERIFY2(run.ok, qPrintable(run.message));
    QCOMPARE(run.output, m_work->filePath("三国 game_simplified.apk"));
    // The lists are compared in order as well, so the kept entries must stay in their original
    // sequence.
    QCOMPARE(ZipArchive::entryNames(run.output),
             (QStringList {"AndroidManifest.xml", "classes.dex", "assets/level1.bin"}));
    // The chosen package itself is left as it was.
    QCOMPARE(uploadedfiles::md5Of(apk), before);
}

void tst_simplifyworker::restoreRewritesInPlace()
{
    const QString apk = package("fastened_game_simplified.apk");
    SimplifyWorker worker;
    const SimplifyWorker::Result run = worker.startProcess(apk, SimplifyWorker::kRestore);
    QVERIFY2(run.ok, qPrintable(run.message));
    // In this mode the result is the chosen file itself, even though its name already ends in
    // _simplified.
    QCOMPARE(run.output, apk);
    // package() writes no such entry, so finding it proves that the tool really rewrote the file.
    QVERIFY(ZipArchive::entryNames(apk).contains("assets/mvsimplify.dat"));
    QVERIFY(ZipArchive::testEntries(apk));
    QVERIFY(!QFile::exists(apk + ".simplifier-part"));
}

void tst_simplifyworker::failuresAreReported_data()
{
    QTest::addColumn<QString>("mode");
    // Holds the mode that is to fail, "s" or "r"; an empty value leaves the switch unset.
    QTest::addColumn<QByteArray>("failSwitch");
    QTest::addColumn<QByteArray>("noOutputSwitch");
    // Shell text that replaces the tool; empty keeps the one init() installed.
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("installed");
    // Only a part of the expected message, so the worker may put more words around it.
    QTest::addColumn<QString>("message");

    QTest::newRow("s exits 1") << "s" << QByteArray("s") << QByteArray() << QByteArray() << true
                               << "mode s failed (test switch)";
    QTest::newRow("r exits 1") << "r" << QByteArray("r") << QByteArray() << QByteArray() << true
                               << "mode r failed (test switch)";
    // The tool reports no failure here, so the worker has to notice the missing copy by itself.
    QTest::newRow("s writes nothing") << "s" << QByteArray() << QByteArray("s") << QByteArray() << true
                                      << "没有生成可用的 game_simplified.apk";
    // With nothing printed by the tool, the exit code is all that the message can tell.
    QTest::newRow("exit 3 without a word") << "s" << QByteArray() << QByteArray() << QByteArray("exit 3\n") << true
                                           << "简化工具退出码 3";
    // The script overwrites the package, its second argument, with plain text and exits 0; only
    // reading the archive afterwards shows the damage.
    QTest::newRow("r leaves no archive") << "r" << QByteArray() << QByteArray() << QByteArray("echo x > \"$2\"\n")
                                         << true << "处理后的文件无法读取";
    QTest::newRow("tool missing") << "s" << QByteArray() << QByteArray() << QByteArray() << false << "简化工具无法运行";
}

void tst_simplifyworker::failuresAreReported()
{
    QFETCH(QString, mode);
    QFETCH(QByteArray, failSwitch);
    QFETCH(QByteArray, noOutputSwitch);
    QFETCH(QByteArray, script);
    QFETCH(bool, installed);
    QFETCH(QString, message);
    if (!failSwitch.isEmpty())
        qputenv("MV_SIMPLIFIER_FAIL", failSwitch);
    if (!noOutputSwitch.isEmpty())
        qputenv("MV_SIMPLIFIER_NO_OUTPUT", noOutputSwitch);
    if (!script.isEmpty())
        QVERIFY(HelperToolFixture::installScript(m_work->path(), g_simplifierPath, script));
    // The next init() puts the tool back.
    if (!installed)
        QVERIFY(QFile::remove(m_work->filePath("data/apkSimplify/Simplifier")));

    const QString apk = package("game.apk");
    SimplifyWorker worker;
    const SimplifyWorker::Result run = worker.startProcess(apk, mode);
    QVERIFY(!run.ok);
    // Must hold for "r" as well, where a file still exists at the package's path.
    QVERIFY(run.output.isEmpty());
    QVERIFY2(run.message.contains(message), qPrintable(run.message));
    // A failed "s" leaves no copy behind.
    QVERIFY(!QFile::exists(m_work->filePath("game_simplified.apk")));
}

void tst_simplifyworker::staleCopyNeverPassesForAFreshOne()
{
    const QString apk = package("stale.apk");
    // Asks the worker for the name, so the stale file lies exactly where the fresh copy would.
    const QString copy = SimplifyWorker::simplifiedPath(apk);
    // The stale copy is a complete, readable archive, so checking only that the result exists and
    // opens would accept it. QFile::copy() does not overwrite, hence a package name no other test
    // uses.
    QVERIFY(QFile::copy(apk, copy));
    // The tool "succeeds" without writing: the copy of an earlier run is gone, not taken.
    qputenv("MV_SIMPLIFIER_NO_OUTPUT", "s");
    SimplifyWorker worker;
    const SimplifyWorker::Result run = worker.startProcess(apk, SimplifyWorker::kSimplify);
    QVERIFY(!run.ok);
    QVERIFY(!QFile::exists(copy));
}

void tst_simplifyworker::hungToolIsEnded()
{
    const QString pidFile = m_work->filePath("simplifier.pid");
    QVERIFY(HelperToolFixture::installScript(m_work->path(), g_simplifierPath,
                                             HelperToolFixture::hangingScript(pidFile)));
    SimplifyWorker worker;
    // Shortens the wait: startProcess() gives up on the script after 300 ms.
    worker.setToolTimeoutMs(300);
    const SimplifyWorker::Result run = worker.startProcess(package("hung.apk"), SimplifyWorker::kSimplify);
    QVERIFY(!run.ok);
    QVERIFY2(run.message.contains("超时"), qPrintable(run.message));
    QFile pid(pidFile);
    // The file exists only if the script got as far as writing its process id, so this also shows
    // that the tool had started.
    QVERIFY(pid.open(QIODevice::ReadOnly));
    // Checked right after startProcess() returned: the process must be gone by then, not merely
    // given up on.
    QVERIFY(!HelperToolFixture::processRunning(pid.readAll().trimmed().toLongLong()));
}

void tst_simplifyworker::eventsRunWhileTheToolWorks()
{
    // A tool that writes its copy only once the test's timer has fired ten
    // times (it gives up after 30 s): it can end only if the event loop runs
    // while it works.
    const QString gate = m_work->filePath("ticked");
    // A gate left from before would let the tool finish at once and prove nothing.
    QFile::remove(gate);
    // The loop makes at most 3000 rounds of 0.01 s, then exits 1. For slow.apk the last line
    // writes slow_simplified.apk beside it, the name the worker looks for.
    const QString body = "i=0\nwhile [ ! -f '" + gate + "' ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done\n"
                         "[ -f '" + gate + "' ] || exit 1\n"
                         "cp \"$2\" \"$(dirname \"$2\")/$(basename \"$2\" .apk)_simplified.apk\"\n";
    QVERIFY(HelperToolFixture::installScript(m_work->path(), g_simplifierPath, body.toUtf8()));
    int ticks = 0;
    QTimer timer;
    timer.setInterval(20);
    connect(&timer, &QTimer::timeout, this, [&ticks, gate] {
        // Equality makes the gate once, at about 10 x 20 ms = 200 ms; opening it for writing is
        // enough to create the file.
        if (++ticks == 10)
            QFile(gate).open(QIODevice::WriteOnly);
    });
    // Has to start before startProcess(), which returns only when the tool has ended.
    timer.start();
    SimplifyWorker worker;
    const SimplifyWorker::Result run = worker.startProcess(package("slow.apk"), SimplifyWorker::kSimplify);
    QVERIFY2(run.ok, qPrintable(run.message));
    // The event loop ran all along: the timer kept firing.
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
}

QTEST_MAIN(tst_simplifyworker)
#include "tst_simplifyworker.moc"
