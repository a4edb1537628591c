/*
 * A background thread reads the source file once, front to back, and stores one MD5 per piece;
 * md5() waits until the wanted piece is done. m_digests, m_done and m_failed change under m_lock,
 * while m_stop is atomic so that the read loop can test it without the lock. Digests stored before
 * a failure or a stop stay available.
 */
#include "foundation/transfer/PieceDigests.h"

#include "foundation/transfer/FastMd5.h"

#include <QFile>
#include <QThread>

namespace {
constexpr unsigned long kDigestWaitSliceMs = 50;
}

PieceDigests::PieceDigests(const QString& path, qint64 totalSize, int pieceCount, qint64 pieceSize)
    : m_path(path)
    , m_totalSize(totalSize)
    , m_pieceCount(qMax(0, pieceCount))
    , m_pieceSize(pieceSize)
    , m_digests(qMax(0, pieceCount))
{
}

PieceDigests::~PieceDigests()
{
    // The thread uses this object's members, so it must have ended before they are destroyed.
    stop();
    if (m_thread)
        m_thread->wait();
}

void PieceDigests::start()
{
    if (m_thread)
        return;
    m_thread.reset(QThread::create([this] { run(); }));
    m_thread->setObjectName(QStringLiteral("PieceDigests"));
    m_thread->start();
}

void PieceDigests::stop()
{
    m_stop = true;
    QMutexLocker locker(&m_lock);
    m_ready.wakeAll();
}

void PieceDigests::run()
{
    QFile file(m_path);
    const bool opened = file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (int index = 0; index < m_pieceCount; ++index) {
        // The last piece takes the rest: 12,000,000 bytes in 3 pieces of 5,120,000 leave 1,760,000
        // for piece 2.
        const qint64 length = index < m_pieceCount - 1 ? m_pieceSize : m_totalSize - m_pieceSize * index;
        QString digest;
        if (opened && length > 0 && file.seek(m_pieceSize * index)) {
            FastMd5 md5;
            qint64 left = length;
            while (left > 0 && !m_stop) {
                const qint64 got = file.read(buffer.data(), qMin<qint64>(left, buffer.size()));
                if (got <= 0)
                    break;
                md5.addData(buffer.constData(), got);
                left -= got;
            }
            // A short read or a stop leaves bytes over; the digest then stays empty and the run
            // ends as failed.
            if (left == 0)
                digest = md5.hexResult();
        }
        QMutexLocker locker(&m_lock);
        if (digest.isEmpty()) {
            m_failed = true;
            m_ready.wakeAll();
            return;
        }
        m_digests[index] = digest;
        m_done = index + 1;
        m_ready.wakeAll();
    }
}

QString PieceDigests::md5(int index, const std::atomic<bool>* stop)
{
    if (index < 0 || index >= m_pieceCount)
        return QString();
    QMutexLocker locker(&m_lock);
    while (m_done <= index) {
        // Without a started thread no digest would ever come, so the wait is given up at once.
        if (m_failed || m_stop || (stop && stop->load()) || !m_thread)
            return QString();
        m_ready.wait(&m_lock, kDigestWaitSliceMs);
    }
    return m_digests.at(index);
}
