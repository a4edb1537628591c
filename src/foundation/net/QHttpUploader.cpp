/*
 * Turns slot calls into signals for whoever listens, with a fixed text such as "get" or "del" in
 * the md5 argument telling the kinds of request apart. m_reply is never set to a reply, so
 * receivers get a null pointer and must test it before use.
 */
#include "foundation/net/QHttpUploader.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>

QHttpUploader::QHttpUploader(const QString& url, QObject* parent)
    : QObject(parent)
    , m_url(url)
    , m_manager(new QNetworkAccessManager(this))
{
}

void QHttpUploader::_postFinished()
{
    emit finished(m_reply, m_md5);
    qDebug() << "_postFinished.............." << m_reply << m_md5;
    if (m_reply)
        m_reply->deleteLater();
    m_reply = nullptr;
}

void QHttpUploader::_postUploadProgress(qint64 uploadsize, qint64 totalsize)
{
    // Qt gives -1 for an unknown total; such notices are dropped, as are those with 0.
    if (totalsize <= 0)
        return;
    qDebug() << "_postUploadProgress," << uploadsize << totalsize;
    emit progress(m_md5, uploadsize, totalsize);
}

void QHttpUploader::slot_finish_makepack()
{
    emit finished(m_reply, m_md5);
}

void QHttpUploader::slot_progress(qint64 uploadsize, qint64 totalsize)
{
    // Here the sizes come first and the md5 last, unlike in progress().
    if (totalsize > 0)
        emit signal_progress(uploadsize, totalsize, m_md5);
}

void QHttpUploader::slor_error(QNetworkReply::NetworkError code)
{
    Q_UNUSED(code)
}

void QHttpUploader::slot_finish_record()
{
    emit finished(m_reply, QStringLiteral("get"));
}

void QHttpUploader::slot_finish_del()
{
    emit finished(m_reply, QStringLiteral("del"));
}

void QHttpUploader::slot_finish_sync()
{
    emit finished(m_reply, QStringLiteral("sync"));
}

void QHttpUploader::slot_finish_repeat()
{
    emit finished(m_reply, QStringLiteral("repeat"));
}

void QHttpUploader::slot_super()
{
    emit signal_super(m_reply);
}
