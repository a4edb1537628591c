/*
 * Appends time-stamped entries to a log file that stays open as long as the object lives; after a
 * failed open, writes are silently dropped.
 */
#include "jobs/linkage/LinkageLog.h"

#include <QDebug>

LinkageLog::LinkageLog(const QString& path)
    : m_file(path)
{
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Append))
        qWarning().noquote() << "upload.log cannot be opened:" << path << m_file.errorString();
}

QByteArray LinkageLog::entry(const QString& text, const QDateTime& when)
{
    return (when.toString(QStringLiteral("[MM-dd hh:mm:ss] ")) + text).toLatin1() + "\r\n";
}

void LinkageLog::write(const QString& text)
{
    if (!m_file.isOpen())
        return;
    m_file.write(entry(text, QDateTime::currentDateTime()));
    m_file.flush();
}

void LinkageLog::write(const QString& header, const QString& body)
{
    // Each call takes its own time, so the two stamps can differ.
    write(header);
    write(body);
}
