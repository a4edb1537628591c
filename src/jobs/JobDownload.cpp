#include "jobs/JobDownload.h"

#include "foundation/net/Http.h"
#include "foundation/widgets/QueuedMsgBox.h"
#include "jobs/RetryPause.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>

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

QString JobDownload::failureNotice(const QString& recordsPage)
{
    return QStringLiteral("因网络问题下载失败，请到%1进行下载").arg(recordsPage);
}

JobDownload::Outcome JobDownload::fetch(const QString& url, const QString& path, int index,
                                        const QString& recordsPage, const std::function<bool()>& stopped)
{
    const auto stop = [&stopped] { return stopped && stopped(); };
    Http http(false);
    const int limit = g_timeoutMs.load();
    if (http.DownLoad(url, path, index, limit))
        return Outcome::Done;
    const int retries = g_retries.load();
    for (int retry = 0; retry < retries; ++retry) {
        if (!RetryPause::wait(g_retryPauseMs.load(), stop))
            return Outcome::Stopped;
        const bool done = http.DownLoad(url, path, index, limit);
        qDebug().noquote() << "*****重试下载" + QString::number(retry) + "次";
        if (done) {
            qDebug().noquote() << "*****第" + QString::number(retry) + "次重试下载成功";
            return Outcome::Done;
        }
    }
    if (stop())
        return Outcome::Stopped;
    if (retries > 0) {
        qDebug().noquote() << "******重试下载超过100次";
        msg_box_queued(QStringLiteral("提示"), failureNotice(recordsPage), QMessageBox::Ok, 500, 300);
    }
    qDebug().noquote() << kDownloadErrorLine;
    qDebug().noquote() << http.downloadFailed() << http.downloadErrorString() << http.downloadErrorCode();
    qDebug().noquote() << kDownloadErrorLine;
    return Outcome::Failed;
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
        hash.addData(block, int(read));
    }
    return QString::fromLatin1(hash.result().toHex());
}
