#pragma once

#include "foundation/widgets/item_data.h"
#include "jobs/JobDownload.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>


// The job-state poller of the small-package and compression pages. The page
// moves it to a thread of its own and, on its poll timer, sends it a copy of
// its rows; for every row whose job is being made the poller asks the page's
// job script ("getState"), downloads a finished job's result next to the
// package as "download_" + its file name, checks the download's MD5 against
// the one the reply announced and reports each row's new state back by
// signal. The state map translates the poller's names ("making", "maked",
// "make_error", "downing", "timeout") into the page's state codes; the
// records page is the page's own (its notice after a failed download sends
// the user there).
//
// A poll that arrives while one runs (its posts and downloads wait in local
// event loops of this thread) is dropped.
class get_state : public QObject
{
    Q_OBJECT

public:
    get_state(QMap<QString, int> stateMap, QString url, QString recordsPage, QObject* parent = nullptr);

    // A row whose state queries fail this many times in a row (transport
    // failures, counted per package) is given up with the "timeout" code.
    static constexpr int kQueryFailuresToGiveUp = 11;
    static constexpr int kDownloadTimeoutMs = JobDownload::kTimeoutMs;
    static constexpr int kDownloadRetries = JobDownload::kRetries;
    // State queries after a download whose MD5 differs from the announced one.
    static constexpr int kMismatchQueries = 3;

    // Tests shorten the download limit, the number of retries and the pause
    // before each (every poller).
    static void setDownloadLimitsForTesting(int timeoutMs, int retries, int retryPauseMs);

    // Where the result of `packagePath`'s job is downloaded: "download_" + the
    // file name, in the package's folder (D:/games/app.apk gives D:/games/download_app.apk).
    static QString resultPath(const QString& packagePath);
    // Lower-case hexadecimal MD5 of a file, read in 4096-byte blocks; empty
    // when it cannot be read.
    static QString fileMd5(const QString& path);

    // Ends the poll under way at its next step (any thread): downloads are
    // abandoned and no further row is asked for. The owner calls it before it
    // stops the poller's thread.
    void stop();

public slots:
    void slot_get_state(QVector<item_data> m_data);

signals:
    // (row, new state code, text for the row).
    void signal_get_state(int index, int state, QString msg);

private:
    enum class Download { Done, Failed, Stopped };

    void pollRow(int index, const item_data& row);
    // The download with its retries; Done when the file is complete at `path`.
    Download download(int index, const QString& url, const QString& path);
    // Queries the state again after an MD5 mismatch and fetches the result
    // once more; true when a fresh download matches its announced MD5.
    bool retryAfterMismatch(int index, const item_data& row, const QString& path);
    int code(const char* name) const;
    int timeoutCode() const;

    QMap<QString, int> m_stateMap;
    QString m_url;
    QString m_recordsPage;
    bool m_busy = false;
    // Transport failures of each package's state queries since its last answer.
    QHash<QString, int> m_failures;
    std::atomic<bool> m_stop {false};
};
