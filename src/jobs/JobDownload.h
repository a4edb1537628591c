#pragma once

#include <QString>

#include <functional>

// The download of a finished job's result, shared by the job pages: one
// attempt and up to 100 retries of 300000 ms each through Http::DownLoad
// (a failed attempt leaves nothing at the target), 3000 ms apart so that
// they ride out a fault of the network or the service instead of using
// themselves up within it; the retry lines of the log, and after the last
// failed retry the notice that sends the user to the calling page's records
// page. Waits in local event loops of the calling thread, which may be the
// GUI thread or a poller's own: the pause between retries ends early when
// `stopped` says so or the thread's event loops are told to end.
//
//     switch (JobDownload::fetch(url, path, row, QStringLiteral("压缩记录"), [this] { return m_stop.load(); })) { ... }
class JobDownload
{
public:
    static constexpr int kTimeoutMs = 300000;
    static constexpr int kRetries = 100;
    static constexpr int kRetryPauseMs = 3000;

    enum class Outcome { Done, Failed, Stopped };

    // Tests shorten the limit of each attempt, the number of retries and the
    // pause before each retry (every caller; a limit <= 0, a count or pause
    // < 0 restore the defaults).
    static void setLimitsForTesting(int timeoutMs, int retries, int retryPauseMs);
    static int timeoutMs();

    // Downloads `url` into `path` (`index` names the row in the download's
    // signals). `recordsPage` names the page where the user finds the result
    // when every retry failed ("制作记录", "压缩记录", "加固记录").
    // `stopped`, asked between attempts and during the pauses, abandons the
    // download.
    static Outcome fetch(const QString& url, const QString& path, int index, const QString& recordsPage,
                         const std::function<bool()>& stopped = {});
    // The notice after the last failed retry, naming `recordsPage`.
    static QString failureNotice(const QString& recordsPage);

    // Lower-case hexadecimal MD5 of a file, read in small blocks (a large
    // package is never read whole into memory); empty when it cannot be read.
    static QString fileMd5(const QString& path);
};
