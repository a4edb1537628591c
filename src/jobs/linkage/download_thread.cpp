#include "jobs/linkage/download_thread.h"

#include "foundation/check/ZipArchive.h"
#include "foundation/net/Http.h"
#include "jobs/JobDownload.h"
#include "jobs/ResultPart.h"
#include "jobs/RetryPause.h"
#include "jobs/get_state.h"

#include <QDebug>
#include <QEventLoop>
#include <QMetaObject>

namespace {

std::atomic<int> g_linkageTimeoutMs {download_thread::kTimeoutMs};
std::atomic<int> g_attempts {download_thread::kAttempts};
std::atomic<int> g_retryPauseMs {download_thread::kRetryPauseMs};

} // namespace

download_thread::download_thread(QString url, QString file, QString expectedMd5, QString recordsPage, QObject* parent)
    : QThread(parent)
    , m_url(std::move(url))
    , m_file(std::move(file))
    , m_expectedMd5(std::move(expectedMd5))
    , m_recordsPage(std::move(recordsPage))
{
}

download_thread::~download_thread()
{
    stop();
    wait();
}

void download_thread::setLimitsForTesting(int timeoutMs, int attempts, int retryPauseMs)
{
    g_linkageTimeoutMs = timeoutMs > 0 ? timeoutMs : kTimeoutMs;
    g_attempts = attempts > 0 ? attempts : kAttempts;
    g_retryPauseMs = retryPauseMs >= 0 ? retryPauseMs : kRetryPauseMs;
}

int download_thread::timeoutMs()
{
    return g_linkageTimeoutMs.load();
}

int download_thread::attempts()
{
    return g_attempts.load();
}

int download_thread::retryPauseMs()
{
    return g_retryPauseMs.load();
}

void download_thread::stop()
{
    m_stop = true;
    QMutexLocker locker(&m_lock);
    if (m_pauseLoop) {
        // The loop lives in this thread's run; the call reaches it there.
        QMetaObject::invokeMethod(m_pauseLoop, "quit", Qt::QueuedConnection);
    }
    if (m_http) {
        // The object lives in this thread's local event loop; a call posted to
        // it is dropped if the object is gone by then.
        Http* http = m_http;
        QMetaObject::invokeMethod(http, [http] { http->abortDownload(); }, Qt::QueuedConnection);
    }
}

bool download_thread::verify(const QString& path, const QString& expectedMd5, QString* problem)
{
    if (!expectedMd5.isEmpty()) {
        const QString digest = get_state::fileMd5(path);
        if (digest.compare(expectedMd5, Qt::CaseInsensitive) == 0)
            return true;
        if (problem) {
            *problem = digest.isEmpty()
                ? QStringLiteral("下载的文件无法读取")
                : QStringLiteral("下载的文件与服务端给出的 MD5 不一致（收到 %1，应为 %2）").arg(digest, expectedMd5);
        }
        return false;
    }
    QString why;
    if (ZipArchive::testEntries(path, &why))
        return true;
    if (problem)
        *problem = QStringLiteral("文件不是完整的安装包（%1）").arg(why);
    return false;
}

bool download_thread::pause()
{
    // The thread is this download's own: its pause holds nothing else, and
    // stop() ends it at once.
    QEventLoop loop;
    RetryPause pause;
    {
        QMutexLocker locker(&m_lock);
        if (m_stop)
            return false;
        m_pauseLoop = &loop;
    }
    pause.start(retryPauseMs(), [&loop] { loop.quit(); });
    loop.exec();
    {
        QMutexLocker locker(&m_lock);
        m_pauseLoop = nullptr;
    }
    return !m_stop;
}

void download_thread::run()
{
    // Nothing at `file` is removed: an earlier result stays the user's until
    // this one has been checked, and a wrong file never stands under its name.
    ResultPart part(m_file);
    QString problem;
    int retries = 0;
    const int tries = attempts();
    for (int attempt = 0; attempt < tries && !m_stop; ++attempt) {
        if (attempt > 0 && !pause())
            break;
        retries = attempt;
        Http http(false);
        {
            QMutexLocker locker(&m_lock);
            m_http = &http;
        }
        const bool fetched = !m_stop && http.DownLoad(m_url, part.path(), 0, timeoutMs());
        {
            QMutexLocker locker(&m_lock);
            m_http = nullptr;
        }
        if (!fetched) {
            problem = http.downloadErrorString().isEmpty() ? QStringLiteral("下载中断") : http.downloadErrorString();
            qDebug().noquote() << "linkage result download failed:" << m_file << problem;
            // A folder that cannot be written, a full disk or a refused
            // address: no further attempt mends it, the row hears it now.
            if (JobDownload::isLastingFailure(http.downloadErrorCode()))
                break;
            continue;
        }
        if (!verify(part.path(), m_expectedMd5, &problem)) {
            qDebug().noquote() << "linkage result rejected:" << m_file << problem;
            part.discard();
            continue;
        }
        m_checked = true;
        const QString kept = part.putInPlace();
        if (!kept.isEmpty()) {
            qWarning().noquote() << "linkage:" << kept;
            emit downloadEnded(false, kept);
            return;
        }
        emit downloadEnded(true, QStringLiteral("结果已下载：%1").arg(m_file));
        return;
    }
    if (m_stop && problem.isEmpty())
        problem = QStringLiteral("下载已停止");
    emit downloadEnded(false, JobDownload::failureNotice(m_file, retries, problem, m_recordsPage));
}
