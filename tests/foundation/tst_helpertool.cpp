/*
 * Tests how external helper programs are started, supervised and judged, using small shell scripts
 * installed under a temporary working directory in place of the real tools. A test installs a
 * script at one of the tool paths, runs it through runHelperTool, Load_App or
 * runHelperToolsTogether, and checks the result. Two judgements are kept apart: status tells how
 * the process ended, while failure() and failureReason() tell whether its output counts as an
 * answer, which expectKeys() can tighten afterwards. The tests with hanging tools share a pid file
 * between script and test, to know when a tool is up and to confirm that it is gone. The log tests
 * collect messages in g_logged while a message handler is swapped in.
 */
#include "foundation/Platform.h"
#include "foundation/WorkingPaths.h"
#include "foundation/check/HelperTool.h"
#include "support/HelperToolFixture.h"
#include "support/Patience.h"
#include "support/Rescue.h"
#include "support/TempWorkDir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <csignal>

// Both enums travel through test data columns, which store values as QVariant, so they must be
// known to the meta-type system.
Q_DECLARE_METATYPE(HelperToolResult::Status)
Q_DECLARE_METATYPE(HelperToolResult::Failure)

class tst_helpertool : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, also when a check has failed
    // and returned early. The kernel override set by programPath() therefore can't leak into the
    // next row.
    void cleanup();

    void programPath_data();
    void programPath();
    void output_data();
    void output();
    void argumentsReachTheToolUnchanged();
    void secretIdsStayOutOfTheLog();
    void exitCodeErrorOutputAndSecretArguments();
    void failures_data();
    void failures();
    void verdict_data();
    void verdict();
    void answerWithExpectedKeys_data();
    void answerWithExpectedKeys();
    void hangingToolIsKilledAtItsTimeOut();
    void stopRequestKillsTheTool();
    void togetherRunsSideBySide();
    void togetherWithAHangingTool_data();
    void togetherWithAHangingTool();
    void togetherStopRequestKillsEveryTool();
};

void tst_helpertool::cleanup()
{
    platform::setKernelTypeForTesting(QString());
}

void tst_helpertool::programPath_data()
{
    QTest::addColumn<QString>("kernel");
    QTest::addColumn<QString>("programFile");

    QTest::newRow("linux") << "linux" << "/data/CheckApk/ziptest";
    QTest::newRow("winnt") << "winnt" << "/data/CheckApk/ziptest.exe";
    // On macOS the tool is an application bundle, so the path goes down to the executable inside
    // it and not to the .app folder.
    QTest::newRow("darwin") << "darwin" << "/data/CheckApk/ziptest.app/Contents/MacOS/ziptest";
}

void tst_helpertool::programPath()
{
    QFETCH(QString, kernel);
    QFETCH(QString, programFile);
    TempWorkDir dir;
    // The override changes the name that is looked up, not how a process is started, so the same
    // shell script can stand at the path of each platform.
    platform::setKernelTypeForTesting(kernel);

    QCOMPARE(helperToolPath(g_zipTestPath), dir.path() + programFile);
    // The file of that name is the one that runs, and only that one.
    QVERIFY(HelperToolFixture::installScript(dir.path(), programFile, "echo '{\"flag\":\"True\"}'\n"));
    const QJsonObject answer = Load_App(g_zipTestPath, {QStringLiteral("x.apk")}, 30000);
    QCOMPARE(answer.value("flag").toString(), QStringLiteral("True"));
}

// The rows fix what counts as an answer: standard output must hold exactly one JSON object, with
// blanks around it allowed. Two objects, an array, plain text or silence give an empty object, not
// an error.
void tst_helpertool::output_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("one object") << QByteArray("echo '{\"flag\":\"True\"}'") << QByteArray("{\"flag\":\"True\"}");
    QTest::newRow("blank lines around") << QByteArray("printf '\\n\\n  {\"a\":\"b\"}  \\n\\n'")
                                        << QByteArray("{\"a\":\"b\"}");
    // Standard error must be kept out of the parsed text, or the warning in front would spoil the
    // JSON.
    QTest::newRow("noise on stderr") << QByteArray("echo warning >&2; echo '{\"a\":1}'") << QByteArray("{\"a\":1}");
    // The exit code does not take back an answer printed before it.
    QTest::newRow("object, then a failing exit") << QByteArray("echo '{\"a\":1}'; exit 3") << QByteArray("{\"a\":1}");
    QTest::newRow("UTF-8") << QByteArray("echo '{\"name\":\"中文\"}'") << QByteArray("{\"name\":\"中文\"}");
    QTest::newRow("two objects") << QByteArray("echo '{\"a\":1}'; echo '{\"b\":2}'") << QByteArray("{}");
    QTest::newRow("array") << QByteArray("echo '[{\"a\":1}]'") << QByteArray("{}");
    QTest::newRow("not JSON") << QByteArray("echo 'Traceback (most recent call last):'") << QByteArray("{}");
    QTest::newRow("nothing") << QByteArray("true") << QByteArray("{}");
}

void tst_helpertool::output()
{
    QFETCH(QByteArray, script);
    QFETCH(QByteArray, expected);
    TempWorkDir dir;
    QVERIFY(HelperToolFixture::installScript(dir.path(), g_pyScriptPath, script + '\n'));

    const HelperToolResult result = runHelperTool(g_pyScriptPath, {QStringLiteral("a.apk"), QStringLiteral("apk_info")}, 30000);
    // The status speaks of the process alone, so it is Finished for output that isn't JSON and for
    // exit code 3 as well.
    QCOMPARE(result.status, HelperToolResult::Finished);
    // Compact JSON gives one fixed spelling for an object, which makes a byte comparison possible.
    QCOMPARE(QJsonDocument(result.object).toJson(QJsonDocument::Compact), expected);
}

void tst_helpertool::argumentsReachTheToolUnchanged()
{
    TempWorkDir dir;
    // The script reports how many arguments it got and what the first one was. If the path were
    // split at its spaces, the count would exceed 2.
    QVERIFY(HelperToolFixture::installScript(dir.path(), g_pyScriptPath,
                                             "printf '{\"count\":\"%s\",\"first\":\"%s\"}' \"$#\" \"$1\"\n"));
    // No shell between the console and the tool: a path is one argument, whatever it holds.
    const QString path = dir.filePath(QStringLiteral("游戏 $(touch pwned); rm x.apk"));
    const QJsonObject answer = Load_App(g_pyScriptPath, {path, QStringLiteral("apk_info")}, 30000);
    QCOMPARE(answer.value("count").toString(), QStringLiteral("2"));
    QCOMPARE(answer.value("first").toString(), path);
    // The working directory is the temporary folder, so a shell that evaluated the $(...) part
    // from there would have left this file in it.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("pwned"))));
}

namespace {
// A Qt message handler is a plain function pointer and can't capture, so the messages have to go
// to a variable at namespace scope. A test must clear it before it installs the handler, or it
// would judge the lines of an earlier test.
QStringList g_logged;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_logged.append(message);
}
} // namespace

void tst_helpertool::secretIdsStayOutOfTheLog()
{
    TempWorkDir dir;
    // The key comes in two spellings that differ in the case of the first letter, and the values
    // of both must be kept out of the log.
    QVERIFY(HelperToolFixture::installScript(
        dir.path(), g_pyScriptPath, "echo '{\"Movane_secid\":\"s3cr3t-1\",\"movane_secid\":\"s3cr3t-2\",\"mainchid\":\"1234\"}'\n"));
    g_logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);
    const QJsonObject answer = Load_App(g_pyScriptPath, {QStringLiteral("a.apk"), QStringLiteral("check_apk_info")}, 30000);
    // The former handler is put back before the checks. A check that fails returns at once and
    // would otherwise leave the capturing handler in place for later tests.
    qInstallMessageHandler(previous);

    // The masking applies to the log; the caller still receives the real value.
    QCOMPARE(answer.value("Movane_secid").toString(), QStringLiteral("s3cr3t-1"));
    const QString log = g_logged.join(QLatin1Char('\n'));
    // The harmless value must show up, which proves that the answer was logged at all. Otherwise
    // the absence of the secret in the next check would mean nothing.
    QVERIFY2(log.contains(QLatin1String("1234")), qPrintable(log));
    QVERIFY2(!log.contains(QLatin1String("s3cr3t")), qPrintable(log));
}

void tst_helpertool::exitCodeErrorOutputAndSecretArguments()
{
    TempWorkDir dir;
    // The script sees its arguments counted from 1, so $2 is the element with index 1 in the list
    // passed below. It writes to standard error and leaves standard output empty.
    QVERIFY(HelperToolFixture::installScript(dir.path(), g_signToolPath,
                                             "echo \"got $2\" >&2\nexit 4\n"));
    g_logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);
    // The last argument lists the positions to mask in the log, counted from 0 in the argument
    // list: {1} hides the second argument and leaves "alias" readable.
    const HelperToolResult result =
        runHelperTool(g_signToolPath, {QStringLiteral("a.apk"), QStringLiteral("p@ss-w0rd"), QStringLiteral("alias")},
                      30000, {1});
    qInstallMessageHandler(previous);

    QCOMPARE(result.status, HelperToolResult::Finished);
    // The exit code and the error output are handed over even though no answer was printed.
    QCOMPARE(result.exitCode, 4);
    // The tool itself gets the argument (and here echoes it); the console's own lines mask it.
    QCOMPARE(result.errorOutput, QByteArray("got p@ss-w0rd\n"));
    const QString log = g_logged.join(QLatin1Char('\n'));
    QVERIFY2(log.contains(QLatin1String("***")) && log.contains(QLatin1String("alias")), qPrintable(log));
    // Lines with "got " are passed over because they repeat what the script itself wrote. The
    // remaining lines must not contain the password.
    for (const QString& line : qAsConst(g_logged)) {
        if (!line.contains(QLatin1String("got ")))
            QVERIFY2(!line.contains(QLatin1String("p@ss-w0rd")), qPrintable(line));
    }
}

void tst_helpertool::failures_data()
{
    QTest::addColumn<QByteArray>("script"); // empty: no tool at all
    QTest::addColumn<bool>("executable");
    QTest::addColumn<HelperToolResult::Status>("status");

    // With an empty script nothing is installed, so the executable column has no effect in this
    // row.
    QTest::newRow("missing") << QByteArray() << true << HelperToolResult::FailedToStart;
    QTest::newRow("not executable") << QByteArray("echo '{\"flag\":\"True\"}'\n") << false
                                    << HelperToolResult::FailedToStart;
    // The shell sends the signal to itself ($$ is its own pid), so the process ends by a signal
    // and not through an exit code.
    QTest::newRow("crashed before printing") << QByteArray("kill -SEGV $$\n") << true << HelperToolResult::Crashed;
    QTest::newRow("crashed in the middle of its answer")
        << QByteArray("printf '{\"flag\":\"Tr'\nkill -SEGV $$\n") << true << HelperToolResult::Crashed;
}

void tst_helpertool::failures()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, executable);
    QFETCH(HelperToolResult::Status, status);
    TempWorkDir dir;
    if (!script.isEmpty()) {
        QVERIFY(HelperToolFixture::installScript(dir.path(), g_zipTestPath, script));
        // Read and write permission are set without the execute bit: the file is there but can't
        // be started, which must look the same to the caller as a missing file.
        if (!executable)
            QVERIFY(QFile::setPermissions(dir.path() + g_zipTestPath, QFile::ReadOwner | QFile::WriteOwner));
    }

    const HelperToolResult result = runHelperTool(g_zipTestPath, {QStringLiteral("a.apk")}, 30000);
    QCOMPARE(result.status, status);
    QVERIFY(result.toolFailed());
    // Half an answer, as in the last row, must not leave a partly filled object behind.
    QVERIFY(result.object.isEmpty());
    QVERIFY(Load_App(g_zipTestPath, {QStringLiteral("a.apk")}, 30000).isEmpty());
}

// The rows are ordered by how the verdict is reached: a single JSON object wins over a bad exit or
// a crash, and without one the verdict depends on how the process ended. The reason is the text
// shown for it, and it stays empty when there is an answer.
void tst_helpertool::verdict_data()
{
    QTest::addColumn<QByteArray>("script"); // empty: no tool at all
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<HelperToolResult::Failure>("failure");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QByteArray>("answer");

    using F = HelperToolResult::Failure;
    QTest::newRow("one object, exit 0") << QByteArray("echo '{\"flag\":\"True\"}'\n") << 30000 << F::None << ""
                                        << QByteArray("{\"flag\":\"True\"}");
    QTest::newRow("empty object, exit 0") << QByteArray("echo '{}'\n") << 30000 << F::None << "" << QByteArray("{}");
    // An answer is the verdict whatever the exit: a tester may say "damaged"
    // and exit non-zero, or die at its end after it answered.
    QTest::newRow("object, then exit 3") << QByteArray("echo '{\"flag\":\"True\"}'\nexit 3\n") << 30000 << F::None
                                         << "" << QByteArray("{\"flag\":\"True\"}");
    QTest::newRow("damaged, then exit 1") << QByteArray("echo '{\"flag\":\"False\",\"error\":\"bad CRC\"}'\nexit 1\n")
                                          << 30000 << F::None << ""
                                          << QByteArray("{\"error\":\"bad CRC\",\"flag\":\"False\"}");
    QTest::newRow("object, then a crash") << QByteArray("echo '{\"flag\":\"True\"}'\nkill -SEGV $$\n") << 30000
                                          << F::None << "" << QByteArray("{\"flag\":\"True\"}");
    // Without an answer the run fails, its exit code or signal named.
    QTest::newRow("exit 1, no output") << QByteArray("exit 1\n") << 30000 << F::ErrorExit
                                       << "检测工具出错退出（退出码 1）" << QByteArray("{}");
    // The same kind of output with exit code 0 gives NoAnswer further down. A non-zero code
    // decides for ErrorExit, and the code is then named in the reason.
    QTest::newRow("exit 2, garbage") << QByteArray("echo 'Traceback (most recent call last):'\nexit 2\n") << 30000
                                     << F::ErrorExit << "检测工具出错退出（退出码 2）" << QByteArray("{}");
    QTest::newRow("exit 4, two objects") << QByteArray("echo '{\"a\":1}'; echo '{\"b\":2}'\nexit 4\n") << 30000
                                         << F::ErrorExit << "检测工具出错退出（退出码 4）" << QByteArray("{}");
    QTest::newRow("exit 0, no output") << QByteArray("exit 0\n") << 30000 << F::NoAnswer
                                       << "检测工具没有给出检测结果" << QByteArray("{}");
    QTest::newRow("exit 0, garbage") << QByteArray("echo 'no json here'\n") << 30000 << F::NoAnswer
                                     << "检测工具没有给出检测结果" << QByteArray("{}");
    QTest::newRow("exit 0, two objects") << QByteArray("echo '{\"a\":1}'; echo '{\"b\":2}'\n") << 30000
                                         << F::NoAnswer << "检测工具没有给出检测结果" << QByteArray("{}");
    QTest::newRow("exit 0, array") << QByteArray("echo '[{\"a\":1}]'\n") << 30000 << F::NoAnswer
                                   << "检测工具没有给出检测结果" << QByteArray("{}");
    QTest::newRow("missing") << QByteArray() << 30000 << F::FailedToStart << "检测工具无法启动" << QByteArray("{}");
    // Signal 11 is SIGSEGV, and signal 6 in the next row is SIGABRT. The reason names the number,
    // so both rows are needed to show that it isn't a fixed text.
    QTest::newRow("crashed without an answer") << QByteArray("echo 'working'\nkill -SEGV $$\n") << 30000
                                               << F::Crashed << "检测工具异常退出（信号 11）" << QByteArray("{}");
    QTest::newRow("crashed in the middle of its answer") << QByteArray("printf '{\"flag\":\"Tr'\nkill -ABRT $$\n")
                                                         << 30000 << F::Crashed << "检测工具异常退出（信号 6）"
                                                         << QByteArray("{}");
    // exec replaces the shell with sleep, so there is one process to kill. Without it, killing the
    // shell could leave sleep running with the output pipe still open.
    QTest::newRow("past its time-out") << QByteArray("exec sleep 600\n") << 300 << F::TimedOut << "检测工具运行超时"
                                       << QByteArray("{}");
    // A tool stopped at its time-out gave no answer, whatever it printed first.
    QTest::newRow("answer, then past its time-out") << QByteArray("echo '{\"flag\":\"True\"}'\nexec sleep 600\n")
                                                    << 300 << F::TimedOut << "检测工具运行超时" << QByteArray("{}");
}

void tst_helpertool::verdict()
{
    QFETCH(QByteArray, script);
    QFETCH(int, timeoutMs);
    QFETCH(HelperToolResult::Failure, failure);
    QFETCH(QString, reason);
    QFETCH(QByteArray, answer);
    TempWorkDir dir;
    if (!script.isEmpty())
        QVERIFY(HelperToolFixture::installScript(dir.path(), g_pyScriptPath, script));

    const HelperToolResult result =
        runHelperTool(g_pyScriptPath, {QStringLiteral("a.apk"), QStringLiteral("apk_info")}, timeoutMs);
    QCOMPARE(result.failure(), failure);
    // answered() and failure() must agree in each row, as a caller may ask either of them.
    QCOMPARE(result.answered(), failure == HelperToolResult::Failure::None);
    QCOMPARE(result.failureReason(), reason);
    // Nothing but an answer reaches the readers of the object, Load_App's too.
    QCOMPARE(QJsonDocument(result.object).toJson(QJsonDocument::Compact), answer);
    // The time-out rows are left out because Load_App gets 30 seconds here: their scripts sleep
    // for 600, so each would hold up the test for that whole time.
    if (failure != HelperToolResult::Failure::TimedOut) {
        const QJsonObject loaded = Load_App(g_pyScriptPath, {QStringLiteral("a.apk"), QStringLiteral("apk_info")}, 30000);
        QCOMPARE(QJsonDocument(loaded).toJson(QJsonDocument::Compact), answer);
    }
}

// The rows show the order of the judgement. An "error" with content comes first, even beside
// complete facts and exit code 0. Then a failed run that brought no facts keeps its exit code or
// signal as the failure. Last come the expected keys, where missing ones make the answer partial.
void tst_helpertool::answerWithExpectedKeys_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<HelperToolResult::Failure>("failure");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QByteArray>("answer");

    using F = HelperToolResult::Failure;
    // A key counts as present even when its value is an empty string; b is "" here and isn't
    // reported as missing.
    QTest::newRow("every key") << QByteArray("echo '{\"a\":\"1\",\"b\":\"\"}'\n") << F::None << ""
                               << QByteArray("{\"a\":\"1\",\"b\":\"\"}");
    // The type of a value doesn't matter, and keys that weren't asked for stay in the object.
    QTest::newRow("every key and more") << QByteArray("echo '{\"a\":\"1\",\"b\":2,\"c\":3}'\n") << F::None << ""
                                        << QByteArray("{\"a\":\"1\",\"b\":2,\"c\":3}");
    // A tool that could not read the file says why: that is its failure, in its words.
    QTest::newRow("error, exit 1") << QByteArray("echo '{\"error\":\"cannot read the manifest\"}'\nexit 1\n")
                                   << F::ErrorAnswer << "cannot read the manifest" << QByteArray("{}");
    // Both keys are there and the exit code is 0, yet the error decides. Its text is trimmed
    // before it becomes the reason.
    QTest::newRow("error beside every key, exit 0")
        << QByteArray("echo '{\"a\":\"1\",\"b\":\"2\",\"error\":\" aapt: not found \"}'\n") << F::ErrorAnswer
        << "aapt: not found" << QByteArray("{}");
    // An error that is an object has no text of its own, so its compact JSON serves as the reason.
    QTest::newRow("error that is not text") << QByteArray("echo '{\"error\":{\"code\":3}}'\nexit 1\n")
                                            << F::ErrorAnswer << "{\"code\":3}" << QByteArray("{}");
    // Two blanks are not an empty string: they count as an error, but trimming leaves no words, so
    // a general sentence is used instead.
    QTest::newRow("error of blanks") << QByteArray("echo '{\"a\":\"1\",\"b\":\"2\",\"error\":\"  \"}'\nexit 1\n")
                                     << F::ErrorAnswer << "检测工具报告出错，未说明原因" << QByteArray("{}");
    // An "error" that holds nothing says there is none: the facts beside it are the answer.
    QTest::newRow("empty error beside every key")
        << QByteArray("echo '{\"a\":\"1\",\"b\":\"2\",\"error\":\"\"}'\n") << F::None << ""
        << QByteArray("{\"a\":\"1\",\"b\":\"2\",\"error\":\"\"}");
    QTest::newRow("null error beside every key")
        << QByteArray("echo '{\"a\":\"1\",\"b\":\"2\",\"error\":null}'\n") << F::None << ""
        << QByteArray("{\"a\":\"1\",\"b\":\"2\",\"error\":null}");
    QTest::newRow("empty list of errors beside every key, exit 1")
        << QByteArray("echo '{\"a\":\"1\",\"b\":\"2\",\"error\":[]}'\nexit 1\n") << F::None << ""
        << QByteArray("{\"a\":\"1\",\"b\":\"2\",\"error\":[]}");
    // False and 0 are how many tools write "no error".
    QTest::newRow("false error beside every key, exit 1")
        << QByteArray("echo '{\"a\":\"1\",\"b\":\"2\",\"error\":false}'\nexit 1\n") << F::None << ""
        << QByteArray("{\"a\":\"1\",\"b\":\"2\",\"error\":false}");
    QTest::newRow("zero error beside every key")
        << QByteArray("echo '{\"a\":\"1\",\"b\":\"2\",\"error\":0}'\n") << F::None << ""
        << QByteArray("{\"a\":\"1\",\"b\":\"2\",\"error\":0}");
    // True and any other number say that there is one, without its words.
    QTest::newRow("true error beside every key")
        << QByteArray("echo '{\"a\":\"1\",\"b\":\"2\",\"error\":true}'\n") << F::ErrorAnswer
        << "检测工具报告出错，未说明原因" << QByteArray("{}");
    // The number is put into the reason, while a plain true in the row above can only be reported
    // as an error without a cause.
    QTest::newRow("error code beside every key")
        << QByteArray("echo '{\"a\":\"1\",\"b\":\"2\",\"error\":1}'\n") << F::ErrorAnswer
        << "检测工具报告出错（错误码 1）" << QByteArray("{}");
    // A tool that failed and said nothing of the file has not read it: that
    // is no answer lacking the keys, but a failure that a later try may mend.
    QTest::newRow("empty error, no key, exit 1") << QByteArray("echo '{\"error\":\"\"}'\nexit 1\n") << F::ErrorExit
                                                 << "检测工具出错退出（退出码 1）" << QByteArray("{}");
    // The same output as in the row above, but with exit code 0: the tool claims success, so the
    // verdict is about the keys, and the reason lists both missing ones.
    QTest::newRow("empty error, no key, exit 0") << QByteArray("echo '{\"error\":\"\"}'\n") << F::PartialAnswer
                                                 << "检测工具的结果缺少 a、b" << QByteArray("{}");
    // Only the missing key is named. The fact that did arrive is dropped with the rest, so readers
    // see an empty object and not half an answer.
    QTest::newRow("a key missing") << QByteArray("echo '{\"a\":\"1\"}'\n") << F::PartialAnswer
                                   << "检测工具的结果缺少 b" << QByteArray("{}");
    QTest::newRow("empty object") << QByteArray("echo '{}'\n") << F::PartialAnswer << "检测工具的结果缺少 a、b"
                                  << QByteArray("{}");
    // A run without an answer stays the failure it was.
    QTest::newRow("exit 1, no output") << QByteArray("exit 1\n") << F::ErrorExit << "检测工具出错退出（退出码 1）"
                                       << QByteArray("{}");
    // A reader that needs no key of its own still takes no error for an answer.
    QTest::newRow("no keys asked, error") << QByteArray("echo '{\"error\":\"cannot read the manifest\"}'\nexit 1\n")
                                          << F::ErrorAnswer << "cannot read the manifest" << QByteArray("{}");
    QTest::newRow("no keys asked, some facts") << QByteArray("echo '{\"a\":\"1\"}'\n") << F::None << ""
                                               << QByteArray("{\"a\":\"1\"}");
    // One fact is enough for the answer to stand against exit code 1. The rows below without a
    // fact show the opposite outcome for the same code.
    QTest::newRow("no keys asked, some facts, exit 1") << QByteArray("echo '{\"a\":\"1\"}'\nexit 1\n") << F::None
                                                       << "" << QByteArray("{\"a\":\"1\"}");
    // With exit code 0 an answer without any fact is one: a package without
    // them. A tool that failed gave no such verdict.
    QTest::newRow("no keys asked, no facts") << QByteArray("echo '{}'\n") << F::None << "" << QByteArray("{}");
    // The empty "error" stays in the object, although it doesn't count as a fact.
    QTest::newRow("no keys asked, empty error, no facts")
        << QByteArray("echo '{\"error\":\"\"}'\n") << F::None << "" << QByteArray("{\"error\":\"\"}");
    QTest::newRow("no keys asked, no facts, exit 1") << QByteArray("echo '{}'\nexit 1\n") << F::ErrorExit
                                                     << "检测工具出错退出（退出码 1）" << QByteArray("{}");
    QTest::newRow("no keys asked, empty error, exit 1") << QByteArray("echo '{\"error\":{}}'\nexit 1\n")
                                                        << F::ErrorExit << "检测工具出错退出（退出码 1）"
                                                        << QByteArray("{}");
    QTest::newRow("no keys asked, false error, exit 2") << QByteArray("echo '{\"error\":false}'\nexit 2\n")
                                                        << F::ErrorExit << "检测工具出错退出（退出码 2）"
                                                        << QByteArray("{}");
    // A null error is no fact either, so the signal that ended the tool remains the verdict.
    QTest::newRow("no keys asked, null error, then a signal")
        << QByteArray("echo '{\"error\":null}'\nkill -SEGV $$\n") << F::Crashed << "检测工具异常退出（信号 11）"
        << QByteArray("{}");
    // A list with content is an error and is quoted as JSON, whereas the empty list further up
    // counted as no error.
    QTest::newRow("no keys asked, a list of errors") << QByteArray("echo '{\"error\":[\"no manifest\"]}'\nexit 1\n")
                                                     << F::ErrorAnswer << "[\"no manifest\"]" << QByteArray("{}");
}

void tst_helpertool::answerWithExpectedKeys()
{
    QFETCH(QByteArray, script);
    QFETCH(HelperToolResult::Failure, failure);
    QFETCH(QString, reason);
    QFETCH(QByteArray, answer);
    TempWorkDir dir;
    QVERIFY(HelperToolFixture::installScript(dir.path(), g_pyScriptPath, script));

    // The result isn't const because expectKeys() judges it again in place: it can change the
    // failure and the reason and empty the object. It must therefore be called before they are
    // read.
    HelperToolResult result =
        runHelperTool(g_pyScriptPath, {QStringLiteral("a.apk"), QStringLiteral("apk_info")}, 30000);
    // The rows named "no keys asked" are judged by "error" alone.
    const bool noKeys = QByteArray(QTest::currentDataTag()).startsWith("no keys asked");
    // The row name selects the keys, so a renamed or new row has to keep the prefix "no keys
    // asked" if it is to be judged without them.
    result.expectKeys(noKeys ? QStringList() : QStringList {QStringLiteral("a"), QStringLiteral("b")});
    QCOMPARE(result.failure(), failure);
    QCOMPARE(result.answered(), failure == HelperToolResult::Failure::None);
    QCOMPARE(result.failureReason(), reason);
    QCOMPARE(QJsonDocument(result.object).toJson(QJsonDocument::Compact), answer);
}

void tst_helpertool::hangingToolIsKilledAtItsTimeOut()
{
    TempWorkDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pids"));
    // The script records its pid in the file given to it, which lets the test look for the process
    // afterwards and lets the rescue kill it.
    QVERIFY(HelperToolFixture::installScript(dir.path(), g_zipTestPath, HelperToolFixture::hangingScript(pidFile)));

    QElapsedTimer clock;
    clock.start();
    HelperToolResult result;
    {
        // Only the time-out, or this rescue, ends the tool.
        Rescue rescue(kPatienceMs, [pidFile] { HelperToolFixture::killListed(pidFile); });
        // The limit of 1500 ms is long enough for the script to write its pid, which the checks
        // below depend on, and short enough to keep the test quick.
        result = runHelperTool(g_zipTestPath, {QStringLiteral("a.apk")}, 1500);
        // This is asked while the rescue still exists. If it has fired, the run ended because the
        // tool was killed from outside, and the status below would prove nothing about the
        // time-out.
        QVERIFY2(!rescue.fired(), "the time-out did not end the run while the tool would still hang");
    }
    // The time is taken before the checks, so that it covers the run alone.
    const qint64 elapsed = clock.elapsed();

    QCOMPARE(result.status, HelperToolResult::TimedOut);
    QVERIFY(result.object.isEmpty());
    // Not before its time-out (the tool itself would sleep for ten minutes).
    QVERIFY2(elapsed >= 1400, qPrintable(QString::number(elapsed)));
    QFile pids(pidFile);
    QVERIFY(pids.open(QIODevice::ReadOnly));
    const qint64 pid = pids.readLine().trimmed().toLongLong();
    QVERIFY(pid > 0);
    // The process must be gone by the time the call returns; a result that merely says TimedOut
    // while the tool lives on isn't enough.
    QVERIFY(!HelperToolFixture::processRunning(pid));
}

void tst_helpertool::stopRequestKillsTheTool()
{
    TempWorkDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pids"));
    QVERIFY(HelperToolFixture::installScript(dir.path(), g_zipTestPath, HelperToolFixture::hangingScript(pidFile)));

    HelperToolResult result;
    // The interruption is a request to a thread, so the run needs a thread of its own. It writes
    // to result by reference, which is why result is declared outside and read only after wait()
    // has returned.
    QThread* thread = QThread::create([&result] {
        result = runHelperTool(g_zipTestPath, {QStringLiteral("a.apk")}, kZipTestTimeoutMs);
    });
    thread->start();
    // A pid in the file means that the script is running. An interruption sent earlier might stop
    // the run before a tool exists, and its killing would go untested.
    QTRY_VERIFY_WITH_TIMEOUT(QFile(pidFile).size() > 0, 30000);
    QFile pids(pidFile);
    QVERIFY(pids.open(QIODevice::ReadOnly));
    const qint64 pid = pids.readLine().trimmed().toLongLong();
    // The tool is shown to be alive here, so that its absence at the end can be put down to the
    // interruption.
    QVERIFY(HelperToolFixture::processRunning(pid));

    // The time-out is far off and the tool would sleep for ten minutes: only
    // the interruption, or this rescue, ends it.
    bool waited = false;
    {
        Rescue rescue(kPatienceMs, [pidFile] { HelperToolFixture::killListed(pidFile); });
        thread->requestInterruption();
        // The wait has no limit of its own. The rescue provides it by killing the tool, after
        // which the run can return.
        thread->wait();
        // The outcome is kept in a variable and checked later, because a failing check would
        // return at once and skip the deletion of the thread.
        waited = rescue.fired();
    }
    delete thread;
    QVERIFY2(!waited, "the run went on after its thread was interrupted");
    QCOMPARE(result.status, HelperToolResult::Interrupted);
    QVERIFY(!HelperToolFixture::processRunning(pid));
}

namespace {
// A tool that leaves its mark and answers whether it saw the other's mark
// while it waited (at most about 20 s): only tools that run at the same time
// see each other's.
QByteArray meetingScript(const QString& dir, const QString& own, const QString& other)
{
    const QByteArray d = dir.toUtf8();
    // The loop makes at most 400 turns of 0.05 seconds, which gives the 20 seconds. The mark is
    // set before the wait begins; if both tools waited first, neither would find the other's mark.
    return "touch '" + d + "/" + own.toUtf8() + "'\n"
           "i=0\n"
           "while [ ! -e '" + d + "/" + other.toUtf8() + "' ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n"
           "if [ -e '" + d + "/" + other.toUtf8() + "' ]; then met=yes; else met=no; fi\n"
           "echo \"{\\\"tool\\\":\\\"" + own.toUtf8() + "\\\",\\\"met\\\":\\\"$met\\\"}\"\n";
}

// Returns 0 when the file can't be opened or its first line isn't a number. Callers must check for
// a value above 0 before they look for the process.
qint64 firstPid(const QString& pidFile)
{
    QFile pids(pidFile);
    if (!pids.open(QIODevice::ReadOnly))
        return 0;
    return pids.readLine().trimmed().toLongLong();
}
} // namespace

void tst_helpertool::togetherRunsSideBySide()
{
    TempWorkDir dir;
    // The two scripts name each other's marks crosswise: the first leaves "zip" and waits for
    // "probe", the second does the reverse.
    QVERIFY(HelperToolFixture::installScript(dir.path(), g_zipTestPath, meetingScript(dir.path(), "zip", "probe")));
    QVERIFY(HelperToolFixture::installScript(dir.path(), g_pyScriptPath, meetingScript(dir.path(), "probe", "zip")));

    QList<int> settledOrder;
    g_logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);
    // A call consists of the tool path, its arguments, its own time-out and the positions of the
    // arguments to mask. The callback gets the index of a call that has ended and returns whether
    // the others should be stopped.
    const QList<HelperToolResult> results = runHelperToolsTogether(
        {{g_zipTestPath, {QStringLiteral("a.apk")}, 60000, {}},
         {g_pyScriptPath, {QStringLiteral("a.apk"), QStringLiteral("t0ken-s3cret")}, 60000, {1}}},
        [&settledOrder](int index, const HelperToolResult&) {
            settledOrder << index;
            // Returning false lets the other tool go on to its own end.
            return false;
        });
    qInstallMessageHandler(previous);

    QCOMPARE(results.size(), 2);
    for (const HelperToolResult& result : results)
        QCOMPARE(result.status, HelperToolResult::Finished);
    // In the order of the calls, whichever ended first.
    QCOMPARE(results.at(0).object.value("tool").toString(), QStringLiteral("zip"));
    QCOMPARE(results.at(1).object.value("tool").toString(), QStringLiteral("probe"));
    // Both answers have to be checked. If the tools ran one after the other, the first would give
    // up after its 20 seconds with "no", and the second would still find the mark left behind and
    // say "yes".
    QCOMPARE(results.at(0).object.value("met").toString(), QStringLiteral("yes"));
    QCOMPARE(results.at(1).object.value("met").toString(), QStringLiteral("yes"));
    // Which tool ends first isn't fixed, so the indexes are sorted. What remains is that the
    // callback came exactly once for each call.
    std::sort(settledOrder.begin(), settledOrder.end());
    QCOMPARE(settledOrder, (QList<int>{0, 1}));
    const QString log = g_logged.join(QLatin1Char('\n'));
    // The masking by position must work for tools run together just as it does for a single one.
    QVERIFY2(!log.contains(QLatin1String("t0ken-s3cret")), qPrintable(log));
}

void tst_helpertool::togetherWithAHangingTool_data()
{
    QTest::addColumn<bool>("stopOnFirst");
    QTest::addColumn<int>("hangTimeoutMs");
    QTest::addColumn<HelperToolResult::Status>("hangStatus");

    // The hanging tool gets the long time-out here, so Interrupted can only come from the stop
    // that the callback asked for.
    QTest::newRow("the first answer stops the other") << true << kZipTestTimeoutMs << HelperToolResult::Interrupted;
    // The callback returns false in this row, so the hanging tool ends by its limit of 1000 ms,
    // although the other call has 60000.
    QTest::newRow("each keeps its own time-out") << false << 1000 << HelperToolResult::TimedOut;
}

void tst_helpertool::togetherWithAHangingTool()
{
    QFETCH(bool, stopOnFirst);
    QFETCH(int, hangTimeoutMs);
    QFETCH(HelperToolResult::Status, hangStatus);
    TempWorkDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pids"));
    // The quick tool holds back its answer until the pid file has content. Without that, it could
    // stop the other tool before it had written its pid, and there would be no process to look
    // for.
    QVERIFY(HelperToolFixture::installScript(dir.path(), g_zipTestPath,
                                             "while [ ! -s '" + pidFile.toUtf8() + "' ]; do sleep 0.05; done\n"
                                             "echo '{\"flag\":\"False\"}'\n"));
    QVERIFY(HelperToolFixture::installScript(dir.path(), g_pyScriptPath, HelperToolFixture::hangingScript(pidFile)));

    QList<HelperToolResult> results;
    {
        // The hanging tool would sleep for ten minutes: only the first answer
        // or its own time-out, or this rescue, ends it.
        Rescue rescue(kPatienceMs, [pidFile] { HelperToolFixture::killListed(pidFile); });
        // The callback returns true for index 0 in the first row. A return for the hanging tool
        // itself, index 1, is false in both rows.
        results = runHelperToolsTogether(
            {{g_zipTestPath, {QStringLiteral("a.apk")}, 60000, {}},
             {g_pyScriptPath, {QStringLiteral("a.apk"), QStringLiteral("apk_info")}, hangTimeoutMs, {}}},
            [stopOnFirst](int index, const HelperToolResult&) { return stopOnFirst && index == 0; });
        QVERIFY2(!rescue.fired(), "the run waited for the hanging tool");
    }

    QCOMPARE(results.size(), 2);
    // Stopping the other tool must not touch the result of the one that answered.
    QCOMPARE(results.at(0).status, HelperToolResult::Finished);
    QCOMPARE(results.at(0).object.value("flag").toString(), QStringLiteral("False"));
    QCOMPARE(results.at(1).status, hangStatus);
    QVERIFY(results.at(1).object.isEmpty());
    const qint64 pid = firstPid(pidFile);
    QVERIFY(pid > 0);
    QVERIFY(!HelperToolFixture::processRunning(pid));
}

void tst_helpertool::togetherStopRequestKillsEveryTool()
{
    TempWorkDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pids"));
    QVERIFY(HelperToolFixture::installScript(dir.path(), g_zipTestPath, HelperToolFixture::hangingScript(pidFile)));
    QVERIFY(HelperToolFixture::installScript(dir.path(), g_pyScriptPath, HelperToolFixture::hangingScript(pidFile)));

    QList<HelperToolResult> results;
    QThread* thread = QThread::create([&results] {
        // No callback is passed, so nothing but the interruption or the time-outs can end the run
        // early.
        results = runHelperToolsTogether({{g_zipTestPath, {QStringLiteral("a.apk")}, kZipTestTimeoutMs, {}},
                                          {g_pyScriptPath, {QStringLiteral("a.apk")}, kZipTestTimeoutMs, {}}});
    });
    thread->start();
    QStringList pids;
    // Both scripts write to the same file, so two lines mean that both tools are up. The file is
    // read again on each try, and the assignment inside the condition keeps the last list for the
    // checks below.
    QTRY_VERIFY_WITH_TIMEOUT((pids = [&pidFile] {
                                  QFile file(pidFile);
                                  return file.open(QIODevice::ReadOnly)
                                             ? QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts)
                                             : QStringList();
                              }()).size() == 2,
                             30000);
    thread->requestInterruption();
    // The wait is limited here, in place of a rescue: if one tool survives the interruption, the
    // thread would hang on it.
    const bool ended = thread->wait(30000);
    if (!ended) {
        // Killing the tools lets the run return, and the second wait then lets the thread end.
        // Deleting a QThread that is still running would abort the whole test program.
        for (const QString& pid : pids)
            ::kill(pid.toLongLong(), SIGKILL);
        thread->wait();
    }
    delete thread;
    // The check comes after the deletion, since a failure returns at once and would leak the
    // thread.
    QVERIFY(ended);
    QCOMPARE(results.size(), 2);
    for (const HelperToolResult& result : results)
        QCOMPARE(result.status, HelperToolResult::Interrupted);
    // Both pids are checked, so a stop that reached only the first tool would be noticed.
    for (const QString& pid : pids)
        QVERIFY(!HelperToolFixture::processRunning(pid.toLongLong()));
}

// No display is needed, as a core application is enough for processes, threads and timers.
QTEST_GUILESS_MAIN(tst_helpertool)
#include "tst_helpertool.moc"
