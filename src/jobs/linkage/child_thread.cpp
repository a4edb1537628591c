/*
 * Asks the service for the state of the page's polled rows, turns its answers into step reports
 * and downloads the results those answers name. A pass in slot_getstate hands row keys to m_turns,
 * which calls back into pollRow for a query made within the pass or pollAside for one sent through
 * m_aside. Both lead to takeAnswer, which counts failures, offers downloads and emits the reports
 * under the row's id. Downloads are kept per target path, so one path has at most one running
 * download and one pending offer, and each ends in downloadEnded.
 */
#include "jobs/linkage/child_thread.h"

#include "foundation/net/ServiceReply.h"
#include "jobs/JobReply.h"
#include "jobs/get_state.h"
#include "jobs/linkage/LinkageRequests.h"
#include "jobs/linkage/LinkageSteps.h"
#include "jobs/linkage/download_thread.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>

#include <iterator>

namespace {

// Clears the busy flag however a pass ends.
class LinkagePollGuard
{
public:
    explicit LinkagePollGuard(bool& busy)
        : m_busy(busy)
    {
        m_busy = true;
    }
    ~LinkagePollGuard() { m_busy = false; }

private:
    bool& m_busy;
};

// Identity of a result: the MD5 is lower-cased so that "AB12" and "ab12" at one URL count as the
// same source, while a new MD5 at an unchanged URL counts as a new one.
QString sourceKey(const QString& url, const QString& md5)
{
    return url + QLatin1Char('\n') + md5.toLower();
}

} // namespace

child_thread::child_thread(int pollIntervalMs, QObject* parent)
    : QObject(parent)
    , m_turns(pollIntervalMs)
{
    registerLinkageMetaTypes();
}

child_thread::~child_thread()
{
    // Set before the downloads are stopped, so that one ending now does not launch its pending
    // offer. All are told to stop before the first is deleted, so they wind down together;
    // deleting a null pointer does nothing, so idle targets need no test.
    m_stop = true;
    for (Target& target : m_targets) {
        if (target.running)
            target.running->stop();
    }
    for (Target& target : m_targets)
        delete target.running.data();
}

void child_thread::stop()
{
    // Ends a running pass at its next row and keeps later passes from starting. Downloads already
    // running go on until they end or the destructor stops them.
    m_stop = true;
    m_aside.stop();
}

// Reads the chain in order: split, fastening, hot update. A step that runs or failed ends the
// reading, and a finished one is reported before the next is looked at: state 3 with apkstate 1
// gives Split, then Fastening. An answer with none of the three state keys gives an empty list.
QList<child_thread::Report> child_thread::decodeState(const QJsonObject& data, const QString& rowOption)
{
    QList<Report> reports;
    const QString note = data.value(QLatin1String("note")).toString();
    const QString state = JobReply::stateText(data, QStringLiteral("state"));
    const QString apkstate = JobReply::stateText(data, QStringLiteral("apkstate"));

    if (data.contains(QLatin1String("state"))) {
        if (state == QLatin1String("1"))
            return {{LinkageSteps::Splitting, QString()}};
        if (state == QLatin1String("2"))
            return {{LinkageSteps::SplitFailed, note}};
        if (state == QLatin1String("3"))
            reports.append({LinkageSteps::Split, QString()});
    }
    if (data.contains(QLatin1String("apkstate"))) {
        if (apkstate == QLatin1String("1")) {
            reports.append({LinkageSteps::Fastening, QString()});
            return reports;
        }
        if (apkstate == QLatin1String("2")) {
            reports.append({LinkageSteps::FastenFailed, note});
            return reports;
        }
        if (apkstate == QLatin1String("3"))
            reports.append({LinkageSteps::Fastened, QString()});
    }
    if (data.contains(QLatin1String("chanstate"))) {
        const QString chanstate = JobReply::stateText(data, QStringLiteral("chanstate"));
        const QString option = JobReply::stateText(data, QStringLiteral("option"));
        if (rowOption != option && !rowOption.isEmpty()) {
            // The service runs another chain than the row asked for.
            const bool splitDone = state == QLatin1String("3");
            const bool fastenDone = apkstate == QLatin1String("3");
            // HotFailed is reported only once the steps before the hot update are through. With
            // rowOption "1+2", state 3 and apkstate 3 give Split, Fastened, HotFailed; with state
            // 3 and no apkstate only Split is reported. In this branch chanstate itself is
            // ignored.
            if ((rowOption == QLatin1String("2") && (splitDone || fastenDone))
                || (rowOption == QLatin1String("1+2") && splitDone && fastenDone))
                reports.append({LinkageSteps::HotFailed, QString()});
        } else if (chanstate == QLatin1String("2")) {
            reports.append({LinkageSteps::HotFailed, note});
        } else if (chanstate == QLatin1String("1")) {
            reports.append({LinkageSteps::HotRunning, QString()});
        } else if (chanstate == QLatin1String("3")) {
            reports.append({LinkageSteps::HotDone, QString()});
        }
    }
    return reports;
}

// The last finished step wins, since the reports are in chain order: Split followed by Fastened
// gives 加固. Empty when no step has finished.
QString child_thread::resultStep(const QList<Report>& reports)
{
    QString step;
    for (const Report& report : reports) {
        if (report.flag == LinkageSteps::Split)
            step = QStringLiteral("分包");
        else if (report.flag == LinkageSteps::Fastened)
            step = QStringLiteral("加固");
    }
    return step;
}

QString child_thread::standingFileNote(const QString& target, const Placed& placed, const QString& packageMd5,
                                       const QString& step)
{
    if (!QFileInfo(target).isFile())
        return QString();
    const QString name = QDir::toNativeSeparators(target);
    const QString wanted = QStringLiteral("本次下载的%1结果").arg(step);
    // A matching stamp means the file is still the one recorded at the last successful download
    // here; the package's MD5 then tells an earlier step of the same package from another package
    // of the same name.
    if (placed.stamp.matches(target)) {
        if (placed.packageMd5 == packageMd5)
            return QStringLiteral("名为 %1 的文件仍是此前下载的%2结果，不是%3。").arg(name, placed.step, wanted);
        return QStringLiteral("名为 %1 的文件是先前同名安装包的结果，不是%2。").arg(name, wanted);
    }
    return QStringLiteral("名为 %1 的文件是此前已有的文件，不是%2。").arg(name, wanted);
}

void child_thread::slot_getstate(QVector<lingk_item_data> m_model_data)
{
    // A call that arrives during a pass is dropped, not queued, and its rows do not replace
    // model_data.
    if (m_busy || m_stop)
        return;
    {
        LinkagePollGuard busy(m_busy);
        model_data = m_model_data;
        // The pass walks its own copy: nothing replaces it under the walk.
        const QVector<lingk_item_data> rows = model_data;
        // One key per row, empty for a row that is not polled, so that the index m_turns hands
        // back also fits rows.
        QStringList keys;
        for (const lingk_item_data& row : rows)
            keys << (LinkageSteps::isPolled(row) ? QString::number(row.rowId) : QString());
        // Counts of rows that left the poll (or the page) are forgotten.
        for (auto it = m_failures.begin(); it != m_failures.end();)
            it = keys.contains(QString::number(it.key())) ? std::next(it) : m_failures.erase(it);
        m_turns.pass(
            keys,
            [this, &rows](int index, int limitMs) {
                return m_stop ? StateQueryTurns::Stop : pollRow(rows.at(index), limitMs);
            },
            [this, &rows](int index, int limitMs) { pollAside(rows.at(index), limitMs); });
    }
    // Outside the inner scope on purpose: m_busy is already clear when this runs.
    m_aside.handOver();
}

// The pointer leads into model_data and holds only until the next pass replaces it, so a caller
// that goes on working copies the row.
const lingk_item_data* child_thread::polledRow(int rowId) const
{
    for (const lingk_item_data& row : model_data) {
        if (row.rowId == rowId)
            return LinkageSteps::isPolled(row) ? &row : nullptr;
    }
    return nullptr;
}

StateQueryTurns::Asked child_thread::pollRow(const lingk_item_data& row, int limitMs)
{
    const LinkageRequests::Addressed query = LinkageRequests::stateQuery(row);
    // A row without a job script's query gets an empty body.
    QElapsedTimer clock;
    clock.start();
    const PostResult posted = query.isValid() ? query.request.post(query.url, limitMs) : PostResult();
    // A stop may have come while the post was waiting: its answer is dropped without a failure
    // counted or a signal sent.
    if (m_stop)
        return StateQueryTurns::Stop;
    const StateQueryTurns::Asked end = m_turns.ended(posted, clock.elapsed());
    takeAnswer(row, posted);
    return end;
}

void child_thread::pollAside(const lingk_item_data& row, int limitMs)
{
    const LinkageRequests::Addressed query = LinkageRequests::stateQuery(row);
    // The reply comes later, when the row reference may be gone, so the callbacks capture only the
    // id and the query by value.
    const int rowId = row.rowId;
    m_aside.send(
        [query, limitMs](const std::atomic<bool>* stop) {
            return query.isValid() ? query.request.post(query.url, limitMs, stop) : PostResult();
        },
        [this, rowId](const PostResult& posted, qint64 elapsedMs) {
            const QString key = QString::number(rowId);
            const StateQueryTurns::Asked end = m_turns.ended(posted, elapsedMs);
            // The row as the page holds it now: it may have left the poll.
            const lingk_item_data* polled = polledRow(rowId);
            if (!polled) {
                // The turn is closed even for a row that has left the poll, but its answer is not
                // used.
                m_turns.asked(key, end);
                return;
            }
            const lingk_item_data row = *polled;
            // Must come before the test below, which reads the failure count that this call
            // updates.
            takeAnswer(row, posted);
            m_turns.asked(key, end);
            // Failed for want of an answer: asked again at once, aside,
            // unless it was given up.
            if (m_turns.asksAgainAtOnce(end, elapsedMs) && m_failures.value(rowId) < get_state::kQueryFailuresToGiveUp) {
                m_turns.sentAside(key);
                pollAside(row, m_turns.limitMs());
            }
        });
}

// A failed query is counted, yet its body still goes through the same path: an empty one parses to
// an empty object, which offers no download and yields no state reports. One good answer resets
// the row's count.
void child_thread::takeAnswer(const lingk_item_data& row, const PostResult& posted)
{
    const QByteArray& body = posted.body;
    if (!posted.ok())
        countFailure(row, posted.errorText);
    else
        m_failures.remove(row.rowId);
    const QJsonObject data = QJsonDocument::fromJson(body).object().value(QLatin1String("data")).toObject();
    const QString url = data.value(QLatin1String("download")).toString();
    if (!url.isEmpty()) {
        QString md5 = data.value(QLatin1String("smd5")).toString();
        if (md5.isEmpty())
            md5 = data.value(QLatin1String("md5")).toString();
        // An answer may name the same result at each poll; offerDownload drops the repeats. The
        // offer carries two hashes: md5 belongs to the result, row.md5 to the uploaded package.
        offerDownload(get_state::resultPath(row.filePath),
                      {row.rowId, url, md5, LinkageSteps::recordsPage(row.action), row.md5,
                       resultStep(decodeState(data, row.option))});
    }
    if (JobReply::isUnknownJob(body)) {
        // Its chain start never reached the service, or its record was
        // deleted: nothing runs for the row any more, it waits again.
        emit signal_send_data(row.rowId, LinkageSteps::Waiting, ServiceReply::fromBody(body, QString()).message());
    } else {
        decodeState(row.rowId, data, row.option);
    }
    emit signal_send_log(row.filePath.toLatin1() + "\r\n" + body);
}

void child_thread::countFailure(const lingk_item_data& row, const QString& error)
{
    // Only the row's own failures count, and only in a row. The count stays
    // at the limit: a report that the page could not take then is made
    // again at the row's next failure.
    const int failures = qMin(m_failures.value(row.rowId) + 1, get_state::kQueryFailuresToGiveUp);
    m_failures.insert(row.rowId, failures);
    if (failures < get_state::kQueryFailuresToGiveUp)
        return;
    emit signal_given_up(row.rowId, get_state::givenUpNote(row.filePath, failures, error,
                                                           LinkageSteps::recordsPage(row.action),
                                                           get_state::KeepsFile));
}

void child_thread::decodeState(int index, const QJsonObject& data, const QString& rowOption)
{
    for (const Report& report : decodeState(data, rowOption))
        emit signal_send_data(index, report.flag, report.text);
}

// A source already fetched or now running is ignored. While another source runs, only the newest
// offer is kept: with A running, B and then C offered, C replaces B and starts when A ends.
void child_thread::offerDownload(const QString& target, const Offer& offer)
{
    Target& entry = m_targets[target];
    const QString source = sourceKey(offer.url, offer.md5);
    if (entry.doneSource == source)
        return;
    if (entry.running) {
        if (entry.runningSource != source) {
            entry.hasPending = true;
            entry.pending = offer;
        }
        return;
    }
    launch(target, offer);
}

// Expects no running download for the target, as it overwrites entry.running.
void child_thread::launch(const QString& target, const Offer& offer)
{
    Target& entry = m_targets[target];
    auto* thread = new download_thread(offer.url, target, offer.md5, offer.recordsPage, this);
    entry.running = thread;
    entry.runningSource = sourceKey(offer.url, offer.md5);
    entry.hasPending = false;
    // Connected before start() so that the end cannot be missed. The wait lets the thread finish
    // before it is disposed of, and deleteLater defers the deletion, so resultChecked() can still
    // be read afterwards.
    connect(thread, &download_thread::downloadEnded, this, [this, thread, target, offer](bool ok, const QString& text) {
        thread->wait();
        thread->deleteLater();
        downloadEnded(target, offer, ok, thread->resultChecked(), text);
    });
    thread->start();
}

void child_thread::downloadEnded(const QString& target, const Offer& offer, bool ok, bool checked,
                                 const QString& text)
{
    Target& entry = m_targets[target];
    // Cleared first, so that the target counts as idle for the pending offer below. A failure with
    // an unchecked result leaves doneSource as it was, and the next answer naming that source
    // starts the download again.
    entry.running.clear();
    entry.runningSource.clear();
    // A checked result kept under a name of its own is the user's too: a
    // later pass that fetched it again would only keep another copy.
    if (ok || checked)
        entry.doneSource = sourceKey(offer.url, offer.md5);
    QString told = text;
    if (ok) {
        // Recorded only on success: a checked result kept under another name did not become the
        // file at target, so the record of what stands there must not change.
        entry.placed = {offer.packageMd5, offer.step, FileStamp::of(target)};
    } else {
        // The result's name holds something else: an earlier step's result,
        // an earlier package's, the user's own file. It must not pass for this result.
        const QString standing = standingFileNote(target, entry.placed, offer.packageMd5, offer.step);
        if (!standing.isEmpty())
            told += QStringLiteral("\n\n") + standing;
    }
    emit signal_download_result(offer.rowId, ok, told, offer.step);
    if (m_stop || !entry.hasPending)
        return;
    entry.hasPending = false;
    // Copied out because launch works on this same entry.
    const Offer next = entry.pending;
    if (sourceKey(next.url, next.md5) != entry.doneSource)
        launch(target, next);
}
