#pragma once

#include "foundation/widgets/item_data.h"
#include "jobs/StateQueryAside.h"
#include "jobs/StateQueryTurns.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>

// Asks an iOS job script ("getState" of sdktrialios.php or sdkcomios.php)
// about the jobs of the upload rows that are in the polled state, and
// reports each answer by row index. Lives on a thread of its own; each pass
// works on the snapshot of rows it was sent. A query not answered within a
// few of the page's ticks (StateQueryWait) is a transport failure, counted as
// such, and the next row is asked; that row is asked aside from then on,
// beside the passes, while it is polled (StateQueryTurns); so is one
// answered only after a tick, without a failure. Its answers are reported by the row's place in the last snapshot.
class check_state : public QObject
{
    Q_OBJECT

public:
    // A report for the tenth transport failure (counted over all rows and passes).
    static constexpr int kQueriesFailedState = 21;
    // A report of a refusal or of a reply that cannot be read.
    static constexpr int kRefusedState = -1;
    static constexpr int kFailureLimit = 10;

    // `pollIntervalMs`: the page's tick, which measures the wait for each query.
    check_state(const QString& url, int polledState, int pollIntervalMs, QObject* parent = nullptr);

    int failures() const { return m_failures; }
    // How long a state query of a row waits: a few of the page's ticks.
    int queryLimitMs() const { return m_turns.limitMs(); }
    // A pass is under way (tests wait for its end instead of waiting a while).
    bool isBusy() const { return m_busy; }
    // Queries aside whose answers have not been taken yet.
    int queriesAside() const { return m_aside.pending(); }
    // Ends the pass under way (any thread): no further row is asked about and
    // nothing more is reported; the queries aside end at once. The owner
    // calls it before it quits the poller's thread, whose end cuts the post
    // under way short.
    void stop()
    {
        m_stop = true;
        m_aside.stop();
    }

signals:
    // index: the row's place in the snapshot; state: the job's state (never
    // "1", which means it still runs), kRefusedState or kQueriesFailedState.
    void signal_get_state(int index, int state, QString msg);

public slots:
    void get_state(QVector<item_data> m_data);

private:
    QMap<QString, QString> request(const item_data& row) const;
    // Asks about the row and waits for the answer.
    StateQueryTurns::Asked askAbout(int index, const item_data& row, int limitMs);
    // Sends the row's query aside; its answer is taken as askAbout's.
    void askAside(const item_data& row, int limitMs);
    // What an answer (or its failure) to the query of the row at `index` makes of it.
    void takeAnswer(int index, const PostResult& posted);
    // The place of the polled row of `md5` in the last snapshot, -1 for none.
    int polledRow(const QString& md5) const;

    QString m_url;
    int m_polledState;
    StateQueryTurns m_turns;
    QVector<item_data> m_rows;
    bool m_busy = false;
    int m_failures = 0;
    std::atomic<bool> m_stop {false};
    // Declared last: it goes first, and with it every answer still to come.
    StateQueryAside m_aside {[this] { return m_busy; }, this};
};
