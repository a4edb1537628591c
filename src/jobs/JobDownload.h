#pragma once

#include "jobs/RetryPause.h"

#include <QObject>
#include <QString>

#include <memory>

class Http;

// The download of a finished job's result, shared by the job pages: one
// attempt and up to 100 retries of 300000 ms each through Http (a failed
// attempt leaves nothing at the target), 3000 ms apart so that they ride out
// a fault of the network or the service instead of using themselves up
// within it, and the retry lines of the log. A target that cannot be written
// (no permission, a full disk, no folder) or an address that is not http or
// https ends it at once: waiting does not mend that. Once it has failed, failureNotice() names the file, the last
// failure and the calling page's records page, for the row's note and the
// page's box (the download shows none itself).
//
// It never waits: start() returns at once, the attempts and the pauses
// between them run from the event loop of the object's thread (a poller's
// own or the GUI thread), and finished() tells the end. The poller or page
// goes on with its other rows meanwhile. stop(), or deleting the object,
// abandons the download at once: the attempt under way is aborted, a pause
// ends, and nothing is told any more.
//
//     auto* download = new JobDownload(url, path, row, QStringLiteral("压缩记录"), this);
//     connect(download, &JobDownload::finished, this, [download](bool ok) { download->deleteLater(); ... });
//     download->start();
class JobDownload : public QObject
{
    Q_OBJECT

public:
    static constexpr int kTimeoutMs = 300000;
    static constexpr int kRetries = 100;
    static constexpr int kRetryPauseMs = 3000;

    // Tests shorten the limit of each attempt, the number of retries and the
    // pause before each retry (every download; a limit <= 0, a count or
    // pause < 0 restore the defaults).
    static void setLimitsForTesting(int timeoutMs, int retries, int retryPauseMs);
    static int timeoutMs();
    static int retries();
    static int retryPauseMs();

    // Downloads `url` into `path` (`index` names the row in the download's
    // signals). `recordsPage` names the page where the user finds the result
    // when the download failed ("制作记录", "压缩记录", "加固记录").
    JobDownload(QString url, QString path, int index, QString recordsPage, QObject* parent = nullptr);
    // Abandons a download under way, without finished().
    ~JobDownload() override;

    // How many retries follow a failed first attempt: retries() unless set
    // before start(); 0 makes a single attempt.
    void setRetries(int retries) { m_retries = retries; }
    // The file that the notice names, when the download goes to a temporary
    // name first (the path by default).
    void setShownPath(const QString& path) { m_shownPath = path; }

    // Begins the first attempt and returns.
    void start();
    // Abandons the download: the attempt under way or the pause ends at
    // once, and finished() does not come.
    void stop();
    bool isRunning() const { return m_running; }

    QString url() const { return m_url; }
    QString path() const { return m_path; }
    // Why the last attempt failed.
    QString errorString() const;
    // The last attempt could not write its file, or its address was
    // refused: no retry would mend it.
    bool lastingFailure() const;
    // Whether a download that failed with `errorCode` (Http::downloadErrorCode)
    // failed for good: a target that cannot be written, an address that is
    // not http or https.
    static bool isLastingFailure(int errorCode);

    // What a failed download tells: the file (`path`), how often it was
    // tried again (nothing said for 0), why the last try failed (`reason`)
    // and where the result is found (`recordsPage`).
    static QString failureNotice(const QString& path, int retries, const QString& reason, const QString& recordsPage);
    // That notice for this download, once it has failed.
    QString failureNotice() const;

    // Lower-case hexadecimal MD5 of a file, read in small blocks (a large
    // package is never read whole into memory); empty when it cannot be read.
    static QString fileMd5(const QString& path);

signals:
    // Once per start(): true when the file is complete at the path. The
    // receiver may delete the object only with deleteLater().
    void finished(bool ok);

private:
    void attempt();
    void attemptEnded(bool ok);
    void end(bool ok);

    QString m_url;
    QString m_path;
    QString m_shownPath;
    int m_index = 0;
    QString m_recordsPage;
    int m_retries = -1;
    // -1 for the first attempt, then the number of the retry under way.
    int m_retry = -1;
    // Retries made by the download that ended.
    int m_retriesMade = 0;
    bool m_running = false;
    std::unique_ptr<Http> m_http;
    RetryPause m_pause;
};
