#pragma once

#include "foundation/widgets/item_data.h"
#include "jobs/JobDownload.h"
#include "jobs/ResultPart.h"
#include "jobs/RetryPause.h"
#include "jobs/StateQueryAside.h"
#include "jobs/StateQueryTurns.h"

#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <memory>


// The job-state poller of the small-package and compression pages. The page
// moves it to a thread of its own and, on its poll timer, sends it a copy of
// its rows; for every row whose job is being made the poller asks the page's
// job script ("getState"), downloads a finished job's result next to the
// package as "download_" + its file name, checks the download's MD5 against
// the one the reply announced and reports each row's new state back by
// signal. A result waits under a name of its fetch's own (ResultPart) until
// its MD5 matches, and takes the result's name only then, in one step: an
// earlier result stays until a new one has been checked. A result given up,
// or abandoned by a stop, is removed; one that cannot take its name is kept
// under a name of its own, and the row's note names it. The state map
// translates the poller's names ("making", "maked", "make_error", "downing",
// "timeout") into the page's state codes; the records page is the page's
// own: a row that ends without its result (state queries given up, a
// download that failed or never matched) is reported with a note that says
// what happened and sends the user there.
//
// A poll that arrives while one runs (its posts wait in local event loops of
// this thread) is dropped. A row whose state query the service held, or
// answered only after a tick, is asked aside from then on, beside the polls,
// while it is polled (StateQueryTurns); so are the queries after a result
// that did not match (StateQueryAside). A result's download, with its retries and the
// pauses between them, runs beside the polls and never holds them: the
// other rows are asked about, downloaded and checked meanwhile, and the row
// whose result is on its way is not asked about again until it has ended.
class get_state : public QObject
{
    Q_OBJECT

public:
    // `pollIntervalMs`: the page's poll tick, which measures the wait for
    // each state query (StateQueryWait).
    get_state(QMap<QString, int> stateMap, QString url, QString recordsPage, int pollIntervalMs,
              QObject* parent = nullptr);
    ~get_state() override;

    // How long a state query of a row waits: a few of the page's ticks.
    int queryLimitMs() const { return m_turns.limitMs(); }
    // State queries sent aside whose answers have not been taken yet.
    int queriesAside() const { return m_aside.pending(); }

    // A row whose state queries fail this many times in a row (transport
    // failures, a query not answered in time among them, counted per
    // package) is given up with the "timeout" code.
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

    // Whether a row given up lets its file go (the same file chosen again is
    // a new try) or keeps it queued (its job's further tries start from the
    // records page).
    enum GivenUpFile { FreesFile, KeepsFile };
    // The note of a row given up after `failures` failed state queries, the
    // last failing with `error`.
    static QString givenUpNote(const QString& packagePath, int failures, const QString& error,
                               const QString& recordsPage, GivenUpFile file = FreesFile);

    // Ends the poll under way at its next step (any thread): downloads and
    // the pauses between their tries are abandoned at once, no further row is
    // asked for and nothing more is reported. The owner calls it before it
    // stops the poller's thread.
    void stop();

public slots:
    void slot_get_state(QVector<item_data> m_data);

signals:
    // (row, new state code, text for the row).
    void signal_get_state(int index, int state, QString msg);

private:
    // A result on its way: its download with retries, then the check of its
    // MD5 and, after a mismatch, further state queries, each after a pause.
    struct Fetch {
        int index = 0;
        item_data row;
        QString path;
        // What the reply of the download under way announced.
        QString expectedMd5;
        // A download did not match: each further one follows a state query.
        bool mismatched = false;
        // State queries left after a mismatch.
        int queriesLeft = 0;
        // Why the last download after a mismatch failed; empty while the
        // mismatch is the last failure.
        QString lastFailure;
        JobDownload* download = nullptr;
        RetryPause* pause = nullptr;
        // The file of this fetch's downloads, removed with the fetch.
        std::unique_ptr<ResultPart> part;
    };

    // Asks about the row and waits for the answer.
    StateQueryTurns::Asked pollRow(int index, const item_data& row, int limitMs);
    // Sends the row's query aside; its answer is taken as pollRow's.
    void pollAside(const item_data& row, int limitMs);
    void answeredAside(const QString& md5, const PostResult& posted);
    // What an answer (or its failure) to a row's state query makes of it.
    void takeAnswer(int index, const item_data& row, const PostResult& posted, const QString& tag);
    // The row of the last copy that a query of `md5` is about, -1 for none:
    // one still being made, with no result on its way, not ended.
    int polledRow(const QString& md5) const;
    int code(const char* name) const;
    int timeoutCode() const;

    void startFetch(int index, const item_data& row, const QString& url, const QString& expectedMd5);
    // Downloads `url` into the fetch's path with `retries` retries.
    void download(Fetch& fetch, const QString& url, int retries);
    void downloaded(const QString& md5, bool ok);
    // A mismatch: the state is asked again after a pause, or the row fails.
    void askAgainLater(Fetch& fetch);
    void askAgain(const QString& md5);
    void answeredAgain(const QString& md5, const PostResult& posted, const QString& tag);
    // The row's result ends in `state` (12 or 13).
    void settle(const QString& md5, int state, const QString& note = QString());
    // Drops every fetch at once (the poller's thread).
    void abandonFetches();

    QMap<QString, int> m_stateMap;
    QString m_url;
    QString m_recordsPage;
    // Which rows a poll asks, and which aside; how long each query waits.
    StateQueryTurns m_turns;
    bool m_busy = false;
    // The last copy of the page's rows.
    QVector<item_data> m_rows;
    // Transport failures of each package's state queries since its last answer.
    QHash<QString, int> m_failures;
    std::atomic<bool> m_stop {false};
    // The results on their way, by package MD5 (held apart from the table:
    // posts wait in local event loops, in which other fetches end).
    QHash<QString, std::shared_ptr<Fetch>> m_fetches;
    // Rows (index -> package MD5) whose end was reported, until a copy of the
    // rows shows that the page has taken it.
    QHash<int, QString> m_ended;
    // Queries sent without waiting; declared last, it goes first, and with
    // it every answer still to come.
    StateQueryAside m_aside {[this] { return m_busy; }, this};
};
