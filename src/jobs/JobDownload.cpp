/*
 * Downloads one file with retries, driven by the event loop. start() resets the counters and calls
 * attempt(); when Http reports the end, attemptEnded() either finishes through end() or lets
 * m_pause call attempt() again. m_running guards these steps, so a late call after stop() does
 * nothing. The time limit and the pause are shared atomics read anew for each use, while the retry
 * count is fixed at the first start().
 */
#include "jobs/JobDownload.h"

#include "foundation/net/FileTransfer.h"
#include "foundation/net/Http.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QNetworkReply>

#include <atomic>

namespace {

std::atomic<int> g_timeoutMs {JobDownload::kTimeoutMs};
std::atomic<int> g_retries {JobDownload::kRetries};
std::atomic<int> g_retryPauseMs {JobDownload::kRetryPauseMs};

const QString kDownloadErrorLine = QStringLiteral("******************DownLoad_Error*******************");

} // namespace

void JobDownload::setLimitsForTesting(int timeoutMs, int retries, int retryPauseMs)
{
    g_timeoutMs = timeoutMs > 0 ? timeoutMs : kTimeoutMs;
    g_retries = retries >= 0 ? retries : kRetries;
    g_retryPauseMs = retryPauseMs >= 0 ? retryPauseMs : kRetryPauseMs;
}

int JobDownload::timeoutMs()
{
    return g_timeoutMs.load();
}

int JobDownload::retries()
{
    return g_retries.load();
}

int JobDownload::retryPauseMs()
{
    return g_retryPauseMs.load();
}

QString JobDownload::failureNotice(const QString& path, int retries, const QString& reason, const QString& recordsPage)
{
    const QString tried = retries > 0 ? QStringLiteral("（已重试 %1 次）").arg(retries) : QString();
    // The four texts go in with one arg() call, so a "%1" inside a path is not taken for a
    // placeholder.
    return QStringLiteral("文件 %1 下载失败%2：%3\n\n请到%4进行下载")
        .arg(QDir::toNativeSeparators(path), tried, reason.isEmpty() ? QStringLiteral("原因不明。") : reason, recordsPage);
}

QString JobDownload::failureNotice() const
{
    return failureNotice(m_shownPath.isEmpty() ? m_path : m_shownPath, m_retriesMade, errorString(), m_recordsPage);
}

JobDownload::JobDownload(QString url, QString path, int index, QString recordsPage, QObject* parent)
    : QObject(parent)
    , m_url(std::move(url))
    , m_path(std::move(path))
    , m_index(index)
    , m_recordsPage(std::move(recordsPage))
    , m_pause(this)
{
}

JobDownload::~JobDownload()
{
    stop();
}

QString JobDownload::errorString() const
{
    return m_http ? m_http->downloadErrorString() : QString();
}

bool JobDownload::lastingFailure() const
{
    // False before the first attempt and after stop(), when there is no Http to ask.
    return m_http && m_http->downloadFailed() && isLastingFailure(m_http->downloadErrorCode());
}

bool JobDownload::isLastingFailure(int errorCode)
{
    return errorCode == FileTransfer::FileError || errorCode == QNetworkReply::ProtocolUnknownError;
}

void JobDownload::start()
{
    if (m_running)
        return;
    // A negative count means setRetries() was not used. The default taken here is kept for later
    // starts of the same object.
    if (m_retries < 0)
        m_retries = retries();
    m_running = true;
    m_retry = -1;
    m_retriesMade = 0;
    attempt();
}

void JobDownload::stop()
{
    m_running = false;
    m_pause.cancel();
    if (m_http) {
        // Deleting the request object aborts its transfer without a word.
        disconnect(m_http.get(), nullptr, this, nullptr);
        m_http.reset();
    }
}

void JobDownload::attempt()
{
    if (!m_running)
        return;
    // One Http serves all attempts and stays after the end, because errorString() and
    // lastingFailure() read the last failure from it.
    if (!m_http) {
        m_http = std::make_unique<Http>(false);
        connect(m_http.get(), &Http::DownLoadEnded, this, &JobDownload::attemptEnded);
    }
    m_http->startDownLoad(m_url, m_path, m_index, timeoutMs());
}

void JobDownload::attemptEnded(bool ok)
{
    if (!m_running)
        return;
    if (m_retry >= 0) {
        qDebug().noquote() << "*****重试下载" + QString::number(m_retry) + "次";
        if (ok)
            qDebug().noquote() << "*****第" + QString::number(m_retry) + "次重试下载成功";
    }
    // m_retry counts from -1, so a first attempt gives 0 retries and the attempt with m_retry 4
    // gives 5.
    m_retriesMade = m_retry + 1;
    if (ok) {
        end(true);
        return;
    }
    // A folder that cannot be written, a full disk or a refused address: no
    // retry mends it, the user hears it now instead of after all of them.
    const bool lasting = lastingFailure();
    // With m_retries 2, failures at m_retry -1 and 0 start another attempt, and the one at 1 ends
    // the download: three attempts in all.
    if (!lasting && m_retry + 1 < m_retries) {
        ++m_retry;
        m_pause.start(retryPauseMs(), [this] { attempt(); });
        return;
    }
    if (m_retries > 0 && !lasting)
        qDebug().noquote() << "******重试下载超过100次";
    qDebug().noquote() << kDownloadErrorLine;
    qDebug().noquote() << m_http->downloadFailed() << m_http->downloadErrorString() << m_http->downloadErrorCode();
    qDebug().noquote() << kDownloadErrorLine;
    end(false);
}

void JobDownload::end(bool ok)
{
    // Cleared before the signal, so that receivers already see isRunning() as false.
    m_running = false;
    emit finished(ok);
}

QString JobDownload::fileMd5(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "file open error.";
        return QString();
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    char block[4096];
    for (;;) {
        const qint64 read = file.read(block, sizeof block);
        if (read <= 0)
            break;
        // Hashes just the bytes read, as the last block is usually short: 10000 bytes come as
        // 4096, 4096 and 1808.
        hash.addData(block, int(read));
    }
    return QString::fromLatin1(hash.result().toHex());
}
