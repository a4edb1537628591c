#include "jobs/get_state.h"

#include "foundation/LoginValues.h"
#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/widgets/JobState.h"
#include "jobs/JobDownload.h"
#include "jobs/JobReply.h"
#include "jobs/StateQueryTurns.h"
#include "jobs/StateQueryWait.h"
#include "jobs/TrialScript.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QSslSocket>
#include <QThread>

#include <atomic>
#include <iterator>
#include <utility>

namespace {

// Clears the busy flag however a poll ends.
class BusyGuard
{
public:
    explicit BusyGuard(bool& busy)
        : m_busy(busy)
    {
        m_busy = true;
    }
    ~BusyGuard() { m_busy = false; }

private:
    bool& m_busy;
};

} // namespace

get_state::get_state(QMap<QString, int> stateMap, QString url, QString recordsPage, int pollIntervalMs,
                     QObject* parent)
    : QObject(parent)
    , m_stateMap(std::move(stateMap))
    , m_url(std::move(url))
    , m_recordsPage(std::move(recordsPage))
    , m_turns(pollIntervalMs)
{
    registerItemDataMetaTypes();
}

void get_state::setDownloadLimitsForTesting(int timeoutMs, int retries, int retryPauseMs)
{
    JobDownload::setLimitsForTesting(timeoutMs, retries, retryPauseMs);
}

QString get_state::resultPath(const QString& packagePath)
{
    const QFileInfo package(packagePath);
    return package.absolutePath() + QStringLiteral("/download_") + package.fileName();
}

QString get_state::fileMd5(const QString& path)
{
    return JobDownload::fileMd5(path);
}

QString get_state::givenUpNote(const QString& packagePath, int failures, const QString& error,
                               const QString& recordsPage, GivenUpFile file)
{
    const QString again = file == FreesFile ? QStringLiteral("；重新选择该文件即可重新提交") : QString();
    return QStringLiteral("文件 %1 的任务状态连续 %2 次查询失败，已不再查询。\n\n"
                          "任务仍在服务端，可到%3查看并下载结果%4。\n\n"
                          "最后一次查询失败：\n%5")
        .arg(QDir::toNativeSeparators(packagePath), QString::number(failures), recordsPage, again, error);
}

get_state::~get_state()
{
    m_stop = true;
    abandonFetches();
}

void get_state::stop()
{
    m_stop = true;
    m_aside.stop();
    // The downloads and pauses belong to the poller's thread: they end there,
    // at once, also while a post of that thread waits.
    if (QThread::currentThread() == thread())
        abandonFetches();
    else
        QMetaObject::invokeMethod(this, [this] { abandonFetches(); }, Qt::QueuedConnection);
}

void get_state::abandonFetches()
{
    const QHash<QString, std::shared_ptr<Fetch>> fetches = std::exchange(m_fetches, {});
    for (const std::shared_ptr<Fetch>& fetch : fetches) {
        // Neither says anything once stopped; they go once control is back
        // in the event loop (one of them may be telling its end right now).
        if (fetch->download) {
            fetch->download->stop();
            fetch->download->deleteLater();
        }
        // A result that was never found right is nobody's (removed once its
        // download let go of it: an open file cannot go everywhere). Only this
        // fetch's own: a file another fetch wrote or kept is not touched.
        fetch->part->discard();
        if (fetch->pause) {
            fetch->pause->cancel();
            fetch->pause->deleteLater();
        }
    }
}

int get_state::code(const char* name) const
{
    return m_stateMap.value(QLatin1String(name), 0);
}

int get_state::timeoutCode() const
{
    // A page without its own code still never gets 0 ("waiting for upload"):
    // a job whose state cannot be learnt is not uploaded again.
    const auto it = m_stateMap.constFind(QStringLiteral("timeout"));
    return it != m_stateMap.constEnd() && it.value() != jobstate::Waiting ? it.value() : int(jobstate::QueryTimedOut);
}

void get_state::slot_get_state(QVector<item_data> m_data)
{
    if (m_busy || m_stop)
        return;
    {
        BusyGuard busy(m_busy);
        m_rows = m_data;

        const int making = code("making");
        // Counts of packages that left the poll (or the page) are forgotten.
        QHash<QString, int> kept;
        for (const item_data& row : qAsConst(m_data)) {
            if (row.state == making && m_failures.contains(row.md5))
                kept.insert(row.md5, m_failures.value(row.md5));
        }
        m_failures.swap(kept);
        // A row whose end was reported is forgotten once a copy shows that
        // the page has taken it.
        for (auto it = m_ended.begin(); it != m_ended.end();) {
            const bool stillMaking = it.key() < m_data.size() && m_data.at(it.key()).state == making
                && m_data.at(it.key()).md5 == it.value();
            it = stillMaking ? std::next(it) : m_ended.erase(it);
        }

        // A row whose result is on its way, or whose end was reported, is
        // not asked about again: the page may not have taken the reports yet
        // (a copy taken before shows it being made). A row given up would
        // otherwise be asked again once the service is back.
        QStringList keys;
        for (int index = 0; index < m_data.size(); ++index) {
            const item_data& row = m_data.at(index);
            const bool asked = row.state == making && !m_fetches.contains(row.md5) && m_ended.value(index) != row.md5;
            keys << (asked ? row.md5 : QString());
        }
        m_turns.pass(
            keys,
            [this, &m_data](int index, int limitMs) {
                return m_stop ? StateQueryTurns::Stop : pollRow(index, m_data.at(index), limitMs);
            },
            [this, &m_data](int index, int limitMs) { pollAside(m_data.at(index), limitMs); });
    }
    m_aside.handOver();
}

int get_state::polledRow(const QString& md5) const
{
    const int making = code("making");
    for (int index = 0; index < m_rows.size(); ++index) {
        const item_data& row = m_rows.at(index);
        if (row.md5 == md5 && row.state == making && !m_fetches.contains(md5) && m_ended.value(index) != md5)
            return index;
    }
    return -1;
}

StateQueryTurns::Asked get_state::pollRow(int index, const item_data& row, int limitMs)
{
    const JobRequest request = TrialScript::getState(loginValue(QStringLiteral("main_chid")), row.md5);
    QElapsedTimer clock;
    clock.start();
    const PostResult posted = request.post(m_url, limitMs);
    if (m_stop)
        return StateQueryTurns::Stop;
    const StateQueryTurns::Asked end = m_turns.ended(posted, clock.elapsed());
    takeAnswer(index, row, posted, request.tag);
    return end;
}

void get_state::pollAside(const item_data& row, int limitMs)
{
    const JobRequest request = TrialScript::getState(loginValue(QStringLiteral("main_chid")), row.md5);
    const QString url = m_url;
    const QString md5 = row.md5;
    m_aside.send([request, url, limitMs](const std::atomic<bool>* stop) { return request.post(url, limitMs, stop); },
                 [this, md5, tag = request.tag](const PostResult& posted, qint64 elapsedMs) {
                     const StateQueryTurns::Asked end = m_turns.ended(posted, elapsedMs);
                     // The row as the page holds it now: it may have moved, or left the poll.
                     const int index = polledRow(md5);
                     if (index < 0) {
                         m_turns.asked(md5, end);
                         return;
                     }
                     const item_data row = m_rows.at(index);
                     takeAnswer(index, row, posted, tag);
                     m_turns.asked(md5, end);
                     // Its query failed for want of an answer: asked again at
                     // once, aside, as long as it is polled. A slow answer
                     // waits for the next poll, as any answer does.
                     if (m_turns.asksAgainAtOnce(end, elapsedMs) && polledRow(md5) >= 0) {
                         m_turns.sentAside(md5);
                         pollAside(row, m_turns.limitMs());
                     }
                 });
}

void get_state::takeAnswer(int index, const item_data& row, const PostResult& posted, const QString& tag)
{
    if (!posted.ok()) {
        // Only this package's own failures count, and only in a row.
        const int failures = m_failures.value(row.md5) + 1;
        if (failures >= kQueryFailuresToGiveUp) {
            m_failures.remove(row.md5);
            m_ended.insert(index, row.md5);
            emit signal_get_state(index, timeoutCode(),
                                  givenUpNote(row.filePath, failures, posted.errorText, m_recordsPage));
        } else {
            m_failures.insert(row.md5, failures);
        }
        return;
    }
    m_failures.remove(row.md5);

    const ServiceReply reply(posted, tag);
    if (!reply.isSuccess())
        return; // asked again at the next poll
    const QJsonObject data = reply.dataObject();
    const QString state = JobReply::stateText(data, QStringLiteral("state"));
    if (state == QLatin1String("2")) {
        m_ended.insert(index, row.md5);
        emit signal_get_state(index, code("make_error"), data.value(QLatin1String("note")).toString());
        return;
    }
    if (state != QLatin1String("3"))
        return;

    qDebug().noquote() << "****QSslSocket=" + QSslSocket::sslLibraryBuildVersionString();
    qDebug().noquote() << "****OpenSSL支持情况:" << QSslSocket::supportsSsl();
    m_ended.insert(index, row.md5);
    emit signal_get_state(index, code("maked"), QString());
    const QString url = data.value(QLatin1String("download")).toString();
    if (url.isEmpty())
        return;

    emit signal_get_state(index, code("downing"), QString());
    // Nothing is removed: an earlier result stays the user's until this one
    // has been checked, and only a whole download replaces the unchecked file.
    startFetch(index, row, url, data.value(QLatin1String("smd5")).toString());
}

void get_state::startFetch(int index, const item_data& row, const QString& url, const QString& expectedMd5)
{
    auto fetch = std::make_shared<Fetch>();
    fetch->index = index;
    fetch->row = row;
    fetch->path = resultPath(row.filePath);
    fetch->expectedMd5 = expectedMd5;
    fetch->part = std::make_unique<ResultPart>(fetch->path);
    m_fetches.insert(row.md5, fetch);
    download(*fetch, url, JobDownload::retries());
}

void get_state::download(Fetch& fetch, const QString& url, int retries)
{
    // Under the fetch's own name until its digest matches: a wrong file never
    // stands under the result's name, also not while the state is asked again.
    auto* download = new JobDownload(url, fetch.part->path(), fetch.index, m_recordsPage, this);
    download->setShownPath(fetch.path);
    download->setRetries(retries);
    fetch.download = download;
    const QString md5 = fetch.row.md5;
    connect(download, &JobDownload::finished, this, [this, md5](bool ok) { downloaded(md5, ok); });
    download->start();
}

void get_state::downloaded(const QString& md5, bool ok)
{
    const std::shared_ptr<Fetch> fetch = m_fetches.value(md5);
    if (m_stop || !fetch)
        return;
    // It is telling its end: it goes once that is over.
    JobDownload* download = std::exchange(fetch->download, nullptr);
    download->deleteLater();
    if (!ok) {
        const bool lasting = download->lastingFailure();
        // After a mismatch a download that fails is one query used up,
        // unless no further one could write its file either.
        if (fetch->mismatched && !lasting) {
            fetch->lastFailure = download->errorString();
            askAgainLater(*fetch);
            return;
        }
        qDebug().noquote() << " 下载失败;";
        // The file kept from a mismatch is not the announced one either.
        fetch->part->discard();
        settle(md5, jobstate::DownloadFailed, download->failureNotice());
        return;
    }
    // Each download is judged by its own digest against what its reply announced.
    const QString digest = fileMd5(fetch->part->path());
    const bool match = !digest.isEmpty() && digest == fetch->expectedMd5;
    qDebug().noquote() << " 下载 下载" << digest << fetch->expectedMd5 << m_url << match;
    if (!match) {
        fetch->lastFailure.clear();
        askAgainLater(*fetch);
        return;
    }
    const QString kept = fetch->part->putInPlace();
    if (!kept.isEmpty()) {
        // The checked result is whole: it stays under another name, and the
        // user hears why it could not take the result's and where it is.
        qWarning().noquote() << "get_state:" << kept;
        settle(md5, jobstate::DownloadFailed, kept);
        return;
    }
    qDebug().noquote() << " 下载成功;";
    settle(md5, jobstate::Downloaded);
}

void get_state::askAgainLater(Fetch& fetch)
{
    if (!fetch.mismatched) {
        fetch.mismatched = true;
        fetch.queriesLeft = kMismatchQueries;
    }
    if (fetch.queriesLeft <= 0) {
        // A file that is not the announced one is not left behind.
        fetch.part->discard();
        qDebug().noquote() << " 下载失败;";
        const QString mismatch = QStringLiteral("下载的文件与服务端给出的 MD5 不一致");
        const QString reason =
            fetch.lastFailure.isEmpty()
                ? QStringLiteral("%1（已重新查询 %2 次，仍不一致）").arg(mismatch).arg(kMismatchQueries)
                : QStringLiteral("%1，重新查询 %2 次后，最后一次下载失败：%3").arg(mismatch).arg(kMismatchQueries).arg(fetch.lastFailure);
        settle(fetch.row.md5, jobstate::DownloadFailed,
               JobDownload::failureNotice(fetch.path, 0, reason, m_recordsPage));
        return;
    }
    --fetch.queriesLeft;
    if (!fetch.pause)
        fetch.pause = new RetryPause(this);
    const QString md5 = fetch.row.md5;
    fetch.pause->start(JobDownload::retryPauseMs(), [this, md5] {
        QMetaObject::invokeMethod(this, [this, md5] { askAgain(md5); }, Qt::QueuedConnection);
    });
}

void get_state::askAgain(const QString& md5)
{
    if (m_stop || !m_fetches.contains(md5))
        return;
    // Aside: a query that the service holds holds no poll.
    const JobRequest request = TrialScript::getState(loginValue(QStringLiteral("main_chid")), md5);
    const QString url = m_url;
    const int limitMs = m_turns.limitMs();
    m_aside.send([request, url, limitMs](const std::atomic<bool>* stop) { return request.post(url, limitMs, stop); },
                 [this, md5, tag = request.tag](const PostResult& posted, qint64) { answeredAgain(md5, posted, tag); });
}

void get_state::answeredAgain(const QString& md5, const PostResult& posted, const QString& tag)
{
    // Fetches ended or were dropped while the query was out.
    const std::shared_ptr<Fetch> fetch = m_fetches.value(md5);
    if (m_stop || !fetch)
        return;
    QJsonObject data;
    const ServiceReply reply(posted, tag);
    if (reply.isSuccess())
        data = reply.dataObject();
    const QString url = data.value(QLatin1String("download")).toString();
    if (JobReply::stateText(data, QStringLiteral("state")) != QLatin1String("3") || url.isEmpty()) {
        askAgainLater(*fetch);
    } else {
        fetch->expectedMd5 = data.value(QLatin1String("smd5")).toString();
        // One attempt: the query that follows is its retry.
        download(*fetch, url, 0);
    }
}

void get_state::settle(const QString& md5, int state, const QString& note)
{
    const std::shared_ptr<Fetch> fetch = m_fetches.take(md5);
    if (!fetch)
        return;
    if (fetch->pause)
        fetch->pause->deleteLater();
    m_ended.insert(fetch->index, md5);
    emit signal_get_state(fetch->index, state, note);
}
