#pragma once

#include "foundation/transfer/FileStamp.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <atomic>

// The MD5 of whole files, computed once and kept while a file keeps its
// stamp (FileStamp: size, times, identity). Every piece of an upload needs
// the digest of the whole file; reading a 4 GB file once per piece would
// read it a thousand times. Callers that ask while another thread computes a digest wait for
// that result. Safe from any thread.
class FileMd5Cache
{
public:
    static FileMd5Cache& instance();

    // 32 lower-case hexadecimal digits; empty when the file cannot be read,
    // or when `stop` turns true while this caller computes or waits.
    QString md5(const QString& path, const std::atomic<bool>* stop = nullptr);

    // The digest when it is known for the file as it is now; never reads it.
    QString cached(const QString& path);
    // Takes a digest that another reader of the whole file computed (the
    // package probe of the file check), for the file as it was when that
    // reading began (`stamp`). Kept only when `md5` is 32 hexadecimal digits
    // and the file still has that stamp.
    void remember(const QString& path, const FileStamp& stamp, const QString& md5);
    // Drops what is known of the file, so that the next md5() reads it again.
    void forget(const QString& path);

    void clear();

private:
    struct Entry {
        FileStamp stamp;
        QString md5;
        bool computing = false;
    };

    FileMd5Cache() = default;
    // With m_lock held: makes room once the cache is full.
    void pruneLocked();
    static QString compute(const QString& path, const std::atomic<bool>* stop);

    QMutex m_lock;
    QWaitCondition m_changed;
    QHash<QString, Entry> m_entries; // by absolute path
};
