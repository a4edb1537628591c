#include "shell/DebugLog.h"

#include <QAtomicPointer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace {

// Constant-initialised, so it exists before any thread can log.
QBasicMutex logMutex;
QAtomicPointer<QDateTime()> testClock;

QDateTime logNow()
{
    LogClock clock = testClock.loadAcquire();
    return clock ? clock() : QDateTime::currentDateTime();
}

} // namespace

QString logFolder()
{
    return QDir::currentPath() + QStringLiteral("/SystemLog/network_log");
}

void setLogClockForTesting(LogClock clock)
{
    testClock.storeRelease(clock);
}

void debugLogHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    Q_UNUSED(context);
    if (type != QtDebugMsg || message.isEmpty())
        return;

    const QString folder = logFolder();
    if (!QDir(folder).exists())
        QDir().mkpath(folder);
    const QString path = QStringLiteral("%1%2_log.txt")
                             .arg(folder + QLatin1Char('/'), logNow().toString(QStringLiteral("yyyy_MM_dd")));

    QByteArray entry = message.mid(1, message.size() - 2).toUtf8();
    const int zero = entry.indexOf('\0');
    if (zero >= 0)
        entry.truncate(zero);
    entry.append("\r\n");

    QMutexLocker locker(&logMutex);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(entry);
    file.flush();
    file.close();
}

void removeOldLogs(const QString& folder, int days)
{
    removeOldLogs(folder, days, QDateTime::currentDateTime());
}

void removeOldLogs(const QString& folder, int days, const QDateTime& now)
{
    const QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        const QFileInfo info(path);
        // The birth time where the file system keeps one; otherwise the last
        // change of the content is the closest thing to a creation time.
        QDateTime created = info.birthTime();
        if (!created.isValid())
            created = info.lastModified();
        if (created.daysTo(now) > days)
            QFile::remove(path);
    }
}
