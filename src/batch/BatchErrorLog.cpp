/*
 * Appends failure lines to a log file, working out its path again through path() on each call and
 * giving up silently if the file cannot be opened.
 */
#include "batch/BatchErrorLog.h"

#include "foundation/ServerUrls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

QString BatchErrorLog::path()
{
    const QSettings settings(consoleSettingsPath(), QSettings::IniFormat);
    QString file = settings.value(QStringLiteral("batch/error_log")).toString().trimmed();
    if (file.isEmpty())
        file = QStringLiteral("SystemLog/batch_error.log");
    return QDir::isAbsolutePath(file) ? file : QDir::current().filePath(file);
}

void BatchErrorLog::append(const QString& fileName, const QString& error)
{
    const QString target = path();
    // Opening a file for writing does not create its folders, so they are made first.
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile file(target);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
        return;
    // UTF-8, so that Chinese file names and messages stay readable.
    QString line = fileName + QStringLiteral("||") + error;
    // A line break inside the message would split one failure over two lines; "a\nb" is written as
    // "a b".
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    file.write(line.toUtf8() + '\n');
}
