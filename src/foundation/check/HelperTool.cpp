/*
 * Runs external programs and turns what they print into a verdict. A ToolRun starts the process in
 * its constructor, is polled in short slices, and ends either in collect(), which reads the
 * output, or in stop(), which kills the process. runHelperTool polls one run;
 * runHelperToolsTogether takes turns polling several from the same thread. The verdict is not
 * stored: failure() works it out from status, exit code and raw output each time, so expectKeys()
 * can tighten the rules after the run. The test hook is the one state shared between threads,
 * under hookLock.
 */
#include "foundation/check/HelperTool.h"

#include "foundation/Platform.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QThread>
#include <QVector>

#include <memory>
#include <vector>

namespace {

// Short waits let a stop request of the calling thread end a long archive test.
constexpr int kPollMs = 100;
// Limits the wait for a killed process to go away, so that a stuck one cannot hold the calling
// thread for good.
constexpr int kReapMs = 10000;

// Guards runHook(). The hook is a function-local static, so it is constructed at first use,
// whatever the start-up order of other globals.
QBasicMutex hookLock;
HelperToolRunHook& runHook()
{
    static HelperToolRunHook hook;
    return hook;
}

// The ids built into a package are not for the log.
QJsonObject maskedForLog(QJsonObject object)
{
    // Works on a copy taken by value: the caller's object keeps its real ids for the checks.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key().contains(QLatin1String("secid"), Qt::CaseInsensitive))
            it.value() = QStringLiteral("***");
    }
    return object;
}

// Looks at the thread that polls the tool, so a stop request must go to that QThread and not to
// the one owning the result.
bool threadAskedToStop()
{
    QThread* thread = QThread::currentThread();
    return thread && thread->isInterruptionRequested();
}

// The tool's output read as its answer: exactly one JSON object, blank lines
// around it allowed.
bool readSingleObject(const QByteArray& output, QJsonObject* object)
{
    QJsonParseError error;
    // The parser rejects anything after the first value, so "{} {}" is no answer; a lone array
    // parses but fails isObject().
    const QJsonDocument document = QJsonDocument::fromJson(output.trimmed(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    if (object)
        *object = document.object();
    return true;
}

// What a tool said in its error answer, for a box: its text as it is, other
// JSON as JSON, a long one cut short. A bare "true" or a code says that the
// tool failed, not why.
QString toolWords(const QJsonValue& error)
{
    constexpr int kMaxWords = 300;
    // Shortest formatting prints a whole number without decimals: 5 gives "5", not "5.000000".
    if (error.isDouble())
        return QStringLiteral("检测工具报告出错（错误码 %1）")
            .arg(QString::number(error.toDouble(), 'g', QLocale::FloatingPointShortest));
    QString words;
    if (error.isString())
        words = error.toString();
    else if (!error.isBool())
        words = QString::fromUtf8(QJsonDocument(QJsonArray {error}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
    words = words.trimmed();
    if (words.isEmpty())
        return QStringLiteral("检测工具报告出错，未说明原因");
    if (words.size() > kMaxWords)
        words = words.left(kMaxWords) + QStringLiteral("…");
    return words;
}

// Tools write "no error" as null, false, 0 or an empty value beside their
// facts; only something else says that there is one.
bool saysError(const QJsonValue& error)
{
    // An absent "error" key reads as Undefined and so counts as no error, like null.
    switch (error.type()) {
    case QJsonValue::Undefined:
    case QJsonValue::Null:
        return false;
    case QJsonValue::Bool:
        return error.toBool();
    case QJsonValue::Double:
        return error.toDouble() != 0;
    case QJsonValue::String:
        return !error.toString().isEmpty();
    case QJsonValue::Array:
        return !error.toArray().isEmpty();
    case QJsonValue::Object:
        return !error.toObject().isEmpty();
    }
    return true;
}

// Whether the answer holds anything but its "error".
bool holdsFacts(const QJsonObject& object)
{
    // Both {} and {"error":""} hold no facts; {"error":"","name":"x"} does.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (it.key() != QLatin1String("error"))
            return true;
    }
    return false;
}

QStringList missingKeys(const QJsonObject& object, const QStringList& keys)
{
    QStringList missing;
    for (const QString& key : keys) {
        if (!object.contains(key))
            missing << key;
    }
    return missing;
}

} // namespace

// Judges in a fixed order: a run that never started or was stopped first, then the printed object,
// and the way the process ended only when the object does not settle it.
HelperToolResult::Failure HelperToolResult::failure() const
{
    switch (status) {
    case FailedToStart:
        return Failure::FailedToStart;
    case TimedOut:
        return Failure::TimedOut;
    case Interrupted:
        return Failure::Interrupted;
    case Crashed:
    case Finished:
        break;
    }
    const bool failedEnd = status == Crashed || exitCode != 0;
    // The reason to give if the output turns out to be no answer; a crash goes before the exit
    // code, which stays -1 for a crashed tool.
    const Failure endFailure = status == Crashed ? Failure::Crashed
                               : failedEnd       ? Failure::ErrorExit
                                                 : Failure::NoAnswer;
    QJsonObject printed;
    if (readSingleObject(output, &printed)) {
        // Without expectKeys() one JSON object is enough, even after a crash or a non-zero exit
        // code.
        if (!errorIsNoAnswer)
            return Failure::None;
        // Tested before the missing keys, so that the user gets the tool's own words and not a
        // list of what its error object lacks. With exit code 2, {"error":"bad zip"} gives
        // ErrorAnswer, {"error":""} gives ErrorExit, and {"error":"","name":"x"} goes on to the
        // key test.
        if (saysError(printed.value(QLatin1String("error"))))
            return Failure::ErrorAnswer;
        // A tool that failed and told nothing of the file has not read it:
        // its object is no package without any facts.
        if (failedEnd && !holdsFacts(printed))
            return endFailure;
        return missingKeys(printed, expectedKeys).isEmpty() ? Failure::None : Failure::PartialAnswer;
    }
    return endFailure;
}

QString HelperToolResult::failureReason() const
{
    switch (failure()) {
    case Failure::None:
        return QString();
    case Failure::FailedToStart:
        return QStringLiteral("检测工具无法启动");
    case Failure::TimedOut:
        return QStringLiteral("检测工具运行超时");
    case Failure::Crashed:
#ifdef Q_OS_WIN
        // The exception code is held in a signed int; the cast to uint makes -1073741819 print as
        // c0000005 and not as a negative number.
        return QStringLiteral("检测工具异常退出（异常码 0x%1）").arg(uint(crashSignal), 8, 16, QLatin1Char('0'));
#else
        return QStringLiteral("检测工具异常退出（信号 %1）").arg(crashSignal);
#endif
    case Failure::Interrupted:
        return QStringLiteral("检测已取消");
    case Failure::ErrorExit:
        return QStringLiteral("检测工具出错退出（退出码 %1）").arg(exitCode);
    case Failure::NoAnswer:
        return QStringLiteral("检测工具没有给出检测结果");
    case Failure::ErrorAnswer: {
        // Parsed again from the raw output because `object` is empty for every failure. The result
        // needs no test: failure() has just parsed the same bytes.
        QJsonObject printed;
        readSingleObject(output, &printed);
        return toolWords(printed.value(QLatin1String("error")));
    }
    case Failure::PartialAnswer: {
        QJsonObject printed;
        readSingleObject(output, &printed);
        return QStringLiteral("检测工具的结果缺少 %1").arg(missingKeys(printed, expectedKeys).join(QStringLiteral("、")));
    }
    }
    return QString();
}

bool HelperToolResult::toolRefusedFile() const
{
    const Failure why = failure();
    return why == Failure::ErrorAnswer || why == Failure::PartialAnswer;
}

void HelperToolResult::expectKeys(const QStringList& keys)
{
    // Both fields must be set before answered() is asked, since failure() reads them. `output` is
    // kept, so failureReason() can still quote the tool, but a cleared `object` does not come back
    // if a later call asks for fewer keys.
    expectedKeys = keys;
    errorIsNoAnswer = true;
    if (!answered()) {
        if (!object.isEmpty())
            qDebug().noquote() << QStringLiteral("helper tool answer is no verdict:") << failureReason();
        object = QJsonObject();
    }
}

QString helperToolPath(const QString& program)
{
    // The fragment must begin with "/", as nothing is put between the two parts. On macOS
    // "/data/CheckApk/py_script" gets ".app/Contents/MacOS/py_script" added, the last name being
    // the part after the final slash.
    QString path = QDir::currentPath() + program;
    if (platform::isDarwin())
        path += QStringLiteral(".app/Contents/MacOS/") + program.section(QLatin1Char('/'), -1);
    else
        path += platform::programSuffix();
    return path;
}

namespace {

// One run of a tool in the calling thread: started, polled, stopped or read.
class ToolRun
{
public:
    // Returns once the process has started or failed to start. The positions in secretArguments
    // count from 0 and mask the log alone; the process and the hook get the real arguments.
    ToolRun(const QString& program, const QStringList& arguments, int timeoutMs, const QList<int>& secretArguments = {})
        : m_timeoutMs(timeoutMs)
    {
        qDebug() << "Load_App";
        const QString path = helperToolPath(program);
        qDebug() << QDir::currentPath();
        if (QCoreApplication::instance())
            qDebug() << QCoreApplication::applicationDirPath();
        qDebug() << path;
        for (int i = 0; i < arguments.size(); ++i)
            qDebug() << (secretArguments.contains(i) ? QStringLiteral("***") : arguments.at(i));

        HelperToolRunHook hook;
        {
            // The hook is copied under the lock and called outside it: the mutex is not recursive,
            // so a hook that set another hook would otherwise deadlock.
            QMutexLocker locker(&hookLock);
            hook = runHook();
        }
        if (hook)
            hook(path, arguments);

        m_process.setProgram(path);
        m_process.setArguments(arguments);
        // A tool that tries to read its input meets the end of file at once instead of waiting
        // until its time-out.
        m_process.setStandardInputFile(QProcess::nullDevice());
        m_process.start(QIODevice::ReadOnly);
        if (!m_process.waitForStarted(-1)) {
            qDebug() << QStringLiteral("helper tool did not start: %1").arg(m_process.errorString());
            m_result.status = HelperToolResult::FailedToStart;
            m_done = true;
            return;
        }
        // The clock starts only after the process does, so a slow start takes nothing from the
        // tool's own time.
        m_deadline = QDeadlineTimer(timeoutMs);
    }

    bool done() const { return m_done; }
    const HelperToolResult& result() const { return m_result; }

    // Waits at most `ms` for the tool; true once it has ended (or was stopped).
    bool poll(int ms)
    {
        if (m_done)
            return true;
        // Stop request and time-out are looked at only while the process runs; a tool that has
        // already ended is read even if either came meanwhile.
        if (m_process.state() != QProcess::NotRunning) {
            if (threadAskedToStop()) {
                stop(HelperToolResult::Interrupted);
                return true;
            }
            if (m_deadline.hasExpired()) {
                stop(HelperToolResult::TimedOut);
                return true;
            }
            // A deadline of -1 ms never expires: its remaining time reads -1.
            const qint64 left = m_deadline.isForever() ? ms : m_deadline.remainingTime();
            // Never waits past the deadline or less than 1 ms: with ms = 100, 40 ms left waits 40,
            // and 0 left waits 1, after which the next poll finds the deadline expired.
            m_process.waitForFinished(int(qBound<qint64>(1, left, ms)));
            if (m_process.state() != QProcess::NotRunning)
                return false;
        }
        collect();
        return true;
    }

    // Does nothing to a run that is done, so a collected result is never overwritten by a late
    // stop. Output is left unread here, and the result therefore has no answer.
    void stop(HelperToolResult::Status status)
    {
        if (m_done)
            return;
        m_process.kill();
        m_process.waitForFinished(kReapMs);
        qDebug() << (status == HelperToolResult::TimedOut
                         ? QStringLiteral("helper tool killed at its time-out of %1 ms").arg(m_timeoutMs)
                         : QStringLiteral("helper tool killed: its thread is stopping"));
        m_result.status = status;
        m_done = true;
    }

private:
    void collect()
    {
        m_done = true;
        const QByteArray rawOutput = m_process.readAllStandardOutput();
        const QByteArray output = rawOutput.trimmed();
        const QByteArray errors = m_process.readAllStandardError();
        if (!errors.isEmpty())
            qDebug() << QString::fromUtf8(errors);
        m_result.errorOutput = errors;
        // Status, output and exit code must all be in place before answered() is called below,
        // because it derives the verdict from them.
        m_result.output = rawOutput;

        if (m_process.exitStatus() == QProcess::CrashExit) {
            m_result.status = HelperToolResult::Crashed;
            // QProcess gives the signal (the exception code on Windows) as the exit code of a crash.
            m_result.crashSignal = m_process.exitCode();
            qDebug() << QStringLiteral("helper tool crashed (signal %1)").arg(m_result.crashSignal);
        } else {
            m_result.status = HelperToolResult::Finished;
            m_result.exitCode = m_process.exitCode();
        }
        // A tool that printed its one object has answered, however it ended
        // after that: a cut-off answer does not parse.
        QJsonObject printed;
        const bool oneObject = readSingleObject(rawOutput, &printed);
        if (oneObject)
            qDebug() << QString::fromUtf8(QJsonDocument(maskedForLog(printed)).toJson(QJsonDocument::Compact));
        else
            qDebug() << QStringLiteral("helper tool output is not one JSON object (%1 bytes)").arg(output.size());
        if (m_result.status == HelperToolResult::Finished && m_result.exitCode != 0)
            qDebug() << QStringLiteral("helper tool exited with code %1").arg(m_result.exitCode);
        if (m_result.answered())
            m_result.object = printed;
    }

    QProcess m_process;
    QDeadlineTimer m_deadline;
    HelperToolResult m_result;
    int m_timeoutMs;
    bool m_done = false;
};

} // namespace

HelperToolResult runHelperTool(const QString& program, const QStringList& arguments, int timeoutMs,
                               const QList<int>& secretArguments)
{
    ToolRun run(program, arguments, timeoutMs, secretArguments);
    // The body is empty because poll() itself does the waiting.
    while (!run.poll(kPollMs)) {
    }
    return run.result();
}

QList<HelperToolResult> runHelperToolsTogether(const QList<HelperToolCall>& calls, const HelperToolSettled& settled)
{
    // Held by pointer because a ToolRun contains a QProcess, which can be neither copied nor moved
    // when the vector grows. Each constructor waits for its own process to start, so the tools
    // start one after another and then run side by side.
    std::vector<std::unique_ptr<ToolRun>> runs;
    for (const HelperToolCall& call : calls)
        runs.push_back(std::make_unique<ToolRun>(call.program, call.arguments, call.timeoutMs, call.secretArguments));
    // Finished runs are visited again in each round; this keeps `settled` to one call for each
    // run, including those that were stopped.
    QVector<bool> reported(runs.size(), false);
    bool stopRest = false;
    for (;;) {
        bool all = true;
        for (size_t i = 0; i < runs.size(); ++i) {
            ToolRun& run = *runs[i];
            // If the call for index 1 of three asks to stop, index 2 is stopped later in this same
            // round and index 0 in the next one, which follows because index 0 was still
            // unfinished.
            if (stopRest)
                run.stop(HelperToolResult::Interrupted);
            // Short slices: no tool waits long for the others to be looked at.
            if (!run.poll(runs.size() > 1 ? 20 : kPollMs)) {
                all = false;
                continue;
            }
            if (!reported[int(i)]) {
                reported[int(i)] = true;
                if (settled && settled(int(i), run.result()))
                    stopRest = true;
            }
        }
        if (all)
            break;
    }
    QList<HelperToolResult> results;
    for (const auto& run : runs)
        results << run->result();
    return results;
}

QJsonObject Load_App(const QString& program, const QStringList& arguments, int timeoutMs)
{
    // The reason for a failure is lost here, so a caller cannot tell a failure from a tool that
    // answered {}.
    return runHelperTool(program, arguments, timeoutMs).object;
}

void setHelperToolRunHookForTesting(HelperToolRunHook hook)
{
    // Takes effect for later starts; a ToolRun that has already copied the old hook still calls
    // that one.
    QMutexLocker locker(&hookLock);
    runHook() = std::move(hook);
}
