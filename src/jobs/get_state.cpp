#include "jobs/get_state.h"

#include "foundation/LoginValues.h"
#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/widgets/JobState.h"
#include "jobs/JobDownload.h"
#include "jobs/JobReply.h"
#include "jobs/TrialScript.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QSslSocket>

#include <atomic>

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

get_state::get_state(QMap<QString, int> stateMap, QString url, QString recordsPage, QObject* parent)
    : QObject(parent)
    , m_stateMap(std::move(stateMap))
    , m_url(std::move(url))
    , m_recordsPage(std::move(recordsPage))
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

void get_state::stop()
{
    m_stop = true;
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
    BusyGuard busy(m_busy);

    const int making = code("making");
    // Counts of packages that left the poll (or the page) are forgotten.
    QHash<QString, int> kept;
    for (const item_data& row : qAsConst(m_data)) {
        if (row.state == making && m_failures.contains(row.md5))
            kept.insert(row.md5, m_failures.value(row.md5));
    }
    m_failures.swap(kept);

    for (int index = 0; index < m_data.size() && !m_stop; ++index) {
        if (m_data.at(index).state == making)
            pollRow(index, m_data.at(index));
    }
}

void get_state::pollRow(int index, const item_data& row)
{
    const JobRequest request = TrialScript::getState(loginValue(QStringLiteral("main_chid")), row.md5);
    const PostResult posted = request.post(m_url);
    if (m_stop)
        return;
    if (!posted.ok()) {
        // Only this package's own failures count, and only in a row.
        const int failures = m_failures.value(row.md5) + 1;
        if (failures >= kQueryFailuresToGiveUp) {
            m_failures.remove(row.md5);
            emit signal_get_state(index, timeoutCode(), posted.errorText);
        } else {
            m_failures.insert(row.md5, failures);
        }
        return;
    }
    m_failures.remove(row.md5);

    const ServiceReply reply(posted, request.tag);
    if (!reply.isSuccess())
        return; // asked again at the next poll
    const QJsonObject data = reply.dataObject();
    const QString state = JobReply::stateText(data, QStringLiteral("state"));
    if (state == QLatin1String("2")) {
        emit signal_get_state(index, code("make_error"), data.value(QLatin1String("note")).toString());
        return;
    }
    if (state != QLatin1String("3"))
        return;

    qDebug().noquote() << "****QSslSocket=" + QSslSocket::sslLibraryBuildVersionString();
    qDebug().noquote() << "****OpenSSL支持情况:" << QSslSocket::supportsSsl();
    emit signal_get_state(index, code("maked"), QString());
    const QString url = data.value(QLatin1String("download")).toString();
    if (url.isEmpty())
        return;

    const QString path = resultPath(row.filePath);
    emit signal_get_state(index, code("downing"), QString());
    QFile::remove(path);
    switch (download(index, url, path)) {
    case Download::Stopped:
        return;
    case Download::Failed:
        qDebug().noquote() << " 下载失败;";
        emit signal_get_state(index, jobstate::DownloadFailed, QString());
        return;
    case Download::Done:
        break;
    }

    const QString digest = fileMd5(path);
    const QString expected = data.value(QLatin1String("smd5")).toString();
    const bool match = !digest.isEmpty() && digest == expected;
    qDebug().noquote() << " 下载 下载" << digest << expected << m_url << match;
    if (match || retryAfterMismatch(index, row, path)) {
        qDebug().noquote() << " 下载成功;";
        emit signal_get_state(index, jobstate::Downloaded, QString());
        return;
    }
    if (m_stop)
        return;
    // A file that is not the announced one is not left under the result's name.
    QFile::remove(path);
    qDebug().noquote() << " 下载失败;";
    emit signal_get_state(index, jobstate::DownloadFailed, QString());
}

get_state::Download get_state::download(int index, const QString& url, const QString& path)
{
    switch (JobDownload::fetch(url, path, index, m_recordsPage, [this] { return m_stop.load(); })) {
    case JobDownload::Outcome::Done:
        return Download::Done;
    case JobDownload::Outcome::Stopped:
        return Download::Stopped;
    case JobDownload::Outcome::Failed:
        break;
    }
    return Download::Failed;
}

bool get_state::retryAfterMismatch(int index, const item_data& row, const QString& path)
{
    for (int attempt = 0; attempt < kMismatchQueries && !m_stop; ++attempt) {
        const JobRequest request = TrialScript::getState(loginValue(QStringLiteral("main_chid")), row.md5);
        const ServiceReply reply(request.post(m_url), request.tag);
        if (m_stop || !reply.isSuccess())
            continue;
        const QJsonObject data = reply.dataObject();
        const QString url = data.value(QLatin1String("download")).toString();
        if (JobReply::stateText(data, QStringLiteral("state")) != QLatin1String("3") || url.isEmpty())
            continue;
        // Each download is judged by its own digest against what its reply announced.
        Http http(false);
        if (!http.DownLoad(url, path, index, JobDownload::timeoutMs()))
            continue;
        const QString digest = fileMd5(path);
        const QString expected = data.value(QLatin1String("smd5")).toString();
        qDebug().noquote() << " 下载 下载" << digest << expected << m_url << (digest == expected);
        if (!digest.isEmpty() && digest == expected)
            return true;
    }
    return false;
}
