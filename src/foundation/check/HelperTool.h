#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Running the command-line helper tools below the working directory. Each tool
// prints one JSON object on its standard output.

// Time-outs of the file checks: the probe answers within a minute, the archive
// tester reads every byte of a package and may take half an hour on a big one.
constexpr int kProbeTimeoutMs = 60000;
constexpr int kZipTestTimeoutMs = 1800000;

// How one run of a tool ended.
struct HelperToolResult {
    // What the tool printed on its standard output, as it came (a tool that
    // was killed at its time-out or at a stop request leaves nothing here).
    QByteArray output;
    enum Status {
        Finished,      // ended in time (whatever its exit code)
        FailedToStart, // missing, not executable, or exec failed
        TimedOut,      // killed at the time-out
        Crashed,       // died of a signal
        Interrupted,   // killed because its thread was asked to stop
    };
    Status status = FailedToStart;
    // The tool's answer: its one JSON object, when it printed exactly one
    // (failure() is None); empty otherwise.
    QJsonObject object;
    // Exit code and standard error of a tool that finished (-1 and empty otherwise).
    int exitCode = -1;
    // The signal that ended a crashed tool (on Windows its exception code); 0 otherwise.
    int crashSignal = 0;
    QByteArray errorOutput;
    // The keys that an answer must hold to count (those its reader cannot do
    // without), set by expectKeys(); mostly none.
    QStringList expectedKeys;
    // Set by expectKeys(): an object whose "error" says something is no
    // answer, even where no key is required, nor is one without any fact
    // from a tool that failed (an exit code other than 0, a signal).
    bool errorIsNoAnswer = false;

    // The process did not run to its end. Tools that answer otherwise than in
    // JSON (signing, simplifying, aapt) read their exit code beside this.
    bool toolFailed() const { return status != Finished; }

    // The verdict on a tool that answers in JSON, the one that every check
    // reads: it answered when it printed exactly one JSON object before it
    // ended, whatever its exit code or signal. A real archive tester may say
    // "damaged" and exit non-zero; its answer is still the verdict on the file.
    // A tool that was stopped (time-out, stop request) gave no answer.
    enum class Failure {
        None,          // answered: `object` is its answer
        FailedToStart,
        TimedOut,
        Crashed,       // died of a signal (crashSignal) without an answer
        Interrupted,
        ErrorExit,     // exited with a code other than 0 (exitCode) without an answer
        NoAnswer,      // exited 0 without exactly one JSON object
        ErrorAnswer,   // its object's "error" says something (words, true, a code
                       // other than 0): it could not read the file
        PartialAnswer, // its object lacks one of expectedKeys
    };
    Failure failure() const;
    bool answered() const { return failure() == Failure::None; }
    // What went wrong, for the user ("检测工具出错退出（退出码 2）",
    // "检测工具异常退出（信号 11）", or the tool's own words of an error
    // answer); empty when it answered.
    QString failureReason() const;
    // The tool failed on the file and said why (ErrorAnswer, PartialAnswer):
    // trying again later would not help.
    bool toolRefusedFile() const;

    // Judges the run as that of a tool that reports a file it cannot read as
    // {"error": "..."}, whatever its exit code: an object whose "error" says
    // something (not null, false, 0, "", [] or {}), or one without any of
    // `keys`, is no answer, and `object` is then empty. So is an object with
    // nothing beside its "error" from a tool that exited with a code other
    // than 0 or died of a signal: it failed and read nothing (ErrorExit,
    // Crashed). With no `keys`, any other object is an answer, and the keys
    // it leaves out are its reader's to read ({} with exit code 0 is a
    // package without any of the facts asked for).
    void expectKeys(const QStringList& keys);
};

// The program file of a tool given as a path fragment below the working
// directory ("/data/CheckApk/py_script"): the working directory, the fragment,
// then the platform's program suffix, or on macOS the bundle's inner program.
QString helperToolPath(const QString& program);

// Starts the tool with the arguments (no shell, nothing on its input) and
// waits for it at most timeoutMs. A tool that is still running at the time-out,
// or when the calling thread is asked to stop (QThread::requestInterruption),
// is killed and reaped before this returns. The arguments at the positions in
// `secretArguments` (passwords that a closed tool takes only on its command
// line) are written to the log as "***".
HelperToolResult runHelperTool(const QString& program, const QStringList& arguments, int timeoutMs,
                               const QList<int>& secretArguments = {});

// One tool of runHelperToolsTogether.
struct HelperToolCall {
    QString program;
    QStringList arguments;
    int timeoutMs = 0;
    QList<int> secretArguments;
};
// Called as each tool of runHelperToolsTogether ends, with its index; true
// stops the tools still running (they end Interrupted).
using HelperToolSettled = std::function<bool(int index, const HelperToolResult& result)>;

// Runs the tools side by side, each as runHelperTool would, all from the
// calling thread, and returns their results in the order of `calls`.
QList<HelperToolResult> runHelperToolsTogether(const QList<HelperToolCall>& calls,
                                               const HelperToolSettled& settled = {});

// runHelperTool's answer alone: empty for every failure (see failure()).
QJsonObject Load_App(const QString& program, const QStringList& arguments, int timeoutMs);

// Tests watch every tool start (program path and arguments, called on the
// starting thread); an empty function removes the watcher.
using HelperToolRunHook = std::function<void(const QString& programPath, const QStringList& arguments)>;
void setHelperToolRunHookForTesting(HelperToolRunHook hook);
