/*
 * Runs queued checks one after another on a thread of its own. Each pass waits, looks at the head
 * of the queue, runs the checker that fits the file kind and reports through signals; the item is
 * not taken off the queue here. The stop flag and the wait condition share one mutex, while a
 * second mutex covers the use of the rule folder. Stopping sets both the flag, which ends the
 * pause, and the thread's interruption request, which ends a running tool.
 */
#include "integration/check/WorkThread.h"

#include "foundation/LoginValues.h"
#include "foundation/WorkingPaths.h"
#include "foundation/check/HelperTool.h"

#include <QDebug>
#include <QDir>
#include <QJsonDocument>

#include <atomic>

namespace {

constexpr int kPollMs = 5000;
constexpr int kCheckLimitMs = 1800000;
std::atomic<int> g_pollOverrideMs {0};
std::atomic<int> g_limitOverrideMs {0};

// The checkers' own spelling of success.
bool flagged(const QJsonObject& reply)
{
    const QJsonValue flag = reply.value(QLatin1String("flag"));
    // A missing flag or one that is not a string counts as failure, and so does the empty object
    // of a run without an answer.
    return flag.isString() && flag.toString() == QLatin1String("sccess");
}

} // namespace

WorkThread::WorkThread(QObject* parent)
    : QThread(parent)
{
}

WorkThread::~WorkThread()
{
    // A QThread must not be destroyed while it runs, so the stop request comes first and the wait
    // second.
    stop();
    wait();
}

void WorkThread::setPollIntervalForTesting(int ms)
{
    g_pollOverrideMs = ms;
}

void WorkThread::setCheckLimitForTesting(int ms)
{
    g_limitOverrideMs = ms;
}

int WorkThread::pollIntervalMs()
{
    return g_pollOverrideMs > 0 ? int(g_pollOverrideMs) : kPollMs;
}

int WorkThread::checkLimitMs()
{
    return g_limitOverrideMs > 0 ? int(g_limitOverrideMs) : kCheckLimitMs;
}

void WorkThread::stop()
{
    // The helper-tool runner kills its tool when its thread is interrupted.
    requestInterruption();
    QMutexLocker locker(&m_waitLock);
    m_stopping = true;
    m_wake.wakeAll();
}

bool WorkThread::waitForNextPass()
{
    // The flag is tested under the lock that stop() takes to set it, and the wait releases that
    // lock atomically. A stop between test and wait therefore cannot be missed.
    QMutexLocker locker(&m_waitLock);
    if (!m_stopping)
        m_wake.wait(&m_waitLock, unsigned(pollIntervalMs()));
    return !m_stopping;
}

void WorkThread::run()
{
    while (waitForNextPass()) {
        QMutexLocker ruleUse(&m_ruleUse);
        CheckItem item;
        if (!checkqueue::head(&item))
            continue;
        emit start_check_item(item.ticket);
        const bool ok = CheckItem::isApkKind(item.file) ? runCheckSdk(item) : runCheckIpa(item.file);
        // Released before the result is reported, so a slot that the worker blocks on can take the
        // rule lock.
        ruleUse.unlock();
        // A stopped check reports no result. With a blocking-queued connection, emitting to a
        // thread that is itself waiting in the destructor would deadlock.
        if (isInterruptionRequested())
            break;
        emit delete_check_item(ok, item.ticket);
    }
}

bool WorkThread::runCheckSdk(const CheckItem& item)
{
    const QString secid = loginValue(QStringLiteral("secid"));
    const QString mainChid = loginValue(QStringLiteral("main_chid"));
    qDebug() << "main_chid " + mainChid;
    const QString workDir = QDir::fromNativeSeparators(QDir::currentPath());
    // The checker gets these by position. Counted from zero, secid is number 7, the index passed
    // to the runner below, so the two must change together.
    const QStringList arguments {
        item.file, item.json, item.xml, item.res, item.version, workDir,
        workDir + g_sdkApkDownloadingDir + mainChid + QStringLiteral("/sdk.apk"), secid, mainChid,
    };
    // The secid stays out of the log, as everywhere else.
    const HelperToolResult result = runHelperTool(g_checkSdkPath, arguments, checkLimitMs(), {7});
    if (!result.answered())
        qDebug() << "CheckSdk gave no answer:" << result.failureReason();
    // The object is empty unless the checker answered: a failed run tells no type and no success.
    const QJsonValue type = result.object.value(QLatin1String("type"));
    // Emitted after failed runs too, then with an empty string. A numeric 1 and the string "1"
    // both arrive as "1".
    emit sdkTypeSig(type.isString() ? type.toString() : (type.isDouble() ? QString::number(type.toDouble()) : QString()));
    return flagged(result.object);
}

bool WorkThread::runCheckIpa(const QString& file)
{
    const QString mainChid = loginValue(QStringLiteral("main_chid"));
    const HelperToolResult result = runHelperTool(g_checkIpaPath, {file, mainChid}, checkLimitMs());
    if (!result.answered())
        qDebug() << "check_ipa gave no answer:" << result.failureReason();
    qDebug() << " py_check_ipa flag " + QString::fromUtf8(QJsonDocument(result.object).toJson(QJsonDocument::Compact));
    return flagged(result.object);
}
