// The preview package of the update dialog: the preview builder stand-in,
// then jarsigner (OpenJDK's, behind data/tools/jre/bin/jarsigner) with the
// channel's keystore; the passwords only in jarsigner's environment.

#include "foundation/Helpers.h"
#include "foundation/SignConfig.h"
#include "foundation/check/ZipArchive.h"
#include "integration/merge/OverlayFolder.h"
#include "integration/merge/PackOverlayDialog.h"
#include "integration/merge/PreviewThread.h"
#include "support/HelperToolFixture.h"
#include "support/ModalAnswerer.h"
#include "support/Patience.h"
#include "support/Rescue.h"
#include "support/TempWorkDir.h"
#include "support/TestPaths.h"
#include "support/TestSecretKey.h"

#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// The two passwords differ, so a run that mixed up the store's and the key's would fail to sign.
const QString kStorePass = QStringLiteral("store-Pa55word");
const QString kKeyPass = QStringLiteral("alias-Pa55word");

// Runs a program to its end; its exit code, -1 when it did not run.
int run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    // Error output is merged into the normal output, so a failed check can show all that the
    // program printed.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A program that does not start, or is still running after 120 seconds, counts as not run.
    // After kill, the second wait lets the process end before the QProcess object is destroyed.
    if (!process.waitForStarted() || !process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output)
        *output = process.readAll();
    // A crash also gives -1, because exitCode means nothing unless the process ended normally.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

class tst_previewthread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void jarsignerCommandLine();
    void jarsignerEnvironment_data();
    void jarsignerEnvironment();
    void builderFails();
    void noSigningSettings();
    void realRun();
    void secondRunRefused();
    // Ends the application's event loop: last, as nothing runs it again.
    void consoleEndStopsItsTool_data();
    void consoleEndStopsItsTool();

private:
    bool runPreview();
    void installRecordingJarsigner(bool forwardToReal);
    void saveKeystore();
    QStringList recordedJarsignerLines() const;

    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<TestSecretKey> m_key;
    // The image folder handed to PreviewThread, with a slash at its end. init sets it afresh, so a
    // test may point it elsewhere.
    QString m_drawable;
};

void tst_previewthread::initTestCase()
{
    QVERIFY2(QFileInfo(testpaths::workDir() + "/data/demo/preview_demo").isExecutable(), "preview_demo is built");
    QVERIFY2(QFileInfo(testpaths::workDir() + "/data/tools/jre/bin/jarsigner").isExecutable(), "jarsigner is installed");
}

void tst_previewthread::init()
{
    m_key = std::make_unique<TestSecretKey>();
    m_work = std::make_unique<TempWorkDir>();
    QVERIFY(QDir().mkpath("data/demo"));
    // Only a link goes into the working directory; tests that remove or replace the builder leave
    // the built one alone.
    QVERIFY(QFile::link(testpaths::workDir() + "/data/demo/preview_demo", "data/demo/preview_demo"));
    QVERIFY(ensureDirExists(m_work->filePath("data/apkmerger/overlay/common")));
    // The common overlay is copied before prepare is called, so the channel's folder is set up
    // with the shared files already there.
    QVERIFY(copyDirectory(testpaths::workDir() + "/data/apkmerger/overlay/common",
                          m_work->filePath("data/apkmerger/overlay/common"), true));
    QCOMPARE(OverlayFolder::prepare(80001, "store_01"), OverlayFolder::None);
    m_drawable = OverlayFolder::rowDir(80001, "store_01") + "/res/drawable-nodpi/";
}

void tst_previewthread::cleanup()
{
    // Done here and not in the test, so the switch is cleared even when a check fails and the test
    // returns early.
    qunsetenv("MOVANE_PREVIEW_EXIT");
    m_work.reset();
    m_key.reset();
}

// jarsigner in the working directory: a script that records its arguments
// and whether it got the password variables, then (optionally) runs the
// console's real jarsigner.
void tst_previewthread::installRecordingJarsigner(bool forwardToReal)
{
    const QString path = m_work->filePath("data/tools/jre/bin/jarsigner");
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile script(path);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // Each argument becomes one line of the log. The shell form ${NAME:+word} gives the word only
    // when the variable is set and not empty, so the last line reads "env:store:key" with both
    // passwords and "env::" with neither. The passwords themselves are not logged.
    QByteArray body = "#!/bin/sh\n"
                      "log='" + m_work->filePath("jarsigner.log").toUtf8() + "'\n"
                      "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$log\"; done\n"
                      "printf 'env:%s:%s\\n' \"${MOVANE_PREVIEW_STOREPASS:+store}\" \"${MOVANE_PREVIEW_KEYPASS:+key}\" >> \"$log\"\n";
    // With exec the real jarsigner takes the shell's place, so its exit code is the one the caller
    // sees. The other form reports success but writes no signed package.
    body += forwardToReal ? "exec '" + (testpaths::workDir() + "/data/tools/jre/bin/jarsigner").toUtf8() + "' \"$@\"\n"
                          : QByteArray("exit 0\n");
    script.write(body);
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

QStringList tst_previewthread::recordedJarsignerLines() const
{
    QFile log(m_work->filePath("jarsigner.log"));
    // No log means that jarsigner was not started, and the empty list stands for that.
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
}

// A keystore made with keytool, saved as the channel's signing settings.
void tst_previewthread::saveKeystore()
{
    const QString keystore = m_work->filePath("keys/demo.keystore");
    QVERIFY(QDir().mkpath(m_work->filePath("keys")));
    // The key has a password of its own, which the JKS format allows. keytool is looked up on
    // PATH, not in the working directory.
    QCOMPARE(run("keytool", {"-genkeypair", "-storetype", "JKS", "-keystore", keystore, "-storepass", kStorePass,
                             "-keypass", kKeyPass, "-alias", "demo", "-keyalg", "RSA", "-keysize", "2048",
                             "-validity", "3650", "-dname", "CN=Movane Demo"}),
             0);
    // Saved under 80001, the channel that runPreview gives to PreviewThread.
    QVERIFY(saveSignConfig(keystore, "demo", kStorePass, kKeyPass, 80001));
}

// True only if the run was allowed to start, ended in time and reported exactly one result, and
// that result was true. A run that reports nothing, or reports twice, counts as failed.
bool tst_previewthread::runPreview()
{
    PreviewThread thread(m_drawable, 80001);
    QSignalSpy results(&thread, &PreviewThread::resultReady);
    if (!thread.startExclusive())
        return false;
    if (!thread.wait(120000))
        return false;
    return results.count() == 1 && results.first().first().toBool();
}

void tst_previewthread::jarsignerCommandLine()
{
    // The ":env" suffix makes jarsigner read the password from the named variable, so the argument
    // list holds variable names only and can be compared without a real password.
    const QStringList arguments = PreviewThread::jarsignerArguments("/k/demo.keystore", "demo");
    QCOMPARE(arguments.size(), 14);
    QCOMPARE(arguments, (QStringList {"-digestalg", "SHA1", "-sigalg", "SHA1withRSA", "-keystore", "/k/demo.keystore",
                                      "-storepass:env", "MOVANE_PREVIEW_STOREPASS", "-signedjar",
                                      QDir::currentPath() + "/data/demo/signed_install_demo.apk",
                                      QDir::currentPath() + "/data/demo/install_demo.apk", "demo",
                                      "-keypass:env", "MOVANE_PREVIEW_KEYPASS"}));
    QCOMPARE(PreviewThread::jarsignerPath(), QDir::currentPath() + "/data/tools/jre/bin/jarsigner");
    QCOMPARE(PreviewThread::builderPath(), QDir::currentPath() + "/data/demo/preview_demo");
}

void tst_previewthread::jarsignerEnvironment_data()
{
    QTest::addColumn<bool>("withPath");
    QTest::newRow("PATH present") << true;
    QTest::newRow("PATH absent") << false;
}

void tst_previewthread::jarsignerEnvironment()
{
    QFETCH(bool, withPath);
    QProcessEnvironment base;
    base.insert("HOME", "/home/u");
    if (withPath)
        base.insert("PATH", "/usr/bin:/bin");
    const QProcessEnvironment environment = PreviewThread::jarsignerEnvironment(base, "sp", "kp");
    // The path ends in a slash, so "lib/" and "bin/" are appended to it directly in the values
    // below.
    const QString javaHome = QDir::currentPath() + "/data/tools/jre/";
    QCOMPARE(environment.value("JAVA_HOME"), javaHome);
    QCOMPARE(environment.value("CLASSPATH"), ".:" + javaHome + "lib/dt.jar:" + javaHome + "lib/tools.jar");
    // A missing PATH stays missing; it is not created with the Java folder as its only entry.
    QCOMPARE(environment.contains("PATH"), withPath);
    // The bundled folder is put in front, so its programs are found before those of /usr/bin.
    if (withPath)
        QCOMPARE(environment.value("PATH"), javaHome + "bin/:/usr/bin:/bin");
    QCOMPARE(environment.value("MOVANE_PREVIEW_STOREPASS"), QStringLiteral("sp"));
    QCOMPARE(environment.value("MOVANE_PREVIEW_KEYPASS"), QStringLiteral("kp"));
    // Variables from the base environment that have nothing to do with Java are passed on
    // unchanged.
    QCOMPARE(environment.value("HOME"), QStringLiteral("/home/u"));
}

void tst_previewthread::builderFails()
{
    // With valid signing settings and a jarsigner that reports success, the builder is the only
    // step that can make the run fail.
    saveKeystore();
    installRecordingJarsigner(false);
    // Packages of an earlier run do not survive a failed one.
    QVERIFY(m_work->writeFile("data/demo/install_demo.apk", "old"));
    QVERIFY(m_work->writeFile("data/demo/signed_install_demo.apk", "old"));
    qputenv("MOVANE_PREVIEW_EXIT", "3");
    QVERIFY(!runPreview());
    // The script logs at least its environment line on each start, so an empty log proves that
    // signing was not tried.
    QVERIFY(recordedJarsignerLines().isEmpty());
    QVERIFY(!QFileInfo::exists("data/demo/install_demo.apk"));
    QVERIFY(!QFileInfo::exists("data/demo/signed_install_demo.apk"));

    // A missing folder: the builder refuses.
    qunsetenv("MOVANE_PREVIEW_EXIT");
    // The builder itself works again here; only the folder it is given does not exist.
    m_drawable = m_work->filePath("no/such/folder/");
    QVERIFY(!runPreview());
    QVERIFY(recordedJarsignerLines().isEmpty());
    // No builder at all.
    QVERIFY(QFile::remove("data/demo/preview_demo"));
    QVERIFY(!runPreview());
}

void tst_previewthread::noSigningSettings()
{
    // No keystore is saved in this test. The script would exit with 0, so the failure has to come
    // from the absent settings and not from signing.
    installRecordingJarsigner(false);
    QVERIFY(!runPreview());
    QVERIFY(recordedJarsignerLines().isEmpty());
    QVERIFY(QFileInfo::exists("data/demo/install_demo.apk"));   // the builder did its part
    QVERIFY(!QFileInfo::exists("data/demo/signed_install_demo.apk"));
}

void tst_previewthread::realRun()
{
    saveKeystore();
    installRecordingJarsigner(true);
    QVERIFY(runPreview());

    // The builder put the overlay's images into the package.
    const QStringList entries = ZipArchive::entryNames("data/demo/signed_install_demo.apk");
    QVERIFY(entries.contains("res/drawable-nodpi/movane_main_background_normal.jpg"));
    // jarsigner names the signature file after the alias in upper case, so "demo" gives DEMO.SF.
    QVERIFY(entries.contains("META-INF/DEMO.SF"));

    // jarsigner verifies it (SHA-1 signatures, still accepted by old Android
    // devices, are allowed for the check).
    QVERIFY(m_work->writeFile("java.security", "jdk.jar.disabledAlgorithms=MD2, MD5, RSA keySize < 1024\n"));
    // The check runs the jarsigner found on PATH and not the recording script, so the log read
    // further down still holds only the signing call.
    QByteArray output;
    QCOMPARE(run("jarsigner", {"-J-Djava.security.properties=" + m_work->filePath("java.security"), "-verify",
                               "data/demo/signed_install_demo.apk"},
                 &output),
             0);
    // The exit code alone does not show that a signature was found, so the message is checked as
    // well.
    QVERIFY2(output.contains("jar verified."), output.constData());

    // The passwords went by the environment, never as arguments.
    const QStringList lines = recordedJarsignerLines();
    // The script writes the environment line after the arguments, so it is the last one.
    QCOMPARE(lines.last(), QStringLiteral("env:store:key"));
    // 14 arguments and the environment line make 15.
    QCOMPARE(lines.size(), 15);
    QVERIFY(!lines.contains(kStorePass));
    QVERIFY(!lines.contains(kKeyPass));
    QCOMPARE(lines.mid(0, 14), PreviewThread::jarsignerArguments(m_work->filePath("keys/demo.keystore"), "demo"));
}

void tst_previewthread::secondRunRefused()
{
    // A builder that takes its time: a second click meanwhile is refused.
    QVERIFY(QFile::remove("data/demo/preview_demo"));
    // The link had to be removed first: opening it for writing would follow it and overwrite the
    // built preview_demo that the other tests use.
    QFile slow("data/demo/preview_demo");
    QVERIFY(slow.open(QIODevice::WriteOnly));
    // One second leaves time for the second click. Exit code 3 then ends the run as failed, so
    // this test needs no keystore.
    slow.write("#!/bin/sh\nsleep 1\nexit 3\n");
    slow.close();
    QVERIFY(slow.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    PackOverlayDialog dialog;
    dialog.setOverlayFolder(OverlayFolder::rowDir(80001, "store_01"), 80001);
    auto* preview = dialog.findChild<QPushButton*>("pushButton_2");
    preview->click();
    // Checked without waiting: the run counts as running as soon as the click returns, which is
    // what the second click is refused on.
    QVERIFY(PreviewThread::running());
    // Created before the click, because the message box blocks inside click until somebody answers
    // it.
    ModalAnswerer answer(QMessageBox::Ok);
    preview->click();
    QVERIFY2(answer.done(), qPrintable(answer.error()));
    QCOMPARE(answer.text(), QStringLiteral("预览包正在生成中，请稍后再试。"));
    auto* state = dialog.findChild<QLabel*>("label_preview_state");
    // The macro keeps handling events while it waits, so the thread's result can reach the label.
    // The text says that building the preview failed.
    QTRY_COMPARE_WITH_TIMEOUT(state->text(), QStringLiteral("预览包生成失败"), 20000);
    // Waits for the thread to end, so it does not run on into cleanup, where the working directory
    // is removed.
    QTRY_VERIFY(!PreviewThread::running());
}

void tst_previewthread::consoleEndStopsItsTool_data()
{
    QTest::addColumn<QString>("hanging");
    // In this row the run hangs before signing begins; in the next the builder finishes and the
    // signing step hangs.
    QTest::newRow("builder") << "data/demo/preview_demo";
    QTest::newRow("jarsigner") << "data/tools/jre/bin/jarsigner";
}

// The console ends (its window closed, or a signal) while the builder or
// jarsigner hangs: the tool is stopped and the run fails, instead of the tool
// running on without the console.
void tst_previewthread::consoleEndStopsItsTool()
{
    QFETCH(QString, hanging);
    saveKeystore();
    // The builder row needs nothing more from jarsigner. In the jarsigner row the hanging script
    // takes this one's place.
    installRecordingJarsigner(false);
    const QString pidFile = m_work->filePath("hanging.pid");
    QFile::remove(hanging);
    QVERIFY(HelperToolFixture::installScript(m_work->path(), "/" + hanging, HelperToolFixture::hangingScript(pidFile)));
    // If the tool is not stopped in time, this ends it, so the test fails instead of hanging. The
    // file name is captured by value.
    Rescue rescue(kPatienceMs, [pidFile] { HelperToolFixture::killListed(pidFile); });

    // Created on the heap, because it deletes itself after it has finished; the second spy watches
    // for that.
    auto* thread = new PreviewThread(m_drawable, 80001);
    QSignalSpy results(thread, &PreviewThread::resultReady);
    QSignalSpy gone(thread, &QObject::destroyed);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    QVERIFY(thread->startExclusive());
    // The size is checked and not just the file's existence, since a file can exist before the
    // process id is written to it.
    QTRY_VERIFY(QFileInfo(pidFile).size() > 0);
    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const qint64 pid = file.readAll().trimmed().toLongLong();
    QVERIFY(HelperToolFixture::processRunning(pid));

    // The timer fires as soon as the loop starts, so exec begins and ends at once, while the tool
    // is still hanging.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();   // as the console's main loop ends

    // Shows that the tool was not ended by the rescue. This and the next checks do not wait: the
    // tool has to be stopped and the failure reported by the time exec returns.
    QVERIFY(!rescue.fired());
    QVERIFY(!HelperToolFixture::processRunning(pid));
    QCOMPARE(results.count(), 1);
    QCOMPARE(results.first().first().toBool(), false);
    QVERIFY(!PreviewThread::running());
    // deleteLater needs events to be handled after the loop has ended, so this check has to wait.
    QTRY_COMPARE(gone.count(), 1);
}

// The dialog needs a widget application, which QTEST_MAIN creates when Qt Widgets is linked.
QTEST_MAIN(tst_previewthread)
#include "tst_previewthread.moc"
