// The file-check coordinator when its tools hang, are missing, fail, or
// outlive their page, and when the file changes while a tool reads it.

#include "FileCheckRig.h"

class tst_filecheck_toolfailures : public QObject, protected FileCheckFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpPackages(); }
    void cleanup() { tearDownCase(); }

    void verdictIsAboutTheFileAsItWasRead_data();
    void verdictIsAboutTheFileAsItWasRead();
    void hangingToolsAreKilledAtTheirTimeOut();
    void missingToolsNeverPass_data();
    void missingToolsNeverPass();
    void failingToolsNeverPass_data();
    void failingToolsNeverPass();
    void probeFailureRefusesThePackage_data();
    void probeFailureRefusesThePackage();
    void stoppingThePageKillsRunningTools();
};

void tst_filecheck_toolfailures::verdictIsAboutTheFileAsItWasRead_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("passes"); // how the answer begins when the file passes; %1: its path
    QTest::addColumn<bool>("changed");   // the file's modification time is set while the probe reads it

    const struct {
        const char* slot;
        const char* file;
        const char* passes;
    } entries[] = {
        {"start", "good.apk", "checkMd5Sig %1"},
        {"ios", "good.ipa", "checkMd5Sig %1"},
        {"ios nosdk", "good.ipa", "updateNosdkSig %1 0"},
        {"fasten", "good.apk", "fastenCheckMd5Sig %1 0"},
        {"batchwin", "good.apk", "batchwinCheckMd5Sig %1 "},
        {"add", "good.apk", "addCheckMd5Sig %1"},
        {"add nosdk", "good.apk", "fastenCheckMd5Sig %1 0"},
    };
    for (const auto& entry : entries) {
        QTest::addRow("%s: kept", entry.slot) << entry.slot << entry.file << entry.passes << false;
        QTest::addRow("%s: changed while read", entry.slot) << entry.slot << entry.file << entry.passes << true;
    }
}

// A passing answer carries the stamp of the file as the check read it. A file
// that changes while the check reads it is judged in neither version: it does
// not pass, and the answer says that it changed.
void tst_filecheck_toolfailures::verdictIsAboutTheFileAsItWasRead()
{
    QFETCH(QString, slot);
    QFETCH(QString, file);
    QFETCH(QString, passes);
    QFETCH(bool, changed);
    TempWorkDir dir;
    QVERIFY(HelperToolFixture::installStandIns(dir.path()));
    const QString copy = dir.filePath(QStringLiteral("checked.") + QFileInfo(file).suffix());
    QVERIFY(QFile::copy(path(file), copy));
    if (changed) {
        // The probe sets the file's modification time (to a fixed one, far
        // from the copy's), then reads it as the stand-in does.
        QVERIFY(HelperToolFixture::installScript(
            dir.path(), g_pyScriptPath,
            "touch -m -d '2001-02-03 04:05:06' \"$1\"\n"
            "exec '" + HelperToolFixture::standInPath("py_script").toUtf8() + "' \"$@\"\n"));
    }
    const FileStamp before = FileStamp::of(copy);
    QVERIFY(before.isValid());

    Rig rig;
    sendTo(rig, slot, copy);
    QVERIFY(rig.settle());
    QCOMPARE(rig.answers.size(), 1);
    if (changed) {
        QVERIFY(!before.matches(copy));
        QCOMPARE(rig.answers.first(), "updateQMessageBoxSig " + uploadedfiles::changedDuringCheckText(copy));
        QVERIFY(rig.stamps.isEmpty());
        return;
    }
    QVERIFY2(rig.answers.first().startsWith(QString(passes).replace(QLatin1String("%1"), copy)),
             qPrintable(rig.answers.first()));
    QCOMPARE(rig.stamps.size(), 1);
    QVERIFY(rig.stamps.first() == before);
    QVERIFY(rig.stamps.first().matches(copy));
}

void tst_filecheck_toolfailures::hangingToolsAreKilledAtTheirTimeOut()
{
    TempWorkDir dir;
    const QString pids = dir.filePath("pids");
    QVERIFY(HelperToolFixture::installScript(dir.path(), g_zipTestPath, HelperToolFixture::hangingScript(pids)));
    QVERIFY(HelperToolFixture::installScript(dir.path(), g_pyScriptPath, HelperToolFixture::hangingScript(pids)));
    const QString good = path("good.apk");
    const QString timedOut = "updateQMessageBoxSig 文件 " + good + " 检测失败：检测工具运行超时，请稍后重试";

    // A hanging tool never answers, whatever its limit: a short one only
    // shortens the wait (the sound archive tester below keeps its long one).
    QElapsedTimer clock;
    clock.start();
    {
        Rig rig(CheckTimeouts {300, 300});
        rig.send([good](LogicalProcessThread* c) { c->startCheckFileSlot({good}, kChid); });
        QVERIFY(rig.settle());
        QCOMPARE(rig.answers, QStringList {timedOut});
    }
    {
        // A hanging probe after a sound archive test: no verdict on the SDK.
        QVERIFY(QFile::remove(dir.path() + g_zipTestPath));
        QVERIFY(QFile::link(HelperToolFixture::standInPath("ziptest"), dir.path() + g_zipTestPath));
        Rig rig(CheckTimeouts {300, 60000});
        rig.send([good](LogicalProcessThread* c) {
            c->fastenStartCheckFileSlot(good, kChid);
            c->addStartCheckFileSlot(good, kChid, true);
        });
        QVERIFY(rig.settle());
        QCOMPARE(rig.answers, (QStringList {timedOut, timedOut}));
    }
    QVERIFY2(clock.elapsed() < 90000, qPrintable(QString::number(clock.elapsed())));

    QFile file(pids);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    int seen = 0;
    for (const QByteArray& line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        ++seen;
        QVERIFY2(!HelperToolFixture::processRunning(line.trimmed().toLongLong()), line.constData());
    }
    QCOMPARE(seen, 4);
}

void tst_filecheck_toolfailures::missingToolsNeverPass_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QStringList>("expected");

    const QString noTool = QStringLiteral("updateQMessageBoxSig 文件 %1 检测失败：检测工具无法启动，请稍后重试");
    QTest::newRow("startCheckFileSlot") << "start" << QStringList {noTool};
    QTest::newRow("iosStartCheckFileSlot") << "ios" << QStringList {noTool};
    QTest::newRow("fastenStartCheckFileSlot") << "fasten" << QStringList {noTool};
    QTest::newRow("batchwinStartCheckFileSlot") << "batchwin" << QStringList {noTool};
    QTest::newRow("addStartCheckFileSlot") << "add" << QStringList {noTool};
}

void tst_filecheck_toolfailures::missingToolsNeverPass()
{
    QFETCH(QString, slot);
    QFETCH(QStringList, expected);
    TempWorkDir dir; // no tools below it
    Rig rig;
    sendTo(rig, slot, path(slot == "ios" ? "good.ipa" : "good.apk"));
    QVERIFY(rig.settle());
    QCOMPARE(rig.answers, expand(expected, slot == "ios" ? "good.ipa" : "good.apk"));
}

void tst_filecheck_toolfailures::failingToolsNeverPass_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("tool"); // the one that fails; the other is the stand-in

    // Whichever tool ends so and whatever the check, the file is neither
    // passed nor blamed, nor taken for a package without the SDK.
    for (const char* slot : {"start", "ios", "ios nosdk", "fasten", "batchwin", "add", "add nosdk"}) {
        for (const char* tool : {"py_script", "ziptest"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(slot, tool))) << slot << tool;
    }
}

void tst_filecheck_toolfailures::failingToolsNeverPass()
{
    QFETCH(QString, slot);
    QFETCH(QString, tool);
    TempWorkDir dir;
    QVERIFY(scriptOneTool(dir.path(), tool, "echo 'Traceback (most recent call last):' >&2\nexit 1\n"));

    Rig rig;
    const QString file = slot.startsWith("ios") ? "good.ipa" : "good.apk";
    sendTo(rig, slot, path(file));
    QVERIFY(rig.settle());
    QCOMPARE(rig.answers,
             expand({"updateQMessageBoxSig 文件 %1 检测失败：检测工具出错退出（退出码 1），请稍后重试"}, file));
}

void tst_filecheck_toolfailures::probeFailureRefusesThePackage_data()
{
    QTest::addColumn<QString>("slot");     // the version upload's check, or the hardening page's
    QTest::addColumn<QByteArray>("probe"); // the probe's script; empty: no probe at all
    QTest::addColumn<QString>("reason");
    // The probe's limit: short where it is what the row is about, and far
    // beyond a script's start on a busy machine everywhere else.
    QTest::addColumn<int>("probeMs");

    for (const char* slot : {"version upload", "hardening"}) {
        QTest::newRow(qPrintable(QString("%1, times out").arg(slot)))
            << slot << QByteArray("exec sleep 600\n") << "检测工具运行超时" << 300;
        QTest::newRow(qPrintable(QString("%1, crashes").arg(slot)))
            << slot << QByteArray("kill -SEGV $$\n") << "检测工具异常退出（信号 11）" << 60000;
        QTest::newRow(qPrintable(QString("%1, missing").arg(slot)))
            << slot << QByteArray() << "检测工具无法启动" << 60000;
        QTest::newRow(qPrintable(QString("%1, exits 1 without an answer").arg(slot)))
            << slot << QByteArray("exit 1\n") << "检测工具出错退出（退出码 1）" << 60000;
        QTest::newRow(qPrintable(QString("%1, exits 2 after garbage").arg(slot)))
            << slot << QByteArray("echo 'Traceback (most recent call last):'\nexit 2\n") << "检测工具出错退出（退出码 2）"
            << 60000;
        QTest::newRow(qPrintable(QString("%1, exits 0 without an answer").arg(slot)))
            << slot << QByteArray("exit 0\n") << "检测工具没有给出检测结果" << 60000;
    }
}

void tst_filecheck_toolfailures::probeFailureRefusesThePackage()
{
    // The archive is sound; only the probe fails. Without its answer nothing
    // is known of the SDK, so the package is not taken as one without it.
    QFETCH(QString, slot);
    QFETCH(QByteArray, probe);
    QFETCH(QString, reason);
    QFETCH(int, probeMs);
    TempWorkDir dir;
    QVERIFY(QDir().mkpath(dir.path() + "/data/CheckApk"));
    QVERIFY(QFile::link(HelperToolFixture::standInPath("ziptest"), dir.path() + g_zipTestPath));
    if (!probe.isEmpty())
        QVERIFY(HelperToolFixture::installScript(dir.path(), g_pyScriptPath, probe));

    Rig rig(CheckTimeouts {probeMs, 60000});
    const QString good = path("good.apk");
    if (slot == "hardening")
        rig.send([good](LogicalProcessThread* c) { c->fastenStartCheckFileSlot(good, kChid); });
    else
        rig.send([good](LogicalProcessThread* c) { c->addStartCheckFileSlot(good, kChid, false); });
    QVERIFY(rig.settle());
    QCOMPARE(rig.answers,
             QStringList {"updateQMessageBoxSig 文件 " + good + " 检测失败：" + reason + "，请稍后重试"});
}

void tst_filecheck_toolfailures::stoppingThePageKillsRunningTools()
{
    TempWorkDir dir;
    const QString pids = dir.filePath("pids");
    QVERIFY(HelperToolFixture::installScript(dir.path(), g_zipTestPath, HelperToolFixture::hangingScript(pids)));
    QVERIFY(HelperToolFixture::installScript(dir.path(), g_pyScriptPath, HelperToolFixture::hangingScript(pids)));

    QElapsedTimer clock;
    {
        auto rig = std::make_unique<Rig>(); // half-hour and one-minute time-outs
        const QString good = path("good.apk");
        rig->send([good](LogicalProcessThread* c) { c->startCheckFileSlot({good}, kChid); });
        // Both tools are running.
        const auto started = [&pids] {
            QFile file(pids);
            return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
        };
        QTRY_COMPARE_WITH_TIMEOUT(started(), 2, 30000);
        clock.start();
    }
    QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));

    QFile file(pids);
    QVERIFY(file.open(QIODevice::ReadOnly));
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            QVERIFY2(!HelperToolFixture::processRunning(line.trimmed().toLongLong()), line.constData());
    }
}

QTEST_GUILESS_MAIN(tst_filecheck_toolfailures)
#include "tst_filecheck_toolfailures.moc"
