/*
 * Runs one file download at a time and reports it by signal. download() wires a FileTransfer to
 * the slots here; its data notices restart a single-shot silence timer, whose timeout aborts the
 * transfer. m_transfer marks the current transfer, while m_md5 and m_filePath label the signals
 * sent for it.
 */
#include "foundation/net/QHttpDownloader.h"

#include "foundation/net/FileTransfer.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>

QHttpDownloader::QHttpDownloader(QObject* parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &QHttpDownloader::handleTimeout);
}

QHttpDownloader::~QHttpDownloader() = default;

void QHttpDownloader::setSilenceLimitMs(int milliseconds)
{
    // Takes effect when the timer is next started; a count already running keeps its old length.
    m_silenceLimitMs = milliseconds > 0 ? milliseconds : kSilenceLimitMs;
}

void QHttpDownloader::download(const QString& url, const QString& filePath, const QString& md5)
{
    // The old transfer is ended while m_md5 and m_filePath still hold its values, so a finished()
    // sent during the abort carries the old labels.
    if (m_transfer && m_transfer->isRunning())
        m_transfer->abort(QNetworkReply::OperationCanceledError, QStringLiteral("被新的下载取代。"));
    // Tested again because httpFinished clears m_transfer if it runs inside abort().
    if (m_transfer)
        m_transfer->deleteLater();

    m_md5 = md5;
    m_filePath = filePath;
    m_errorString.clear();

    FileTransfer* transfer = new FileTransfer(m_manager, this);
    m_transfer = transfer;
    connect(transfer, &FileTransfer::dataWritten, this, &QHttpDownloader::httpReadyRead);
    connect(transfer, &FileTransfer::progress, this, &QHttpDownloader::updateDownloadProgress);
    connect(transfer, &FileTransfer::failed, this, &QHttpDownloader::httpError);
    connect(transfer, &FileTransfer::finished, this, &QHttpDownloader::httpFinished);

    if (!transfer->start(url, filePath)) {
        // Reported like any failed transfer, but from the event loop, so
        // that an owner starting the next download from finished() does not
        // recurse into this call.
        m_errorString = transfer->errorString();
        qCritical("httpdownload error1: %s", qPrintable(m_errorString));
        const int code = transfer->errorCode();
        transfer->deleteLater();
        m_transfer.clear();
        // The lambda carries its own md5 and path, since another download() may overwrite the
        // members before the event loop gets here.
        QMetaObject::invokeMethod(
            this, [this, md5, filePath, code] { emit finished(md5, filePath, code); }, Qt::QueuedConnection);
        return;
    }

    emit start(md5);
    m_timer.start(m_silenceLimitMs);
}

void QHttpDownloader::httpReadyRead()
{
    // Any data restarts the clock: the limit is for silence, not for the
    // whole transfer.
    if (m_timer.isActive())
        m_timer.start(m_silenceLimitMs);
}

void QHttpDownloader::updateDownloadProgress(qint64 downloadsize, qint64 totalsize)
{
    // Without a known total nothing is reported, so receivers can divide by it.
    if (totalsize > 0)
        emit progress(m_md5, downloadsize, totalsize);
}

void QHttpDownloader::httpError(int errorcode)
{
    m_timer.stop();
    // Copied now because httpFinished lets the transfer go, and errorString() must still answer
    // afterwards.
    if (m_transfer)
        m_errorString = m_transfer->errorString();
    qCritical("httpdownload error1: %s (%d)", qPrintable(m_errorString), errorcode);
}

void QHttpDownloader::httpFinished()
{
    m_timer.stop();
    FileTransfer* transfer = m_transfer.data();
    if (!transfer || sender() != transfer)
        return;
    const int code = transfer->errorCode();
    // Cleared before finished() goes out, so that a receiver may call download() at once without
    // touching the ended transfer. Deletion is deferred because that transfer is still emitting.
    m_transfer.clear();
    transfer->deleteLater();
    emit finished(m_md5, m_filePath, code);
}

void QHttpDownloader::handleTimeout()
{
    qCritical("httpdownload error2: timeout");
    // Only aborts; finished() is left to the transfer's own signals. The text shows a decimal only
    // for broken seconds: 30000 gives 30, 1500 gives 1.5.
    if (m_transfer && m_transfer->isRunning())
        m_transfer->abort(QNetworkReply::TimeoutError,
                          QStringLiteral("下载在 %1 秒内没有收到数据，已中止。").arg(m_silenceLimitMs / 1000.0, 0, 'f',
                                                                                   m_silenceLimitMs % 1000 ? 1 : 0));
}
