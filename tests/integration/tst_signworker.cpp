// The re-sign worker against the stand-in service and the Sign tool: the
// account's keystore is fetched and kept safe, the tool gets its eight
// arguments, and only a verified signing lets the input go.

#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "foundation/WorkingPaths.h"
#include "foundation/check/HelperTool.h"
#include "integration/signing/ApkSignature.h"
#include "integration/signing/SignCredentials.h"
#include "integration/signing/SignKeystore.h"
#include "integration/signing/SignWorker.h"
#include "support/ApkFixtureBuilder.h"
#include "support/DevService.h"
#include "support/FileModes.h"
#include "support/HeldRequest.h"
#include "support/HelperToolFixture.h"
#include "support/HelperToolRuns.h"
#include "support/LogCapture.h"
#include "support/Patience.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/WorkerEnd.h"
#include "support/ZipFixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

// A file that can't be opened reads as empty bytes, so a missing file and an empty one look alike
// here. Callers compare with content known not to be empty, or check the size first.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The folder is made first because opening a QFile for writing doesn't create missing folders. A
// short write counts as failure, and the file is closed on return, so the caller can hand the path
// to the worker at once.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A Sign tool that leaves a copy of its input where the real one leaves the
// signed package (align_ + the output's name).
const QByteArray kCopyingTool = "cp \"$5\" \"$(dirname \"$4\")/align_$(basename \"$4\")\"\n";

// 26 bytes of plain text, while initTestCase() insists on more than 100 for the account's own
// keystore. The two can't be equal, so reading the stored file back shows whether the worker
// replaced it.
const QByteArray kOldKeystore = QByteArrayLiteral("the keystore stored before");

} // namespace

// Qt Test runs the slots in the order declared here, with init() before each data row. The work
// folder, the service and the sign-in are made once and shared; what a test changes in them, such
// as faults, the tool, the address or the stored keystore, is put back by init().
class tst_signworker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void signsWithTheAccountKeystore();
    void signatureNeedsItsBlock_data();
    void signatureNeedsItsBlock();
    void warningsOnErrorOutputDoNotUndoASigning();
    void decidesWhetherToSign_data();
    void decidesWhetherToSign();
    void failureKeepsInputAndKeystore_data();
    void failureKeepsInputAndKeystore();
    void trustedAddresses_data();
    void trustedAddresses();
    void credentialsOnlyFromTrustedAddresses();
    void hungToolIsEnded();
    void jobsArrivingDuringAJobWaitForIt();
    void ownersEndDuringAQuestionGivesUp();

private:
    // What the service holds for account 80001, read from its database and state folder and not
    // through mvtool.php. The tests compare it with what reached the worker, the tool and the
    // disk.
    struct Seeded {
        QString keystoreFile, alias, storePass, keyPass;
        QByteArray bytes;
    };

    QList<int> run(SignWorker& worker, const QString& inapk, const QString& outapk);
    QStringList mvtoolActions() const;
    // Returns the path of the copy, or an empty string when copying or appending fails. Each test
    // needs a copy of its own because a successful job deletes its input.
    QString fixture(const QString& name, const QList<ZipFixtureEntry>& extra = {});

    // Members are destroyed in reverse order, so the service goes before the folder, the same
    // order in which cleanupTestCase() resets them.
    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
    Seeded m_seeded;
    QString m_unsignedApk;
};

void tst_signworker::initTestCase()
{
    m_work = std::make_unique<TempWorkDir>();
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    QVERIFY(signInForTest(*m_service, {{"plat", "a"}, {"main_chid", "80001"}}));

    // The column names mislead: keypwd opens the keystore (storePass, the tool's third argument)
    // and aliaspwd opens the key in it (keyPass, the seventh). Swapping them here would break the
    // argument check in signsWithTheAccountKeystore().
    const QJsonArray rows = m_service->sql(
        "SELECT keystorefile, keyalias, keypwd, aliaspwd, path FROM keystores WHERE account_id = 80001");
    QCOMPARE(rows.size(), 1);
    const QJsonObject row = rows.first().toObject();
    m_seeded.keystoreFile = row.value("keystorefile").toString();
    m_seeded.alias = row.value("keyalias").toString();
    m_seeded.storePass = row.value("keypwd").toString();
    m_seeded.keyPass = row.value("aliaspwd").toString();
    m_seeded.bytes = readAll(m_service->statePath() + "/" + row.value("path").toString());
    // readAll() gives empty bytes for a wrong path, and every later comparison with the stored
    // keystore would then be made against nothing. This stops the run before that.
    QVERIFY(m_seeded.bytes.size() > 100);

    QVERIFY(ApkFixtureBuilder::toolsAvailable());
    // Built once, then copied by fixture(); no job is given this file itself.
    m_unsignedApk = m_work->filePath("fixtures/unsigned.apk");
    QDir().mkpath(m_work->filePath("fixtures"));
    QString error;
    QVERIFY2(ApkFixtureBuilder().addEntry("assets/game.txt", "level 1").build(m_unsignedApk, &error), qPrintable(error));
}

// Undoes what the test before may have left: faults, journal lines, another tool script, a stored
// keystore and files in out/. A test that wants the built tool or another script installs it over
// the copying one afterwards.
void tst_signworker::init()
{
    QVERIFY(m_service->clearFaults());
    m_service->clearJournal();
    // credentialsOnlyFromTrustedAddresses() points this global elsewhere, so it is set again for
    // each test.
    g_urlMvtool = m_service->url("mvtool.php");
    QVERIFY(HelperToolFixture::installScript(m_work->path(), g_signToolPath, kCopyingTool));
    // Without a stored keystore to begin with, a test that finds one knows its own job fetched it.
    QDir(m_work->filePath("data/signcfg")).removeRecursively();
    QDir(m_work->filePath("out")).removeRecursively();
    QDir().mkpath(m_work->filePath("out"));
}

void tst_signworker::cleanupTestCase()
{
    // The hook is global, and a failed check in signsWithTheAccountKeystore() returns before that
    // test takes it away itself.
    setHelperToolRunHookForTesting({});
    m_service.reset();
    m_work.reset();
}

// Runs one job on the test's own thread and returns the states it reported, in order. The worker
// must live in this thread: the connection is then direct, and the list is complete when
// startProcess() returns. As the tests read them, 0 is progress, 1 success and 2 failure. Both 0s
// come once the keystore is there, so a job that fails while asking or downloading gives {2} and
// one that fails at the tool {0, 0, 2}.
QList<int> tst_signworker::run(SignWorker& worker, const QString& inapk, const QString& outapk)
{
    QList<int> states;
    const QMetaObject::Connection connection =
        connect(&worker, &SignWorker::process_state, this, [&states](int row, int state) {
            // The row is passed in as 7 and must come back unchanged. On a mismatch QCOMPARE
            // leaves just this lambda, so the state is missing from the list as well.
            QCOMPARE(row, 7);
            states.append(state);
        });
    worker.startProcess(inapk, outapk, 7, 80001);
    // The lambda refers to the local list, and a test may run the same worker again, as
    // signsWithTheAccountKeystore() does. A connection left in place would write to a list that no
    // longer exists.
    disconnect(connection);
    return states;
}

// The actions asked of mvtool.php since the journal was last cleared, in the journal's order. An
// empty list means the worker asked nothing.
QStringList tst_signworker::mvtoolActions() const
{
    QStringList actions;
    for (const QJsonObject& line : m_service->journal("mvtool.php"))
        actions.append(line.value("action").toString());
    return actions;
}

// A copy of the unsigned fixture below out/ with further entries.
QString tst_signworker::fixture(const QString& name, const QList<ZipFixtureEntry>& extra)
{
    const QString path = m_work->filePath("out/" + name);
    // QFile::copy() doesn't overwrite, so a leftover of the same name would make it fail.
    QFile::remove(path);
    if (!QFile::copy(m_unsignedApk, path))
        return QString();
    // The copy takes over the permissions of its source; appendToZip() needs to be able to write
    // to it.
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (!extra.isEmpty() && !ZipFixtures::appendToZip(path, extra))
        return QString();
    return path;
}

// The whole way with the built Sign tool in place of the copying script, judged by apksigner,
// which must be on the PATH. The other tests use scripts and check the worker's handling, not a
// real signature.
void tst_signworker::signsWithTheAccountKeystore()
{
    QVERIFY(HelperToolFixture::installBuilt(m_work->path(), g_signToolPath));
    QStringList toolArguments;
    // The list is captured by reference, so the hook has to be gone before this function ends; it
    // is cleared right after the run.
    setHelperToolRunHookForTesting([&toolArguments](const QString&, const QStringList& arguments) {
        toolArguments = arguments;
    });
    const QString input = fixture("80001_packed_game.apk");
    const QString output = m_work->filePath("out/signed_80001_packed_game.apk");

    LogCapture log;
    SignWorker worker;
    QCOMPARE(worker.toolPath(), m_work->path() + g_signToolPath);
    // With this umask a new file would ordinarily get 0644 (0666 without 0022). The 600 expected
    // below can therefore come only from the mode being set explicitly.
    ScopedUmask mask(0022);
    QCOMPARE(run(worker, input, output), (QList<int> {0, 0, 1}));
    setHelperToolRunHookForTesting({});

    QCOMPARE(mvtoolActions(), (QStringList {"getSign", "downloadSignFile"}));
    // The order was checked just above, so the last line is the downloadSignFile request.
    const QJsonObject download = m_service->journal("mvtool.php").last().value("map").toObject();
    QCOMPARE(download.value("keystorefile").toString(), m_seeded.keystoreFile);
    QCOMPARE(download.value("chid").toString(), QStringLiteral("80001"));

    // The name on disk is fixed and the folder is the channel id; the service's own name for the
    // keystore appears in the request but not in this path.
    const QString keystore = m_work->filePath("data/signcfg/80001/default.keystore");
    QCOMPARE(readAll(keystore), m_seeded.bytes);
    // The signing key is its owner's alone, whatever the umask lets others read.
    QCOMPARE(QString::number(fileMode(keystore), 8), QStringLiteral("600"));
    QCOMPARE(lastKeyfilePath(), keystore);
    // The order is the contract with the tool. Output and input stand fourth and fifth, which is
    // why the copying script reads them as $4 and $5.
    QCOMPARE(toolArguments,
             (QStringList {"SHA1withRSA", keystore, m_seeded.storePass, output, input, m_seeded.alias, m_seeded.keyPass,
                           m_work->path()}));

    // The tool leaves align_ + the output's name; the input has served.
    const QString produced = SignWorker::signedFile(output);
    QCOMPARE(produced, m_work->filePath("out/align_signed_80001_packed_game.apk"));
    QVERIFY(!QFile::exists(input));
    QProcess verify;
    verify.start("apksigner", {"verify", "--print-certs", produced});
    QVERIFY(verify.waitForFinished(120000));
    const QString verdict = QString::fromUtf8(verify.readAllStandardOutput() + verify.readAllStandardError());
    QVERIFY2(verify.exitCode() == 0, qPrintable(verdict));
    // A package signed with some other key would verify too. The name in the certificate ties the
    // signature to the account's keystore.
    QVERIFY2(verdict.contains("CN=Movane Demo"), qPrintable(verdict));

    // Nothing secret in the console's log or in the tool's own.
    const QString keystoreHead = QString::fromUtf8(m_seeded.bytes.left(24)).chopped(1);
    for (const QString& line : log.messages()) {
        QVERIFY2(!line.contains(m_seeded.storePass) && !line.contains(m_seeded.keyPass), qPrintable(line));
        QVERIFY2(!line.contains(keystoreHead), qPrintable(line));
    }
    // Shows that the line with the arguments was captured, so the missing passwords mean
    // something.
    QVERIFY(log.contains("------ arglist: "));
    const QStringList toolLogs = QDir(m_work->filePath("SystemLog/Sign_log")).entryList({"*.log"}, QDir::Files);
    // init() doesn't clear SystemLog, so the count of one relies on no earlier test having run the
    // built tool.
    QCOMPARE(toolLogs.size(), 1);
    const QByteArray toolLog = readAll(m_work->filePath("SystemLog/Sign_log/" + toolLogs.first()));
    // The log names the package of this run, which makes it the right file to search for
    // passwords.
    QVERIFY(toolLog.contains(produced.toUtf8()));
    QVERIFY(!toolLog.contains(m_seeded.storePass.toUtf8()) && !toolLog.contains(m_seeded.keyPass.toUtf8()));

    // Signed now: handed in again it is recognised, nothing is asked and it stays.
    const QString again = m_work->filePath("out/80001_packed_again.apk");
    QVERIFY(QFile::copy(produced, again));
    m_service->clearJournal();
    QCOMPARE(run(worker, again, m_work->filePath("out/signed_80001_packed_again.apk")), (QList<int> {1}));
    QVERIFY(mvtoolActions().isEmpty());
    QVERIFY(QFile::exists(again));
}

// The rule in these rows: a .SF file and an .RSA, .DSA or .EC block must share one base name and
// stand directly in META-INF, in upper or lower case. CERT.SF with CERT.RSA counts; A.SF with
// B.RSA doesn't, since neither has its partner.
void tst_signworker::signatureNeedsItsBlock_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("isSigned");
    QTest::newRow("no META-INF") << QStringList {"classes.dex"} << false;
    QTest::newRow("manifest only") << QStringList {"META-INF/MANIFEST.MF"} << false;
    QTest::newRow("CERT.SF alone") << QStringList {"META-INF/MANIFEST.MF", "META-INF/CERT.SF"} << false;
    QTest::newRow("CERT.RSA alone") << QStringList {"META-INF/CERT.RSA"} << false;
    QTest::newRow("CERT.SF and CERT.RSA") << QStringList {"META-INF/CERT.SF", "META-INF/CERT.RSA"} << true;
    QTest::newRow("DSA block") << QStringList {"META-INF/KEY.SF", "META-INF/KEY.DSA"} << true;
    QTest::newRow("EC block, lower case") << QStringList {"META-INF/key.sf", "META-INF/key.ec"} << true;
    QTest::newRow("names of two signers") << QStringList {"META-INF/A.SF", "META-INF/B.RSA"} << false;
    QTest::newRow("in a sub-folder") << QStringList {"META-INF/x/CERT.SF", "META-INF/x/CERT.RSA"} << false;
    QTest::newRow("outside META-INF") << QStringList {"assets/CERT.SF", "assets/CERT.RSA"} << false;
}

// The entries hold filler text, so the expected true shows that hasApkSignature() goes by the
// names of the entries and doesn't check the signature itself.
void tst_signworker::signatureNeedsItsBlock()
{
    QFETCH(QStringList, entries);
    QFETCH(bool, isSigned);
    QList<ZipFixtureEntry> zipEntries;
    for (const QString& entry : entries)
        zipEntries.append({entry, "bytes of " + entry.toUtf8()});
    const QString path = m_work->filePath("out/probe.zip");
    QVERIFY(ZipFixtures::writeZip(path, zipEntries));
    QCOMPARE(hasApkSignature(path), isSigned);
}

void tst_signworker::warningsOnErrorOutputDoNotUndoASigning()
{
    // A tool that warns on its error output and still signs: the row shows the
    // failure at once and then the verdict, which decides.
    QVERIFY(HelperToolFixture::installScript(m_work->path(), g_signToolPath,
                                             kCopyingTool + "echo 'WARNING: META-INF/x.txt not protected' >&2\n"));
    const QString input = fixture("80001_packed_game.apk");
    const QString output = m_work->filePath("out/signed_80001_packed_game.apk");
    SignWorker worker;
    // The 2 comes from the error output, the closing 1 from the verdict. A receiver must let the
    // later state replace the earlier one, or a signed package would stay shown as failed.
    QCOMPARE(run(worker, input, output), (QList<int> {0, 0, 2, 1}));
    QVERIFY(!QFile::exists(input));
    QVERIFY(!SignWorker::signedFile(output).isEmpty());
    // A file that is not there (deleted meanwhile) fails without asking anything.
    m_service->clearJournal();
    // The first run deleted the input. Its align_ file still exists under the same output name,
    // yet it doesn't turn this job into a success.
    QCOMPARE(run(worker, input, output), (QList<int> {2}));
    QVERIFY(mvtoolActions().isEmpty());

    // An output that would land on the input (the tool writes align_ + the
    // output's name) is refused before anything is asked or deleted.
    const QString again = fixture("align_same.apk");
    // Two ways to collide: here the output is the input itself. In the next line the output is
    // same.apk, for which the tool would write align_same.apk, the very file handed in.
    QCOMPARE(run(worker, again, again), (QList<int> {2}));
    QCOMPARE(run(worker, again, m_work->filePath("out/same.apk")), (QList<int> {2}));
    QVERIFY(mvtoolActions().isEmpty());
    QVERIFY(QFile::exists(again));
}

// Unsigned packages are signed and signed ones are left alone, with one exception decided by the
// file's name. The signature rule is that of signatureNeedsItsBlock_data().
void tst_signworker::decidesWhetherToSign_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("signs");

    const QStringList jar {"META-INF/MANIFEST.MF", "META-INF/CERT.SF", "META-INF/CERT.RSA"};
    QTest::newRow("unsigned") << "game.apk" << QStringList() << true;
    QTest::newRow("signed") << "game.apk" << jar << false;
    QTest::newRow("EC block of another name") << "game.apk"
                                              << QStringList {"META-INF/MOVANE.SF", "META-INF/MOVANE.EC"} << false;
    QTest::newRow("manifest only") << "game.apk" << QStringList {"META-INF/MANIFEST.MF"} << true;
    QTest::newRow("signature file without block") << "game.apk"
                                                  << QStringList {"META-INF/MANIFEST.MF", "META-INF/CERT.SF"} << true;
    QTest::newRow("block of another signature") << "game.apk"
                                                << QStringList {"META-INF/A.SF", "META-INF/B.RSA"} << true;
    // A name with _simplified is signed even though the package already has a signature. The match
    // is case-sensitive: the next row, with a capital S, is treated as any signed package.
    QTest::newRow("signed, _simplified") << "game_simplified.apk" << jar << true;
    QTest::newRow("signed, _Simplified") << "game_Simplified.apk" << jar << false;
}

// With the copying script a final 1 says that the job ran through, not that the result has a
// signature. What counts here is whether the worker asked for the keystore and started the tool at
// all.
void tst_signworker::decidesWhetherToSign()
{
    QFETCH(QString, name);
    QFETCH(QStringList, entries);
    QFETCH(bool, signs);

    QList<ZipFixtureEntry> extra;
    for (const QString& entry : entries)
        extra.append({entry, "x-" + entry.toUtf8()});
    const QString input = fixture(name, extra);
    QVERIFY(!input.isEmpty());
    const QString output = m_work->filePath("out/signed_" + name);

    SignWorker worker;
    if (signs) {
        QCOMPARE(run(worker, input, output), (QList<int> {0, 0, 1}));
        QCOMPARE(mvtoolActions(), (QStringList {"getSign", "downloadSignFile"}));
        QVERIFY(!QFile::exists(input));
        QVERIFY(QFile::exists(SignWorker::alignedOutputPath(output)));
    } else {
        // A package that needs no signing is reported as done at once, with no progress before it.
        // The input stays because it is itself the result, and signedFile() finds nothing under
        // the output's name.
        QCOMPARE(run(worker, input, output), (QList<int> {1}));
        QVERIFY(mvtoolActions().isEmpty());
        QVERIFY(QFile::exists(input));
        QVERIFY(SignWorker::signedFile(output).isEmpty());
    }
}

// Each row breaks one step. Faults of the service come before the keystore is replaced, so the old
// one stays; faults of the tool come after, so the new one is already stored.
void tst_signworker::failureKeepsInputAndKeystore_data()
{
    QTest::addColumn<QString>("faultKey");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QByteArray>("tool");
    QTest::addColumn<bool>("staleOutput");
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<bool>("keystoreKept");

    const QList<int> early {2};
    const QList<int> late {0, 0, 2};
    // A complete set of credentials, so that the row without a code can fail only because the code
    // is missing.
    const QJsonObject credentials {{"keystorefile", "x.keystore"}, {"keyalias", "a"}, {"keypwd", "p"}, {"aliaspwd", "q"}};
    // Takes a QJsonValue because the code may arrive as a number or as text; 5 and "5" must both
    // count as a refusal.
    const auto refusal = [](const QJsonValue& code) {
        return QJsonObject {{"reply", QJsonObject {{"code", code}, {"msg", "未配置签名文件"}, {"data", ""}}}};
    };

    QTest::newRow("getSign refused") << "mvtool.php:getSign" << refusal(5) << kCopyingTool << false << early << true;
    QTest::newRow("getSign refused, code as text")
        << "mvtool.php:getSign" << refusal("5") << kCopyingTool << false << early << true;
    QTest::newRow("getSign without code")
        << "mvtool.php:getSign" << QJsonObject {{"reply", QJsonObject {{"msg", ""}, {"data", credentials}}}}
        << kCopyingTool << false << early << true;
    QTest::newRow("getSign not JSON") << "mvtool.php:getSign" << QJsonObject {{"malformed", "<html>busy</html>"}}
                                      << kCopyingTool << false << early << true;
    QTest::newRow("getSign server error") << "mvtool.php:getSign" << QJsonObject {{"status", 502}} << kCopyingTool
                                          << false << early << true;
    QTest::newRow("getSign cut off") << "mvtool.php:getSign" << QJsonObject {{"drop", true}} << kCopyingTool << false
                                     << early << true;
    // The address and credentials were fine, but the transfer breaks off. A partly received
    // keystore must not take the place of the stored one.
    QTest::newRow("keystore cut off") << "mvtool.php:downloadSignFile" << QJsonObject {{"drop", true}}
                                      << kCopyingTool << false << early << true;
    QTest::newRow("keystore refused") << "mvtool.php:downloadSignFile" << refusal(6) << kCopyingTool << false
                                      << early << true;
    QTest::newRow("keystore empty") << "mvtool.php:downloadSignFile" << QJsonObject {{"reply", ""}} << kCopyingTool
                                    << false << early << true;
    // Its error output fails the job at once; the verdict follows.
    QTest::newRow("tool fails") << "" << QJsonObject() << QByteArray("echo 'Sign: boom' >&2\nexit 1\n") << false
                                << QList<int> {0, 0, 2, 2} << false;
    // The package is there, but the exit code 1 decides. Nothing goes to the error output, so
    // there is a single 2 and not the two of the row above.
    QTest::newRow("tool fails, output left") << "" << QJsonObject() << kCopyingTool + "exit 1\n" << false << late
                                             << false;
    QTest::newRow("tool writes nothing") << "" << QJsonObject() << QByteArray("exit 0\n") << false << late << false;
    // A complete package from an earlier run lies where the tool would leave its own. The tool
    // exits with 0 and writes nothing, and the old file must not pass as the result.
    QTest::newRow("stale align_ file") << "" << QJsonObject() << QByteArray("exit 0\n") << true << late << false;
    // The junk goes to the plain output name ($4), not to the align_ name under which the result
    // is looked for.
    QTest::newRow("tool writes no package")
        << "" << QJsonObject() << QByteArray("echo junk > \"$4\"\n") << false << late << false;
    // $$ is the script's own process, so after copying the tool ends by a signal and not with an
    // exit code. The copied package must not count.
    QTest::newRow("tool crashes") << "" << QJsonObject() << kCopyingTool + "kill -SEGV $$\n" << false << late
                                  << false;
}

// Whatever step fails, the input must stay byte for byte, no result may be offered and no password
// may reach the log.
void tst_signworker::failureKeepsInputAndKeystore()
{
    QFETCH(QString, faultKey);
    QFETCH(QJsonObject, fault);
    QFETCH(QByteArray, tool);
    QFETCH(bool, staleOutput);
    QFETCH(QList<int>, states);
    QFETCH(bool, keystoreKept);

    if (!faultKey.isEmpty())
        QVERIFY(m_service->setFault(faultKey, fault));
    QVERIFY(HelperToolFixture::installScript(m_work->path(), g_signToolPath, tool));
    const QString keystore = m_work->filePath("data/signcfg/80001/default.keystore");
    // Stored before the job so that the check at the end can tell a kept keystore from a replaced
    // one.
    QVERIFY(writeBytes(keystore, kOldKeystore));
    const QString input = fixture("80001_packed_game.apk");
    const QByteArray inputBytes = readAll(input);
    const QString output = m_work->filePath("out/signed_80001_packed_game.apk");
    if (staleOutput)
        QVERIFY(QFile::copy(input, SignWorker::alignedOutputPath(output)));

    LogCapture log;
    SignWorker worker;
    QCOMPARE(run(worker, input, output), states);
    QCOMPARE(readAll(input), inputBytes);
    // Once the download has succeeded the new keystore stays, even if the tool then fails; it
    // isn't rolled back to the old one.
    QCOMPARE(readAll(keystore), keystoreKept ? kOldKeystore : m_seeded.bytes);
    // A keystore that replaced an older (readable) one is its owner's alone.
    if (!keystoreKept)
        QCOMPARE(QString::number(fileMode(keystore), 8), QStringLiteral("600"));
    QVERIFY(SignWorker::signedFile(output).isEmpty());
    for (const QString& line : log.messages())
        QVERIFY2(!line.contains(m_seeded.storePass) && !line.contains(m_seeded.keyPass), qPrintable(line));
    // No file of the download is left behind beside the keystore.
    QCOMPARE(QDir(m_work->filePath("data/signcfg/80001")).entryList(QDir::Files), QStringList {"default.keystore"});
}

void tst_signworker::trustedAddresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("trusted");
    QTest::newRow("https") << "https://api.movane.cn/mvtool.php" << true;
    // The scheme is compared without regard to case.
    QTest::newRow("HTTPS") << "HTTPS://api.movane.cn/mvtool.php" << true;
    QTest::newRow("loopback") << "http://127.0.0.1:8765/mvtool.php" << true;
    QTest::newRow("loopback range") << "http://127.8.0.3/mvtool.php" << true;
    QTest::newRow("localhost") << "http://localhost:8080/net/mvtool.php" << true;
    QTest::newRow("IPv6 loopback") << "http://[::1]:8080/mvtool.php" << true;
    QTest::newRow("plain http") << "http://api.movane.cn/mvtool.php" << false;
    QTest::newRow("LAN address") << "http://192.168.1.5/mvtool.php" << false;
    // The host must match as a whole; beginning with "localhost" isn't enough.
    QTest::newRow("localhost lookalike") << "http://localhost.example.com/mvtool.php" << false;
    QTest::newRow("file") << "file:///tmp/mvtool.php" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_signworker::trustedAddresses()
{
    QFETCH(QString, url);
    QFETCH(bool, trusted);
    QCOMPARE(SignCredentials::isTrustedAddress(url), trusted);
}

void tst_signworker::credentialsOnlyFromTrustedAddresses()
{
    // Credentials sent in the clear over the network are not asked for.
    g_urlMvtool = QStringLiteral("http://192.0.2.1:9/mvtool.php");
    const QString keystore = m_work->filePath("data/signcfg/80001/default.keystore");
    QVERIFY(writeBytes(keystore, kOldKeystore));
    const QString input = fixture("80001_packed_game.apk");
    SignWorker worker;
    // A single 2 and no progress: the job ends at the address, before the keystore or the tool has
    // its turn.
    QCOMPARE(run(worker, input, m_work->filePath("out/signed.apk")), (QList<int> {2}));
    QVERIFY(QFile::exists(input));
    // The worker stops before the download, so the download's own check of the address is tried by
    // calling it directly.
    QVERIFY(!get_keyfile(m_seeded.keystoreFile, "80001", g_urlMvtool));
    QCOMPARE(readAll(keystore), kOldKeystore);

    // Nor is a keystore stored under a channel id that is no number.
    g_urlMvtool = m_service->url("mvtool.php");
    // The address is a good one again, so the refusal can only come from the channel id. Joined to
    // data/signcfg, "../80001" would lead to data/80001, the folder looked at next.
    QVERIFY(!get_keyfile(m_seeded.keystoreFile, "../80001", g_urlMvtool));
    QVERIFY(!QFile::exists(m_work->filePath("data/80001/default.keystore")));
}

void tst_signworker::hungToolIsEnded()
{
    const QString pidFile = m_work->filePath("out/tool.pid");
    QVERIFY(HelperToolFixture::installScript(m_work->path(), g_signToolPath, HelperToolFixture::hangingScript(pidFile)));
    const QString input = fixture("80001_packed_game.apk");
    SignWorker worker;
    // Half a second in place of the worker's own limit, so that the hanging script is ended soon.
    // It has to leave enough time for the script to write its pid file.
    worker.setToolTimeoutMs(500);
    QCOMPARE(run(worker, input, m_work->filePath("out/signed.apk")), (QList<int> {0, 0, 2}));
    // A missing or unreadable pid file gives 0 here, and the check that follows keeps such a
    // number from being taken for an ended process.
    const qint64 pid = readAll(pidFile).trimmed().toLongLong();
    QVERIFY(pid > 0);
    QVERIFY(!HelperToolFixture::processRunning(pid));
    QVERIFY(QFile::exists(input));
}

void tst_signworker::jobsArrivingDuringAJobWaitForIt()
{
    // The first job's question is held up; the second job, queued meanwhile,
    // reaches the worker inside that post's event loop and must wait.
    const QString first = fixture("first.apk");
    const QString second = fixture("second.apk");

    // The worker gets its own thread, as the test has to go on while the first job waits for its
    // answer.
    QThread thread;
    auto* worker = new SignWorker;
    worker->moveToThread(&thread);
    // The worker has no parent and belongs to the thread; Qt carries out this deferred deletion as
    // the thread finishes.
    connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
    QList<QPair<int, int>> reports;
    // The receiver lives in the test's thread, so the reports arrive queued and the list is
    // touched there alone. They come in only while this thread handles events, which
    // QTRY_COMPARE_WITH_TIMEOUT does.
    connect(worker, &SignWorker::process_state, this, [&reports](int row, int state) { reports.append({row, state}); });
    thread.start();
    // Runs on a failed check too. The thread must have ended before its QThread object is
    // destroyed, since Qt aborts on destroying a running one; the guard is declared later and so
    // runs first.
    auto stop = qScopeGuard([&thread] {
        thread.requestInterruption();
        thread.quit();
        thread.wait();
    });
    HeldRequest question(*m_service, "mvtool.php", "getSign", 1);
    QVERIFY(question.isSet());

    QMetaObject::invokeMethod(worker, "startProcess", Qt::QueuedConnection, Q_ARG(QString, first),
                              Q_ARG(QString, m_work->filePath("out/signed_first.apk")), Q_ARG(int, 1), Q_ARG(int, 80001));
    // From here the worker is known to be inside the first job's post. Queued any earlier, the
    // second job might not meet a running one.
    QVERIFY(question.waitForArrival());
    QMetaObject::invokeMethod(worker, "startProcess", Qt::QueuedConnection, Q_ARG(QString, second),
                              Q_ARG(QString, m_work->filePath("out/signed_second.apk")), Q_ARG(int, 2), Q_ARG(int, 80001));
    // The second job is handed over inside that post's event loop before the answer goes.
    QMetaObject::invokeMethod(worker, [] {}, Qt::BlockingQueuedConnection);
    question.release();
    QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 6, 30000);
    // Three reports for each job, and none of row 2 before row 1 has its verdict. Were the second
    // job run inside the first one's post, its 0s would come first.
    QCOMPARE(reports, (QList<QPair<int, int>> {{1, 0}, {1, 0}, {1, 1}, {2, 0}, {2, 0}, {2, 1}}));
    QCOMPARE(mvtoolActions(), (QStringList {"getSign", "downloadSignFile", "getSign", "downloadSignFile"}));
}

void tst_signworker::ownersEndDuringAQuestionGivesUp()
{
    // The page goes (the console is closed) while the first job's question
    // waits and a second job waits behind it: the page's end cuts the post
    // short, and both jobs fail without a keystore, a tool or a lost input.
    const QString first = fixture("gone-first.apk");
    const QString second = fixture("gone-second.apk");
    // Made before the worker starts, so that a tool run at any point of the test would show up in
    // runs.all().
    HelperToolRuns runs;
    QThread thread;
    auto* worker = new SignWorker;
    worker->moveToThread(&thread);
    connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
    QList<QPair<int, int>> reports;
    connect(worker, &SignWorker::process_state, this, [&reports](int row, int state) { reports.append({row, state}); });
    thread.start();
    // Covers the checks that return early. After the regular end below it has no further effect:
    // quitting a finished thread does nothing and wait() returns at once.
    auto stop = qScopeGuard([&thread] {
        thread.requestInterruption();
        thread.quit();
        thread.wait();
    });
    HeldRequest question(*m_service, "mvtool.php", "getSign");
    QVERIFY(question.isSet());
    QMetaObject::invokeMethod(worker, "startProcess", Qt::QueuedConnection, Q_ARG(QString, first),
                              Q_ARG(QString, m_work->filePath("out/signed_first.apk")), Q_ARG(int, 1), Q_ARG(int, 80001));
    QVERIFY(question.waitForArrival());
    QMetaObject::invokeMethod(worker, "startProcess", Qt::QueuedConnection, Q_ARG(QString, second),
                              Q_ARG(QString, m_work->filePath("out/signed_second.apk")), Q_ARG(int, 2), Q_ARG(int, 80001));
    // Events posted to one receiver are handled in order, so when this empty call returns, the
    // second startProcess() has been delivered and the job is waiting behind the first.
    QMetaObject::invokeMethod(worker, [] {}, Qt::BlockingQueuedConnection);

    // As the pages end their sign thread.
    WorkerEnd end(worker);
    // The interruption is requested before quit(), so the flag already stands when quit() makes
    // the nested event loop return, and the waiting jobs can see that the thread is ending.
    thread.requestInterruption();
    thread.quit();
    // The held question is never released in this test, so the thread can't be ending because an
    // answer came; the post itself has to be cut short.
    QVERIFY(thread.wait(kPatienceMs));
    QVERIFY2(end.safe(), qPrintable(end.description()));
    // The thread is over, but its reports are still queued for this one. They have to be delivered
    // before the list is compared.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(reports, (QList<QPair<int, int>> {{1, SignWorker::Failed}, {2, SignWorker::Failed}}));
    // The one getSign is the first job's held question; the second job gave up without asking.
    QCOMPARE(mvtoolActions(), QStringList {"getSign"});
    QCOMPARE(runs.all(), QStringList());
    QVERIFY(QFileInfo::exists(first) && QFileInfo::exists(second));
}

// Supplies main() with the application object that the event loops and queued signals need. The
// .moc file is included because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(tst_signworker)
#include "tst_signworker.moc"
