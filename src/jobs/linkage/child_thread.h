#pragma once

#include "foundation/transfer/FileStamp.h"
#include "jobs/StateQueryAside.h"
#include "jobs/StateQueryTurns.h"
#include "jobs/linkage/lingk_item_data.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>

class download_thread;

// The linkage page's poller, in a thread of its own. At every poll the page
// sends it a copy of its rows; for each row still running it asks the job
// script of the row's first step for the state ("getState"), reports the
// row's new states (small package, hardening, hot update, in that order) and
// a log text, and fetches the result the reply offers. A row whose job the
// script does not know (any more) is reported back as waiting (0). Rows are
// named by their id, never by their place, in everything it reports. A query
// not answered within a few of the page's ticks (StateQueryWait) fails as any
// transport failure does: the row gets no state, and the next row is asked;
// the row is asked aside from then on, beside the passes, while it is polled
// (StateQueryTurns); so is one answered only after a tick, without a failure. A row whose state queries fail
// kQueryFailuresToGiveUp times in a row is given up (signal_given_up).
//
// A copy that arrives while a pass runs (its posts wait in local event loops
// of this thread) is dropped. Each result is downloaded once per target, by
// one download_thread at a time; a download whose result arrived and passed
// its check (whether it took the target's name or was kept under its own) is
// not repeated at later passes. A download that fails says what stands
// under the result's name instead (standingFileNote): results of a chain's
// steps and of packages of the same name all go to one name.
class child_thread : public QObject
{
    Q_OBJECT

public:
    // `pollIntervalMs`: the page's poll tick.
    explicit child_thread(int pollIntervalMs, QObject* parent = nullptr);
    // Stops the downloads still running and waits for them. The owner stops
    // this object's thread first.
    ~child_thread() override;

    struct Report {
        int flag = 0;
        QString text;
        bool operator==(const Report& other) const { return flag == other.flag && text == other.text; }
    };
    // The reports that the state fields of a reply's `data` give for a row
    // whose option is `rowOption`, in the order they apply.
    static QList<Report> decodeState(const QJsonObject& data, const QString& rowOption);

    // What this poller put under a result's name last.
    struct Placed {
        QString packageMd5;
        // The step whose result it was ("分包", "加固"); empty when the reply did not tell.
        QString step;
        FileStamp stamp;
    };
    // The step whose result a reply with `reports` offers: the last step they
    // report done ("分包", "加固"), empty for none.
    static QString resultStep(const QList<Report>& reports);
    // What stands under the result's name `target` after a download of the
    // result of `step` of the package `packageMd5` failed, so that it does not
    // pass for that result: what this poller put there (`placed`) for the
    // same package (an earlier step of its chain) or for another package of
    // the same name, or a file it did not put there. Empty when no file stands there.
    static QString standingFileNote(const QString& target, const Placed& placed, const QString& packageMd5,
                                    const QString& step);

    // Ends the pass under way at its next step (any thread).
    void stop();

    // How long a state query of a row waits: a few of the page's ticks.
    int queryLimitMs() const { return m_turns.limitMs(); }
    // State queries sent aside whose answers have not been taken yet.
    int queriesAside() const { return m_aside.pending(); }

public slots:
    void slot_getstate(QVector<lingk_item_data> m_model_data);

signals:
    // New state `flag` of the row with id `index`, with the service's note for
    // failures; 0 (waiting) with the service's msg when it has no job for the row.
    void signal_send_data(int index, int flag, QString error_msg);
    // The path of a polled row and the reply it got.
    void signal_send_log(QByteArray log_info);
    // The end of a result download of the row with id `index`: the result of
    // `step` ("分包", "加固"; empty when the reply did not say).
    void signal_download_result(int index, bool ok, QString text, QString step);
    // The state queries of the row with id `index` failed too often in a row
    // (get_state::kQueryFailuresToGiveUp): it is asked no more once the page
    // has taken it; `note` says so, and where the job's result is found.
    // Made again at the row's next failure while the row is still polled.
    void signal_given_up(int index, QString note);
    // Declared for the page's connections; never emitted.
    void chid_signal_vector(QVector<QStringList> vec);
    void signal_state(int index, QString state, QString msg);

private:
    // A result that a reply offers for a row.
    struct Offer {
        int rowId = 0;
        QString url;
        QString md5;
        // Where the user finds the result when its download fails.
        QString recordsPage;
        // The row's package and the step whose result it is.
        QString packageMd5;
        QString step;
    };
    struct Target {
        QPointer<download_thread> running;
        QString runningSource;
        QString doneSource;
        // A newer result offered while an older one was still coming.
        bool hasPending = false;
        Offer pending;
        // The last result that took the target's name.
        Placed placed;
    };

    // Asks about the row and waits for the answer.
    StateQueryTurns::Asked pollRow(const lingk_item_data& row, int limitMs);
    // Sends the row's query aside; its answer is taken as pollRow's.
    void pollAside(const lingk_item_data& row, int limitMs);
    // What an answer (or its failure) to a row's state query makes of it.
    void takeAnswer(const lingk_item_data& row, const PostResult& posted);
    // The row with id `rowId` in the last copy, while it is polled.
    const lingk_item_data* polledRow(int rowId) const;
    void countFailure(const lingk_item_data& row, const QString& error);
    void decodeState(int index, const QJsonObject& data, const QString& rowOption);
    void offerDownload(const QString& target, const Offer& offer);
    void launch(const QString& target, const Offer& offer);
    // `checked`: the result arrived and passed its check, in place or kept.
    void downloadEnded(const QString& target, const Offer& offer, bool ok, bool checked, const QString& text);

    QVector<lingk_item_data> model_data;
    StateQueryTurns m_turns;
    // Failed state queries of each row (by id) since its last answer.
    QHash<int, int> m_failures;
    bool m_busy = false;
    std::atomic<bool> m_stop {false};
    QHash<QString, Target> m_targets;
    // Declared last: it goes first, and with it every answer still to come.
    StateQueryAside m_aside {[this] { return m_busy; }, this};
};
