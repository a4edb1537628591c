#pragma once

#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>

class Http;
class QEventLoop;

// One result download of the linkage poller, in a thread of its own. It goes
// to a name of its own beside `file` (ResultPart) and takes the name `file`
// only when it is complete and checked, in one step: its MD5 must be the one
// the service announced, or, when none was announced, it must be a sound zip
// archive (every result is a package). Until then an earlier result at `file`
// stays as it is, also when the download fails. A download that fails, or
// brings a file that is not the result, is tried again (attempts()), a pause
// apart so that the attempts ride out a short fault, unless the target cannot
// be written or the address is not http or https (no attempt mends that); a
// broken result is removed, never kept. A checked result that cannot take the name `file` is
// kept under its own. The end is told once, by downloadEnded, in the words of
// the other job pages, naming `recordsPage` where the job's result can still
// be found.
class download_thread : public QThread
{
    Q_OBJECT

public:
    static constexpr int kTimeoutMs = 300000;
    static constexpr int kAttempts = 3;
    static constexpr int kRetryPauseMs = 3000;

    download_thread(QString url, QString file, QString expectedMd5, QString recordsPage, QObject* parent = nullptr);
    // Stops a running download and waits for the thread.
    ~download_thread() override;

    QString url() const { return m_url; }
    QString file() const { return m_file; }
    QString expectedMd5() const { return m_expectedMd5; }
    // Once ended: the result arrived and passed its check, whether it took
    // the name `file` or was kept under its own.
    bool resultChecked() const { return m_checked; }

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
    // The outcome, for the row's message and the upload log: true when the
    // result is at `file`.
    void downloadEnded(bool ok, QString text);

protected:
    void run() override;

private:
    // Waits out the pause before the next attempt; false when stop() ended it.
    bool pause();

    QString m_url;
    QString m_file;
    QString m_expectedMd5;
    QString m_recordsPage;
    std::atomic<bool> m_checked {false};
    QMutex m_lock; // m_http, m_pauseLoop
    Http* m_http = nullptr;
    QEventLoop* m_pauseLoop = nullptr;
    std::atomic<bool> m_stop {false};
};
