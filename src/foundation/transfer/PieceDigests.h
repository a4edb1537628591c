#pragma once

#include <QMutex>
#include <QString>
#include <QVector>
#include <QWaitCondition>

#include <atomic>
#include <memory>

class QThread;

// The MD5 of every piece of one upload, taken straight from the source file
// in a thread of its own while the whole-file digest runs, so that neither
// the producer nor the consumers spend time on them later.
class PieceDigests
{
public:
    PieceDigests(const QString& path, qint64 totalSize, int pieceCount, qint64 pieceSize);
    // Stops the thread and waits for it.
    ~PieceDigests();
    PieceDigests(const PieceDigests&) = delete;
    PieceDigests& operator=(const PieceDigests&) = delete;

    void start();
    void stop();

    // The digest of piece `index`, waiting until it is taken; empty when the
    // file could not be read or the wait was stopped (by stop() or `stop`).
    QString md5(int index, const std::atomic<bool>* stop = nullptr);

private:
    void run();

    const QString m_path;
    const qint64 m_totalSize;
    const int m_pieceCount;
    const qint64 m_pieceSize;

    QMutex m_lock;
    QWaitCondition m_ready;
    QVector<QString> m_digests;
    int m_done = 0;      // pieces taken so far, in order
    bool m_failed = false;
    std::atomic<bool> m_stop {false};
    std::unique_ptr<QThread> m_thread;
};
