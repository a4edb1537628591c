/*
 * Runs one FileTransfer to its end on the calling thread and turns its outcome into a plain bool,
 * logging any failure.
 */
#include "foundation/net/HttpDownload.h"

#include "foundation/net/FileTransfer.h"
#include "foundation/net/HttpUtil.h"

#include <QEventLoop>
#include <QNetworkAccessManager>

namespace http {

bool download(const QString& url, const QString& file_name, int m_index, QString* error)
{
    using detail::logLine;
    logLine(QStringLiteral("void http::download(QString url,QString file_name,int m_index)"));

    // Declared before the transfer, so it is destroyed after it.
    QNetworkAccessManager manager;
    FileTransfer transfer(&manager);
    bool ok = false;
    if (transfer.start(url, file_name)) {
        QEventLoop loop;
        QObject::connect(&transfer, &FileTransfer::finished, &loop, &QEventLoop::quit);
        // A transfer that has already ended would never quit the loop, so waiting starts only
        // while it still runs.
        if (transfer.isRunning())
            loop.exec();
        ok = transfer.succeeded();
    }
    logLine(QStringLiteral("void http::slot_download_finish()"));
    if (!ok) {
        logLine(QStringLiteral("http::download %1 (row %2) failed: %3")
                    .arg(file_name)
                    .arg(m_index)
                    .arg(transfer.errorString()));
        if (error)
            *error = transfer.errorString();
    }
    return ok;
}

} // namespace http
