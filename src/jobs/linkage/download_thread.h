#pragma once

#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>

class Http;
class QEventLoop;

// One result download of the linkage poller, in a thread of its own. The
// result goes to `file` only when it is complete and checked: its MD5 must be
// the one the service announced, or, when none was announced, it must be a
// sound zip archive (every result is a package). A download that fails is
// tried again (attempts()), a pause apart so that the attempts ride out a
// short fault; a broken result is removed, never kept. The end is told once,
// by downloadEnded.
class download_thread : public QThread
{
    Q_OBJECT

public:
    static constexpr int kTimeoutMs = 300000;
    static constexpr int kAttempts = 3;
    static constexpr int kRetryPauseMs = 3000;

    download_thread(QString url, QString file, QString expectedMd5 = QString(), QObject* parent = nullptr);
    // Stops a running download and waits for the thread.
    ~download_thread() override;

    QString url() const { return m_url; }
    QString file() const { return m_file; }
    QString expectedMd5() const { return m_expectedMd5; }

    // Ends the download under way, or the pause before the next attempt, as
    // failed, soon (any thread).
    void stop();

    // Tests shorten the limit of one attempt, the number of attempts and the
    // pause between them (a limit or count <= 0, a pause < 0 restore the defaults).
    static void setLimitsForTesting(int timeoutMs, int attempts, int retryPauseMs);
    static int timeoutMs();
    static int attempts();
    static int retryPauseMs();

    // Is the file at `path` the result? With `expectedMd5` its MD5 must match
    // (case does not matter); without, it must be a sound zip archive. False
    // with the reason in *problem.
    static bool verify(const QString& path, const QString& expectedMd5, QString* problem);

signals:
    // The outcome, for the row's message and the upload log.
    void downloadEnded(bool ok, QString text);

protected:
    void run() override;

private:
    // Waits out the pause before the next attempt; false when stop() ended it.
    bool pause();

    QString m_url;
    QString m_file;
    QString m_expectedMd5;
    QMutex m_lock; // m_http, m_pauseLoop
    Http* m_http = nullptr;
    QEventLoop* m_pauseLoop = nullptr;
    std::atomic<bool> m_stop {false};
};
