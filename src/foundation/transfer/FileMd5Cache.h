#pragma once

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <atomic>

// The MD5 of whole files, computed once and kept while a file keeps its size
// and modification time. Every piece of an upload needs the digest of the
// whole file; reading a 4 GB file once per piece would read it a thousand
// times. Callers that ask while another thread computes a digest wait for
// that result. Safe from any thread.
class FileMd5Cache
{
public:
    static FileMd5Cache& instance();

    // 32 lower-case hexadecimal digits; empty when the file cannot be read,
    // or when `stop` turns true while this caller computes or waits.
    QString md5(const QString& path, const std::atomic<bool>* stop = nullptr);

    void clear();

private:
    struct Entry {
        qint64 size = -1;
        QDateTime modified;
        QString md5;
        bool computing = false;
    };

    FileMd5Cache() = default;
    static QString compute(const QString& path, const std::atomic<bool>* stop);

    QMutex m_lock;
    QWaitCondition m_changed;
    QHash<QString, Entry> m_entries; // by absolute path
};
