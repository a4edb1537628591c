// The file-check coordinator's reading of its tools' answers: an answer is
// the verdict however the tool ended, and a probe's answer counts only when it
// holds the facts of its mode and no error.

#include "FileCheckRig.h"

#include "support/FileModes.h"

class tst_filecheck : public QObject, protected FileCheckFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpPackages(); }
    void cleanup() { tearDownCase(); }

    void answerIsTheVerdictWhateverTheExit_data();
    void answerIsTheVerdictWhateverTheExit();
    void probeAnswerIsReadAsEachCheckReadsIt_data();
    void probeAnswerIsReadAsEachCheckReadsIt();
    void realTesterAnswersDamagedThenExitsNonZero();
    void fileThatCannotBeReadIsToldWhyNotDamaged_data();
    void fileThatCannotBeReadIsToldWhyNotDamaged();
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

// Which facts a scripted probe gives.
enum class Facts {
    Every,
    OneLeftOut, // the one the mode's check reads first, or the SDK's own
    WithoutSdk, // those of a package without the SDK: its ids and its SDK's keys left out
};

// The probe's answer in each mode as a probe gives it for good.apk and
// good.ipa, with `error` (a JSON member and its comma) first when not empty.
QByteArray probeAnswers(Facts facts, const QByteArray& error, const QByteArray& exit)
{
    const bool sdk = facts != Facts::WithoutSdk;
    const bool every = facts == Facts::Every;
    QByteArray checkApkInfo = "\"vercode\":\"1\",\"version\":\"1.0\"";
    if (sdk)
        checkApkInfo += QByteArray(every ? ",\"mainchid\":\"1234\"" : "")
            + ",\"Movane_secid\":\"sec-abc\",\"clientchid\":\"store01\"";
    QByteArray iosGetInfo = "\"CFBndleShortVersionString\":\"1.0\",\"CFBndleIdentifier\":\"com.movane.fixture\"";
    if (sdk)
        iosGetInfo += QByteArray(",\"MOVANE_VERCODE\":3,\"MOVANE_APPID\":1234")
            + (every ? ",\"Movane_secid\":\"sec-abc\"" : "");
    QByteArray apkInfo = "\"capkmd5\":\"0123\",\"capkpkg\":\"com.movane.fixture\",\"capkver\":\"1\","
                         "\"capverName\":\"1.0\",\"cisbig\":\"0\",\"cobb_md5\":\"\"";
    if (sdk)
        apkInfo += QByteArray(",\"capkchid\":\"1234\",\"capkmeta\":\"store01\",\"cpmeta\":\"store01\","
                              "\"csdkflag\":\"1\",\"movane_secid\":\"sec-abc\",\"movane_vercode\":\"1\"")
            + (every ? ",\"capanName\":\"com.movane.App\"" : "");
    else
        apkInfo += ",\"csdkflag\":\"0\"";
    return "case \"$2\" in\n"
           "check_apk_info) echo '{" + error + checkApkInfo + "}' ;;\n"
           "ios_get_info) echo '{" + error + iosGetInfo + "}' ;;\n"
           "*) echo '{" + error + apkInfo + "}' ;;\n"
           "esac\n" + exit;
}

} // namespace

void tst_filecheck::probeAnswerIsReadAsEachCheckReadsIt_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QByteArray>("probe"); // the probe's script; empty: the stand-in
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected"); // %1: the file's path

    struct Slot {
        const char* name;
        const char* passed;     // the answer to every fact
        const char* oneLeftOut; // ... to all but the one the check reads first, or the SDK's own
        const char* withoutSdk; // ... to those of a package without the SDK
        const char* noFact;     // ... to an answer without any fact
    };
    const Slot checks[] = {
        {"start", "checkMd5Sig %1", "updateQMessageBoxSig 文件 %1 APK解析失败",
         "updateQMessageBoxSig 文件 %1 APK解析失败", "updateQMessageBoxSig 文件 %1 APK解析失败"},
        {"ios", "checkMd5Sig %1", "updateQMessageBoxSig 文件 %1movane_secid不匹配,请确认后上传",
         "updateQMessageBoxSig 文件 %1 IPA解析失败", "updateQMessageBoxSig 文件 %1 IPA解析失败"},
        {"ios nosdk", "updateNosdkSig %1 0", "updateNosdkSig %1 1", "updateNosdkSig %1 1", "updateNosdkSig %1 1"},
        {"fasten", "fastenCheckMd5Sig %1 0", "fastenCheckMd5Sig %1 1", "fastenCheckMd5Sig %1 1",
         "fastenCheckMd5Sig %1 1"},
        {"batchwin", "batchwinCheckMd5Sig %1 0123", "updateQMessageBoxSig good.apk:\nmovane_app不能为空\n",
         "updateQMessageBoxSig good.apk:\nClientChId为空\nMainChId不匹配\nmovane_secid不匹配\nmovane_app不能为空\n",
         "updateQMessageBoxSig good.apk:\nmd5为空\n包名为空\nClientChId为空\nMainChId不匹配\n错误的versioncode\n"
         "movane_secid不匹配\nmovane_app不能为空\n"},
        {"add", "addCheckMd5Sig %1", "updateQMessageBoxSig movane_app不能为空,请确认后上传!",
         "updateQMessageBoxSig 渠道号(MainChid)不匹配!", "updateQMessageBoxSig 渠道号(MainChid)不匹配!"},
        {"add nosdk", "fastenCheckMd5Sig %1 0", "fastenCheckMd5Sig %1 1", "fastenCheckMd5Sig %1 1",
         "fastenCheckMd5Sig %1 1"},
    };
    for (const Slot& slot : checks) {
        const QString file = QString(slot.name).startsWith("ios") ? "good.ipa" : "good.apk";
        const auto row = [&slot](const char* what) -> QTestData& {
            return QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(slot.name, what))) << slot.name;
        };
        row("every fact") << probeAnswers(Facts::Every, QByteArray(), "exit 0\n") << file << slot.passed;
        // A fact the probe leaves out reads as the check reads a missing key:
        // empty text or 0, and the check's own verdict on that.
        row("one fact left out") << probeAnswers(Facts::OneLeftOut, QByteArray(), "exit 0\n") << file
                                  << slot.oneLeftOut;
        row("without the SDK's facts") << probeAnswers(Facts::WithoutSdk, QByteArray(), "exit 0\n") << file
                                        << slot.withoutSdk;
        // An "error" that holds nothing beside the facts is no error, nor is
        // false or 0, whatever the exit code after them.
        const QList<QPair<const char*, const char*>> noErrors {
            {"\"\"", "exit 0\n"}, {"null", "exit 0\n"}, {"[]", "exit 0\n"}, {"{}", "exit 0\n"},
            {"false", "exit 0\n"}, {"false", "exit 1\n"}, {"0", "exit 0\n"}, {"0", "exit 1\n"},
        };
        for (const auto& none : noErrors) {
            row(qPrintable(QStringLiteral("error %1 beside every fact, %2").arg(none.first, QString(none.second).trimmed())))
                << probeAnswers(Facts::Every, "\"error\":" + QByteArray(none.first) + ',', none.second) << file
                << slot.passed;
        }
        // An answer without any fact is one when the probe ended well: it
        // reads as every fact missing. A probe that failed and told nothing
        // has read nothing: a later try may pass, and the package is not
        // taken for one without the SDK.
        const QString failed = "updateQMessageBoxSig 文件 %1 检测失败：检测工具出错退出（退出码 1），请稍后重试";
        for (const char* object : {"{}", "{\"error\":\"\"}", "{\"error\":false}", "{\"error\":null}"}) {
            row(qPrintable(QStringLiteral("%1 alone, exit 0").arg(object)))
                << "echo '" + QByteArray(object) + "'\n" << file << slot.noFact;
            row(qPrintable(QStringLiteral("%1 alone, exit 1").arg(object)))
                << "echo '" + QByteArray(object) + "'\nexit 1\n" << file << failed;
        }
        // A probe that says it could not read the package has told nothing of
        // its ids nor of its SDK: every check fails in the probe's words, none
        // blames the package or takes it for one without the SDK.
        row("error, exit 1") << QByteArray("echo '{\"error\":\"cannot read the package\"}'\nexit 1\n") << file
                              << "updateQMessageBoxSig 文件 %1 检测失败：cannot read the package";
        row("error beside every fact, exit 0")
            << probeAnswers(Facts::Every, "\"error\":\"manifest read in part\",", "exit 0\n") << file
            << "updateQMessageBoxSig 文件 %1 检测失败：manifest read in part";
        // True or another number says that there is an error, without its words.
        row("error true beside every fact") << probeAnswers(Facts::Every, "\"error\":true,", "exit 0\n") << file
                                             << "updateQMessageBoxSig 文件 %1 检测失败：检测工具报告出错，未说明原因";
        row("error 1 beside every fact") << probeAnswers(Facts::Every, "\"error\":1,", "exit 0\n") << file
                                          << "updateQMessageBoxSig 文件 %1 检测失败：检测工具报告出错（错误码 1）";
        // Nor is more than one object an answer.
        row("two objects") << QByteArray("echo '{\"mainchid\":\"1234\"}'\necho '{}'\n") << file
                            << "updateQMessageBoxSig 文件 %1 检测失败：检测工具没有给出检测结果，请稍后重试";
    }
    // The stand-in cannot read an archive without a manifest.
    QTest::newRow("hardening, no manifest (the stand-in)")
        << "fasten" << QByteArray() << "nomanifest.apk" << "updateQMessageBoxSig 文件 %1 检测失败：aapt xmltree failed: ERROR: dump failed because resource AndroidManifest.xml not found";
    QTest::newRow("version upload, no manifest (the stand-in)")
        << "add nosdk" << QByteArray() << "nomanifest.apk" << "updateQMessageBoxSig 文件 %1 检测失败：aapt xmltree failed: ERROR: dump failed because resource AndroidManifest.xml not found";
}

void tst_filecheck::probeAnswerIsReadAsEachCheckReadsIt()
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

void tst_filecheck::fileThatCannotBeReadIsToldWhyNotDamaged_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("reason");
    QTest::newRow("gone since it was chosen") << "gone" << "文件不存在";
    QTest::newRow("a folder") << "folder" << "这是一个文件夹，不是文件";
    QTest::newRow("no read permission") << "locked" << "没有读取权限";
}

// The tester cannot open such a file and answers as for a damaged one; the
// user is told why instead, and that choosing it again is enough.
void tst_filecheck::fileThatCannotBeReadIsToldWhyNotDamaged()
{
    QFETCH(QString, what);
    QFETCH(QString, reason);
    const QString file = path(what + "-unreadable.apk");
    if (what == "folder")
        QVERIFY(QDir().mkpath(file));
    // A user's tester cannot open it and answers "damaged"; ours, started
    // afresh as root, reads it whatever its mode: its content gets that
    // answer either way.
    std::unique_ptr<FileModesObeyed> modes;
    if (what == "locked") {
        QVERIFY(QFile::copy(path("text.apk"), file));
        QVERIFY(QFile::setPermissions(file, {}));
        modes = std::make_unique<FileModesObeyed>();
        if (!modes->isActive())
            QSKIP("root passes over the file's mode here: no capabilities to give up");
    }
    const QString told = FileCheckRules::archiveRefusal(file, 60000);
    QCOMPARE(told, QStringLiteral("文件打开失败：%1（%2）。修正后重新选择该文件即可。").arg(file, reason));
}

QTEST_GUILESS_MAIN(tst_filecheck)
#include "tst_filecheck.moc"
