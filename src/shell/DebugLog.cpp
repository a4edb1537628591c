#include "shell/DebugLog.h"

#include <QAtomicPointer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <cstdio>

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

namespace {

void appendToLog(QByteArray entry)
{
    const QString folder = logFolder();
    if (!QDir(folder).exists())
        QDir().mkpath(folder);
    const QString path = QStringLiteral("%1%2_log.txt")
                             .arg(folder + QLatin1Char('/'), logNow().toString(QStringLiteral("yyyy_MM_dd")));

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

const char* markOf(QtMsgType type)
{
    switch (type) {
    case QtWarningMsg:
        return "[warning] ";
    case QtCriticalMsg:
        return "[critical] ";
    case QtFatalMsg:
        return "[fatal] ";
    default:
        return "";
    }
}

} // namespace

QString withoutQuotes(const QString& message)
{
    // Only a message that QDebug quoted has quotes to lose: an unquoted one
    // (a number, a noquote() text) keeps its first and last character.
    if (message.size() >= 2 && message.startsWith(QLatin1Char('"')) && message.endsWith(QLatin1Char('"')))
        return message.mid(1, message.size() - 2);
    return message;
}

QString withoutSecrets(const QString& text)
{
    // Qt's own warnings may name a request's address or echo a form body;
    // queries and envelopes can carry ids and keys.
    static const QRegularExpression query(QStringLiteral("(\\b[a-zA-Z][a-zA-Z0-9+.-]*://[^\\s?#\"'<>]*)\\?[^\\s\"'<>]*"));
    static const QRegularExpression form(QStringLiteral("\\bdata=[^\\s&\"']+"));
    QString kept = text;
    kept.replace(query, QStringLiteral("\\1?…"));
    kept.replace(form, QStringLiteral("data=…"));
    return kept;
}

void debugLogHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.isEmpty())
        return;
    if (type == QtDebugMsg) {
        appendToLog(withoutQuotes(message).toUtf8());
        return;
    }
    if (type == QtInfoMsg)
        return;

    // Warnings and worse: marked in the day's log, and on stderr as Qt
    // would write them.
    const QString text = withoutSecrets(withoutQuotes(message));
    appendToLog(QByteArray(markOf(type)) + text.toUtf8());
    const QByteArray line = (QByteArray(markOf(type)) + qFormatLogMessage(type, context, text).toLocal8Bit()) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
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
