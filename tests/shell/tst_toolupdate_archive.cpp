// The self-update's tools archive against the local stand-in service: what
// it installs, and what it refuses or leaves as it was when the archive is
// wrong, escapes its folder, cannot be fetched or cannot be put in place.

#include "ToolUpdateFixture.h"

#include "shell/ToolInstaller.h"
#include "shell/ToolUpdateOffer.h"
#include "support/ModalAnswerer.h"
#include "support/WidgetGrab.h"
#include "support/ZipFixtures.h"

#include <QMessageBox>
#include <QRegularExpression>

using namespace toolupdate;

// The archive tests run the full path of query, download dialog, MD5 check, unpacking and
// replacing. failedStepReplacesNothing() starts at the installer instead, with an archive it
// writes itself. After each failure the same things are compared: the old tools' contents, the
// state file where there is an updater, and a listing of the folders that shows leftovers.
class tst_toolupdate_archive : public QObject, protected ToolUpdateFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpService(); }
    void init() { setUpCase(); }
    void cleanup() { tearDownCase(); }

    void toolsArchiveIsInstalled();
    void wrongMd5InstallsNothing();
    void escapingEntryRefusesTheArchive_data();
    void escapingEntryRefusesTheArchive();
    void archiveDownloadProblems_data();
    void archiveDownloadProblems();
    void failedStepReplacesNothing();
};

// Follows one archive from the offer to the next start. Some tools come from the work folder and
// two are given as entries with their own text, so the source of each installed file can be told
// from its contents.
void tst_toolupdate_archive::toolsArchiveIsInstalled()
{
    TempWorkDir dir;
    seedOldTools(dir);
    const QByteArray newMerger("#!/bin/sh\necho merger 2\n");
    const QJsonObject offered = offer({"tools", "--from", testpaths::workDir(), "--entry",
                                       "toolupdate/Merger/Merger=" + QString::fromLatin1(newMerger), "--entry",
                                       "toolupdate/apktool-cli3.jar=jar three"});
    // The MD5 is taken from the offer, as it depends on the archive just built. The length check
    // catches an absent value, which would otherwise become an empty text.
    const QString md5 = offered.value("script_md5").toString();
    QCOMPARE(md5.size(), 32);

    ModalAnswerer answerer;
    QString grabbed;
    // The download dialog ends by itself, so the answerer leaves it alone and only takes a picture
    // while it is up.
    answerer.leave([&grabbed](QWidget* dialog) { grabbed = grabs::grabToPng(dialog, "selfupdate-download"); });

    tool_update updater;
    updater.check();
    QCOMPARE(updater.offer().kind, int(ToolUpdateOffer::ToolsArchive));
    updater.apply();
    QVERIFY2(answerer.done(), qPrintable(answerer.error()));
    QVERIFY(!grabbed.isEmpty());
    // Unlike a console build, a tools archive does not end the console; the start-up goes on with
    // the new tools.
    QVERIFY(!updater.exitFlag);

    // The tools are replaced and runnable; what the archive lacks stays.
    QCOMPARE(readAll(dir.filePath("data/CheckApk/py_script")), readAll(testpaths::workDir() + g_pyScriptPath));
    QCOMPARE(readAll(dir.filePath("data/tools/apktools/Sign")), readAll(testpaths::workDir() + g_signToolPath));
    QVERIFY(QFileInfo(dir.filePath("data/tools/apktools/Sign")).isExecutable());
    // This text was given as an entry of the offer, so it shows that the archive's own content was
    // installed and not a copy from the work folder.
    QCOMPARE(readAll(dir.filePath("data/apkmerger/Merger")), newMerger);
    QVERIFY(QFileInfo(dir.filePath("data/CheckApk/py_script")).isExecutable());
    QVERIFY(QFileInfo(dir.filePath("data/apkmerger/Merger")).isExecutable());
    QCOMPARE(readAll(dir.filePath("data/apkmerger/tools/apktool-cli3.jar")), QByteArray("jar three"));
    // The offer names apktool-cli3.jar but not apktool-cli4.jar, so the old one must stay: an
    // install replaces single files and does not empty the folder first.
    QCOMPARE(readAll(dir.filePath("data/apkmerger/tools/apktool-cli4.jar")), kOldJar4.toUtf8());
    QCOMPARE(readAll(dir.filePath("data/checksdk/CheckSdk")), readAll(testpaths::workDir() + g_checkSdkPath));
    QVERIFY(QFileInfo(dir.filePath("data/checksdk/CheckSdk")).isExecutable());

    // Only script_update_md5 takes the archive's MD5. The other key belongs to console builds and
    // stays at "0".
    QCOMPARE(iniValues(updater.iniPath()),
             (QMap<QString, QString> {{"tool_update_md5", "0"}, {"script_update_md5", md5}}));
    // Nothing of the way there is left: no unpacked folder, no staged or old tools.
    QCOMPARE(tree(dir.filePath("data/tools")),
             (QStringList {"apktools", "apktools/Sign", "tool_update.ini", "toolupdate.zip"}));
    QCOMPARE(tree(dir.filePath("data/apkmerger")),
             (QStringList {"Merger", "tools", "tools/apktool-cli3.jar", "tools/apktool-cli4.jar"}));
    QCOMPARE(tree(dir.filePath("data/CheckApk")), QStringList {"py_script"});

    // The next start reports the archive and is offered nothing.
    tool_update next;
    // The new updater reads the state file again, so this covers both halves: the MD5 was saved,
    // and the service offers nothing to a client that reports it.
    next.check();
    QVERIFY(next.offer().chosenUrl.isEmpty());
    QCOMPARE(m_service->journal(QStringLiteral("mvtool.php")).last().value("map").toObject().value("script_md5"),
             QJsonValue(md5));
}

void tst_toolupdate_archive::wrongMd5InstallsNothing()
{
    TempWorkDir dir;
    seedOldTools(dir);
    // A recognisable old value, so that the test notices both a reset to "0" and the wrong MD5
    // being saved.
    writeIni(dir.filePath("data/tools/tool_update.ini"), "0", "feedfacefeedfacefeedfacefeedface");
    // The announced MD5 is set by hand and does not belong to the archive. The download itself
    // succeeds, and only the comparison afterwards can refuse it.
    offer({"tools", "--from", testpaths::workDir(), "--md5", "0123456789abcdef0123456789abcdef"});

    ModalAnswerer answerer;
    // Two windows are expected in this order: the download dialog, which closes by itself, then
    // the box with the problem.
    answerer.leave().press(QMessageBox::Ok);
    tool_update updater;
    updater.check();
    updater.apply();
    QVERIFY2(answerer.done(), qPrintable(answerer.error()));
    QVERIFY(answerer.text().contains("MD5"));
    QVERIFY(!updater.exitFlag);

    QCOMPARE(readAll(dir.filePath("data/CheckApk/py_script")), kOldPyScript.toUtf8());
    QCOMPARE(readAll(dir.filePath("data/apkmerger/Merger")), kOldMerger.toUtf8());
    QCOMPARE(iniValues(updater.iniPath()),
             (QMap<QString, QString> {{"tool_update_md5", "0"}, {"script_update_md5", "feedfacefeedfacefeedfacefeedface"}}));
    // An archive with the wrong MD5 is removed again. One that matches but cannot be installed is
    // kept, as the test for escaping entries shows.
    QCOMPARE(tree(dir.filePath("data/tools")), QStringList {"tool_update.ini"});
}

void tst_toolupdate_archive::escapingEntryRefusesTheArchive_data()
{
    QTest::addColumn<QString>("entry");
    // Where the entry would land, "{dir}" standing for the test's folder; empty: below that folder's parent.
    QTest::addColumn<QString>("escapedPath");

    // The process id keeps the name apart from that of a test running at the same time, as one row
    // aims at a folder outside the test's own.
    const QString unique = QStringLiteral("mv-escaped-%1.txt").arg(QCoreApplication::applicationPid());
    // Counted from data/tools, where the archive lies, the four steps up from toolupdate lead to
    // tools, data, the test folder and its parent, so the file would land beside the test folder.
    QTest::newRow("parent folders") << "toolupdate/../../../../" + unique << QString();
    // The same path with backslashes, which are separators on Windows but ordinary characters in a
    // file name on Linux. It has to be refused as well.
    QTest::newRow("backslash parents") << "toolupdate\\..\\..\\..\\..\\" + unique << QString();
    QTest::newRow("absolute") << "{dir}/" + unique << "{dir}/" + unique;
}

// The archive's MD5 is right, but one entry would land outside the folder:
// nothing of it is installed and the ini is not written.
void tst_toolupdate_archive::escapingEntryRefusesTheArchive()
{
    QFETCH(QString, entry);
    QFETCH(QString, escapedPath);
    TempWorkDir dir;
    // The data rows are made before the test's folder exists, so its path is filled in here. Both
    // texts get the same path, or the check at the end would look in the wrong place.
    entry.replace(QStringLiteral("{dir}"), dir.path());
    escapedPath.replace(QStringLiteral("{dir}"), dir.path());
    seedOldTools(dir);
    offer({"tools", "--from", testpaths::workDir(), "--entry", entry + "=escaped"});

    ModalAnswerer answerer;
    answerer.leave().press(QMessageBox::Ok);
    tool_update updater;
    updater.check();
    updater.apply();
    QVERIFY2(answerer.done(), qPrintable(answerer.error()));
    QVERIFY(answerer.text().contains(QStringLiteral("安装失败")));

    QCOMPARE(readAll(dir.filePath("data/CheckApk/py_script")), kOldPyScript.toUtf8());
    QCOMPARE(iniValues(updater.iniPath()),
             (QMap<QString, QString> {{"tool_update_md5", "0"}, {"script_update_md5", "0"}}));
    // Cuts at either kind of slash and keeps the last part, so "toolupdate\..\x.txt" gives "x.txt"
    // just as the form with forward slashes does.
    const QString name = entry.section(QRegularExpression("[/\\\\]"), -1);
    // The name is searched for as part of any path, which also finds a file whose name still has
    // the backslashes in it.
    QVERIFY(!tree(dir.path()).join('\n').contains(name));
    QVERIFY(!QFile::exists(QFileInfo(dir.path()).absolutePath() + "/" + name));
    if (!escapedPath.isEmpty())
        QVERIFY(!QFile::exists(escapedPath));
    // The downloaded archive stays but its unpacked folder is gone, so a refusal clears up what it
    // had begun.
    QCOMPARE(tree(dir.filePath("data/tools")), (QStringList {"tool_update.ini", "toolupdate.zip"}));
}

void tst_toolupdate_archive::archiveDownloadProblems_data()
{
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("boxText");
    QTest::newRow("connection dropped") << "drop" << QStringLiteral("工具脚本下载失败");
    QTest::newRow("not found") << "404" << QStringLiteral("工具脚本下载失败");
    // Closing the dialog is not told as a failed download: the box warns that the repair is
    // unfinished and that closing by force affects the tools.
    QTest::newRow("dialog closed") << "close" << QStringLiteral("工具还未修复完成, 强制关闭会影响工具使用");
}

void tst_toolupdate_archive::archiveDownloadProblems()
{
    QFETCH(QString, problem);
    QFETCH(QString, boxText);
    TempWorkDir dir;
    seedOldTools(dir);
    offer({"tools", "--from", testpaths::workDir()});
    if (problem == "drop")
        QVERIFY(m_service->setFault("files:toolupdate.zip", {{"drop", true}}));
    else if (problem == "404")
        QVERIFY(m_service->setFault("files:toolupdate.zip", {{"status", 404}}));

    // The first answer is for the download dialog, closed by the user or left to fail by itself.
    // The Ok queued after it is for the box that tells the outcome.
    ModalAnswerer answerer;
    if (problem == "close")
        answerer.close();
    else
        answerer.leave();
    answerer.press(QMessageBox::Ok);
    tool_update updater;
    updater.check();
    updater.apply();
    QVERIFY2(answerer.done(), qPrintable(answerer.error()));
    QVERIFY2(answerer.text().contains(boxText), qPrintable(answerer.text()));
    // A failed download lets the start-up go on, in contrast to a failed update query, which ends
    // it.
    QVERIFY(!updater.exitFlag);
    QCOMPARE(readAll(dir.filePath("data/CheckApk/py_script")), kOldPyScript.toUtf8());
    // Neither an archive nor part of one may stay, since a dropped or closed download is of no use
    // to a later start.
    QCOMPARE(tree(dir.filePath("data/tools")), QStringList {"tool_update.ini"});
    QCOMPARE(iniValues(updater.iniPath()),
             (QMap<QString, QString> {{"tool_update_md5", "0"}, {"script_update_md5", "0"}}));
}

// One tool that cannot be put in place keeps every other tool as it was.
void tst_toolupdate_archive::failedStepReplacesNothing()
{
    TempWorkDir dir;
    seedOldTools(dir);
    // The jar's folder is a file, so the jar cannot be staged; py_script
    // comes first in the archive and could have been.
    QVERIFY(QDir(dir.filePath("data/apkmerger/tools")).removeRecursively());
    QVERIFY(dir.writeFile("data/apkmerger/tools", "a file in the way"));
    QVERIFY(QDir().mkpath(dir.filePath("data/tools")));
    // The jar that must fail comes last. An installer that put each tool in place as it went would
    // already have replaced py_script and Merger by then.
    QVERIFY(ZipFixtures::writeZip(dir.filePath("data/tools/toolupdate.zip"),
                                  {{"toolupdate/CheckApk/py_script", "new py_script"},
                                   {"toolupdate/Merger/Merger", "new merger"},
                                   {"toolupdate/apktool-cli3.jar", "new jar"}}));
    ToolInstaller installer(dir.path());
    QString problem;
    QVERIFY(!installer.install(dir.filePath("data/tools/toolupdate.zip"), &problem));
    QVERIFY(!problem.isEmpty());
    // Nothing is reported as installed, not even the tools that could have been staged: the list
    // tells what was put in place, not what was tried.
    QVERIFY(installer.installed().isEmpty());
    QCOMPARE(readAll(dir.filePath("data/CheckApk/py_script")), kOldPyScript.toUtf8());
    QCOMPARE(readAll(dir.filePath("data/apkmerger/Merger")), kOldMerger.toUtf8());
    // With the old contents checked above, this listing shows that no staged copy was left next to
    // the tool.
    QCOMPARE(tree(dir.filePath("data/CheckApk")), QStringList {"py_script"});
    QCOMPARE(tree(dir.filePath("data/tools")), QStringList {"toolupdate.zip"});

    // A single replacement (replaceTool) of a missing source keeps the target.
    QVERIFY(!ToolInstaller::replaceTool(dir.filePath("nowhere/Merger"), dir.filePath("data/apkmerger/Merger")));
    // The source has to be found before the target is touched. Moving the old tool away first
    // would lose it here.
    QCOMPARE(readAll(dir.filePath("data/apkmerger/Merger")), kOldMerger.toUtf8());
}

// This macro defines main(), as the one in the other test file does, so the two are built as
// separate programs.
QTEST_MAIN(tst_toolupdate_archive)
#include "tst_toolupdate_archive.moc"
