#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

// upload.log of the linkage page: every request and reply of the page, one
// entry a line, appended for the page's lifetime. An entry is the time
// ("[MM-dd hh:mm:ss] ") and the text in Latin-1 (any other character becomes
// "?"), ended by CR LF; the file is flushed after each entry.
class LinkageLog
{
public:
    // Opens `path` for appending; nothing is written when it cannot be opened.
    explicit LinkageLog(const QString& path);

    bool isOpen() const { return m_file.isOpen(); }
    QString path() const { return m_file.fileName(); }

    void write(const QString& text);
    // Two entries: the header, then the body.
    void write(const QString& header, const QString& body);

    static QByteArray entry(const QString& text, const QDateTime& when);

    static constexpr const char* kFileName = "upload.log";

private:
    QFile m_file;
};
