// The file-check coordinator's reading of its tools' answers: an answer is
// the verdict however the tool ended, and a probe's answer counts only when it
// holds the facts of its mode and no error.

#include "FileCheckRig.h"

class tst_filecheck : public QObject, protected FileCheckFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpPackages(); }
    void cleanup() { tearDownCase(); }

    void answerIsTheVerdictWhateverTheExit_data();
    void answerIsTheVerdictWhateverTheExit();
    void errorAnswerIsNoVerdict_data();
    void errorAnswerIsNoVerdict();
    void realTesterAnswersDamagedThenExitsNonZero();
};

void tst_filecheck::answerIsTheVerdictWhateverTheExit_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("tool");     // the one played by the script; the other is the stand-in
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QStringList>("expected");

    // Both modes' facts: the hardening check reads "check_apk_info", the version upload's "apk_info".
    const QByteArray matching =
        "echo '{\"mainchid\":\"1234\",\"Movane_secid\":\"sec-abc\",\"clientchid\":\"store01\","
        "\"capkchid\":\"1234\",\"capkmd5\":\"0123\",\"capkpkg\":\"com.movane.fixture\",\"capkmeta\":\"store01\","
        "\"cpmeta\":\"store01\",\"capkver\":\"1\",\"capverName\":\"1.0\",\"capanName\":\"com.movane.App\","
        "\"csdkflag\":\"1\",\"cisbig\":\"0\",\"cobb_md5\":\"\",\"movane_secid\":\"sec-abc\",\"movane_vercode\":\"1\"}'\n";
    // The probe's answer is read, however the probe ended after it.
    QTest::newRow("version upload, probe answers, then exits 3")
        << "add nosdk" << "py_script" << matching + "exit 3\n" << QStringList {"fastenCheckMd5Sig %1 0"};
    QTest::newRow("hardening, probe answers, then exits 3")
        << "fasten" << "py_script" << matching + "exit 3\n" << QStringList {"fastenCheckMd5Sig %1 0"};
    QTest::newRow("hardening, probe answers, then dies of a signal")
        << "fasten" << "py_script" << matching + "kill -SEGV $$\n" << QStringList {"fastenCheckMd5Sig %1 0"};
    // The tester's "damaged" is the verdict on the file, not a failure of the tool.
    for (const char* slot : {"start", "ios", "ios nosdk", "fasten", "batchwin", "add", "add nosdk"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, tester says damaged, then exits 1").arg(slot)))
            << slot << "ziptest" << QByteArray("echo '{\"flag\":\"False\",\"error\":\"bad CRC\"}'\nexit 1\n")
            << QStringList {"updateQMessageBoxSig 文件 %1 损坏，请检查文件后再上传"};
    }
    QTest::newRow("add, tester says sound, then exits 1")
        << "add" << "ziptest" << QByteArray("echo '{\"flag\":\"True\"}'\nexit 1\n") << QStringList {"addCheckMd5Sig %1"};
}

void tst_filecheck::answerIsTheVerdictWhateverTheExit()
{
    QFETCH(QString, slot);
    QFETCH(QString, tool);
    QFETCH(QByteArray, script);
    QFETCH(QStringList, expected);
    TempWorkDir dir;
    QVERIFY(scriptOneTool(dir.path(), tool, script));

    Rig rig;
    const QString file = slot.startsWith("ios") ? "good.ipa" : "good.apk";
    sendTo(rig, slot, path(file));
    QVERIFY(rig.settle());
    QCOMPARE(rig.answers, expand(expected, file));
}

namespace {

// The probe's answer in each mode as the probe gives it for good.apk and
// good.ipa, with `error` in it when not empty; unless `complete`, without the
// fact that the mode's check reads first (or the SDK's).
QByteArray probeAnswers(bool complete, const QByteArray& error, const QByteArray& exit)
{
    const QByteArray said = error.isEmpty() ? QByteArray() : "\"error\":\"" + error + "\",";
    return "case \"$2\" in\n"
           "check_apk_info) echo '{" + said + (complete ? "\"mainchid\":\"1234\"," : "")
        + "\"Movane_secid\":\"sec-abc\",\"clientchid\":\"store01\"}' ;;\n"
          "ios_get_info) echo '{" + said + "\"MOVANE_VERCODE\":3,\"MOVANE_APPID\":1234,"
          "\"CFBndleShortVersionString\":\"1.0\",\"CFBndleIdentifier\":\"com.movane.fixture\""
        + (complete ? ",\"Movane_secid\":\"sec-abc\"" : "") + "}' ;;\n"
          "*) echo '{" + said + "\"capkchid\":\"1234\",\"capkmd5\":\"0123\",\"capkpkg\":\"com.movane.fixture\","
          "\"capkmeta\":\"store01\",\"cpmeta\":\"store01\",\"capkver\":\"1\",\"capverName\":\"1.0\","
          "\"csdkflag\":\"1\",\"cisbig\":\"0\",\"cobb_md5\":\"\",\"movane_secid\":\"sec-abc\",\"movane_vercode\":\"1\""
        + (complete ? ",\"capanName\":\"com.movane.App\"" : "") + "}' ;;\n"
          "esac\n" + exit;
}

} // namespace

void tst_filecheck::errorAnswerIsNoVerdict_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QByteArray>("probe"); // the probe's script; empty: the stand-in
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected"); // %1: the file's path

    struct Slot {
        const char* name;
        const char* passed; // the answer to the whole answer
        const char* firstFact;
    };
    const Slot checks[] = {
        {"start", "checkMd5Sig %1", "mainchid"},
        {"ios", "checkMd5Sig %1", "Movane_secid"},
        {"ios nosdk", "updateNosdkSig %1 0", "Movane_secid"},
        {"fasten", "fastenCheckMd5Sig %1 0", "mainchid"},
        {"batchwin", "batchwinCheckMd5Sig %1 0123", "capanName"},
        {"add", "addCheckMd5Sig %1", "capanName"},
        {"add nosdk", "fastenCheckMd5Sig %1 0", "capanName"},
    };
    // A probe that says it could not read the package has told nothing of
    // its ids nor of its SDK: every check fails in the probe's words, none
    // blames the package or takes it for one without the SDK.
    for (const Slot& slot : checks) {
        const QString file = QString(slot.name).startsWith("ios") ? "good.ipa" : "good.apk";
        QTest::newRow(qPrintable(QStringLiteral("%1, every fact").arg(slot.name)))
            << slot.name << probeAnswers(true, QByteArray(), "exit 0\n") << file << slot.passed;
        QTest::newRow(qPrintable(QStringLiteral("%1, error, exit 1").arg(slot.name)))
            << slot.name << QByteArray("echo '{\"error\":\"cannot read the package\"}'\nexit 1\n") << file
            << "updateQMessageBoxSig 文件 %1 检测失败：cannot read the package";
        QTest::newRow(qPrintable(QStringLiteral("%1, error beside every fact, exit 0").arg(slot.name)))
            << slot.name << probeAnswers(true, "manifest read in part", "exit 0\n") << file
            << "updateQMessageBoxSig 文件 %1 检测失败：manifest read in part";
        QTest::newRow(qPrintable(QStringLiteral("%1, a fact left out").arg(slot.name)))
            << slot.name << probeAnswers(false, QByteArray(), "exit 0\n") << file
            << "updateQMessageBoxSig 文件 %1 检测失败：检测工具的结果缺少 " + QString(slot.firstFact);
    }
    // The stand-in cannot read an archive without a manifest.
    QTest::newRow("hardening, no manifest (the stand-in)")
        << "fasten" << QByteArray() << "nomanifest.apk" << "updateQMessageBoxSig 文件 %1 检测失败：aapt xmltree failed: ERROR: dump failed because resource AndroidManifest.xml not found";
    QTest::newRow("version upload, no manifest (the stand-in)")
        << "add nosdk" << QByteArray() << "nomanifest.apk" << "updateQMessageBoxSig 文件 %1 检测失败：aapt xmltree failed: ERROR: dump failed because resource AndroidManifest.xml not found";
}

void tst_filecheck::errorAnswerIsNoVerdict()
{
    QFETCH(QString, slot);
    QFETCH(QByteArray, probe);
    QFETCH(QString, file);
    QFETCH(QString, expected);
    TempWorkDir dir;
    if (!probe.isEmpty())
        QVERIFY(scriptOneTool(dir.path(), "py_script", probe));
    else
        QVERIFY(HelperToolFixture::installStandIns(dir.path()));

    Rig rig;
    sendTo(rig, slot, path(file));
    QVERIFY(rig.settle());
    QCOMPARE(rig.answers, expand({expected}, file));
}

void tst_filecheck::realTesterAnswersDamagedThenExitsNonZero()
{
    // The archive tester (the stand-in, as real ones do) answers "False" for a
    // damaged archive and exits 1: the package is damaged, the tester did its work.
    const QString damaged = path("damaged.apk");
    const HelperToolResult run = runHelperTool(g_zipTestPath, {damaged}, 60000);
    QCOMPARE(run.status, HelperToolResult::Finished);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.answered(), qPrintable(run.failureReason()));
    QCOMPARE(run.object.value("flag").toString(), QStringLiteral("False"));
    QCOMPARE(FileCheckRules::archiveVerdict(damaged, run), FileCheckRules::damagedText(damaged));
    QCOMPARE(FileCheckRules::archiveRefusal(damaged, 60000), QStringLiteral("文件 %1 损坏，请检查文件后再上传").arg(damaged));
}

QTEST_GUILESS_MAIN(tst_filecheck)
#include "tst_filecheck.moc"
