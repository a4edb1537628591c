#include "foundation/check/HelperTool.h"

#include "foundation/Platform.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QThread>

namespace {

// Short waits let a stop request of the calling thread end a long archive test.
constexpr int kPollMs = 100;
constexpr int kReapMs = 10000;

QBasicMutex hookLock;
HelperToolRunHook& runHook()
{
    static HelperToolRunHook hook;
    return hook;
}

// The ids built into a package are not for the log.
QJsonObject maskedForLog(QJsonObject object)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key().contains(QLatin1String("secid"), Qt::CaseInsensitive))
            it.value() = QStringLiteral("***");
    }
    return object;
}

bool threadAskedToStop()
{
    QThread* thread = QThread::currentThread();
    return thread && thread->isInterruptionRequested();
}

} // namespace

QString helperToolPath(const QString& program)
{
    QString path = QDir::currentPath() + program;
    if (platform::isDarwin())
        path += QStringLiteral(".app/Contents/MacOS/") + program.section(QLatin1Char('/'), -1);
    else
        path += platform::programSuffix();
    return path;
}

HelperToolResult runHelperTool(const QString& program, const QStringList& arguments, int timeoutMs,
                               const QList<int>& secretArguments)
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
        QMutexLocker locker(&hookLock);
        hook = runHook();
    }
    if (hook)
        hook(path, arguments);

    HelperToolResult result;
    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) {
        qDebug() << QStringLiteral("helper tool did not start: %1").arg(process.errorString());
        result.status = HelperToolResult::FailedToStart;
        return result;
    }

    const QDeadlineTimer deadline(timeoutMs);
    HelperToolResult::Status stopped = HelperToolResult::Finished;
    while (process.state() != QProcess::NotRunning) {
        if (threadAskedToStop()) {
            stopped = HelperToolResult::Interrupted;
            break;
        }
        if (deadline.hasExpired()) {
            stopped = HelperToolResult::TimedOut;
            break;
        }
        // A deadline of -1 ms never expires: its remaining time reads -1.
        const qint64 left = deadline.isForever() ? kPollMs : deadline.remainingTime();
        process.waitForFinished(int(qBound<qint64>(1, left, kPollMs)));
    }
    if (stopped != HelperToolResult::Finished) {
        process.kill();
        process.waitForFinished(kReapMs);
        qDebug() << (stopped == HelperToolResult::TimedOut
                         ? QStringLiteral("helper tool killed at its time-out of %1 ms").arg(timeoutMs)
                         : QStringLiteral("helper tool killed: its thread is stopping"));
        result.status = stopped;
        return result;
    }

    const QByteArray rawOutput = process.readAllStandardOutput();
    const QByteArray output = rawOutput.trimmed();
    const QByteArray errors = process.readAllStandardError();
    if (!errors.isEmpty())
        qDebug() << QString::fromUtf8(errors);
    result.errorOutput = errors;

    if (process.exitStatus() == QProcess::CrashExit) {
        // Whatever a crashed tool printed may be cut short: it is not an answer.
        qDebug() << QStringLiteral("helper tool crashed");
        result.status = HelperToolResult::Crashed;
        return result;
    }

    result.status = HelperToolResult::Finished;
    result.exitCode = process.exitCode();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(output, &error);
    if (error.error == QJsonParseError::NoError && document.isObject()) {
        result.object = document.object();
        qDebug() << QString::fromUtf8(QJsonDocument(maskedForLog(result.object)).toJson(QJsonDocument::Compact));
    } else {
        qDebug() << QStringLiteral("helper tool output is not one JSON object (%1 bytes)").arg(output.size());
    }
    result.output = rawOutput;
    return result;
}

QJsonObject Load_App(const QString& program, const QStringList& arguments, int timeoutMs)
{
    return runHelperTool(program, arguments, timeoutMs).object;
}

void setHelperToolRunHookForTesting(HelperToolRunHook hook)
{
    QMutexLocker locker(&hookLock);
    runHook() = std::move(hook);
}
