/*
 * Computes MD5 digests of whole files and keeps them in a process-wide table keyed by absolute
 * path and guarded by m_lock. md5() marks an entry as computing, drops the lock for the slow read,
 * then stores the digest and wakes the waiters. A stored digest is handed out only while the file
 * still has the stamp kept with it; remember() adds digests that were read elsewhere.
 */
#include "foundation/transfer/FileMd5Cache.h"

#include "foundation/transfer/FastMd5.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

constexpr int kMaxEntries = 32;
constexpr unsigned long kWaitSliceMs = 50;

} // namespace

FileMd5Cache& FileMd5Cache::instance()
{
    static FileMd5Cache cache;
    return cache;
}

QString FileMd5Cache::compute(const QString& path, const std::atomic<bool>* stop)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QString();
    constexpr qint64 kBlock = 4 << 20;
    QByteArray buffer(int(kBlock), Qt::Uninitialized);
    FastMd5 md5;
    for (;;) {
        // The flag is looked at before each block, so a stop takes effect after at most one read
        // of 4 MiB.
        if (stop && stop->load())
            return QString();
        const qint64 got = file.read(buffer.data(), kBlock);
        if (got < 0)
            return QString();
        if (got == 0)
            break;
        md5.addData(buffer.constData(), got);
    }
    return md5.hexResult();
}

QString FileMd5Cache::md5(const QString& path, const std::atomic<bool>* stop)
{
    QFileInfo info(path);
    if (!info.isFile())
        return QString();
    const QString key = info.absoluteFilePath();

    QMutexLocker locker(&m_lock);
    FileStamp stamp;
    for (;;) {
        // Taken again on each round, since the file may change while this thread waits for
        // another's digest.
        stamp = FileStamp::of(key);
        auto it = m_entries.find(key);
        if (it != m_entries.end() && it->computing) {
            if (stop && stop->load())
                return QString();
            // Setting the stop flag wakes nobody, so the wait ends after 50 ms at the latest to
            // look at it again.
            m_changed.wait(&m_lock, kWaitSliceMs);
            continue;
        }
        if (it != m_entries.end() && it->stamp == stamp && stamp.isValid() && !it->md5.isEmpty())
            return it->md5;
        break;
    }

    pruneLocked();
    Entry& entry = m_entries[key];
    entry.computing = true;
    entry.stamp = stamp;
    entry.md5.clear();
    locker.unlock();

    const QString digest = compute(key, stop);

    locker.relock();
    // Looked up again because inserts by other threads may have moved the entry while the lock was
    // open. It still exists: prune, clear and forget leave computing entries alone.
    Entry& done = m_entries[key];
    done.computing = false;
    // A file changed while it was read gives a digest of neither version.
    const bool unchanged = stamp.matches(key);
    if (!digest.isEmpty() && unchanged)
        done.md5 = digest;
    else
        m_entries.remove(key);
    // Needed after a failure too: the entry is gone then, and a waiter goes on to compute the
    // digest itself.
    m_changed.wakeAll();
    return unchanged ? digest : QString();
}

QString FileMd5Cache::cached(const QString& path)
{
    QFileInfo info(path);
    if (!info.isFile())
        return QString();
    const QString key = info.absoluteFilePath();
    QMutexLocker locker(&m_lock);
    const auto it = m_entries.constFind(key);
    if (it == m_entries.constEnd() || it->computing || !it->stamp.matches(key))
        return QString();
    return it->md5;
}

void FileMd5Cache::remember(const QString& path, const FileStamp& stamp, const QString& md5)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{32}$"));
    if (!hex.match(md5).hasMatch())
        return;
    QFileInfo info(path);
    if (!info.isFile())
        return;
    const QString key = info.absoluteFilePath();
    if (!stamp.matches(key))
        return;
    QMutexLocker locker(&m_lock);
    if (!m_entries.contains(key))
        pruneLocked();
    Entry& entry = m_entries[key];
    // A digest being computed here wins: it is of the file as it is.
    if (entry.computing)
        return;
    entry.stamp = stamp;
    entry.md5 = md5.toLower();
}

void FileMd5Cache::forget(const QString& path)
{
    const QString key = QFileInfo(path).absoluteFilePath();
    QMutexLocker locker(&m_lock);
    const auto it = m_entries.find(key);
    if (it != m_entries.end() && !it->computing)
        m_entries.erase(it);
}

void FileMd5Cache::pruneLocked()
{
    // Room is made by dropping every entry that is not computing; with 32 files being computed at
    // once the table grows past the limit.
    if (m_entries.size() < kMaxEntries)
        return;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->computing)
            ++it;
        else
            it = m_entries.erase(it);
    }
}

void FileMd5Cache::clear()
{
    QMutexLocker locker(&m_lock);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->computing)
            ++it;
        else
            it = m_entries.erase(it);
    }
}
