#include "foundation/net/HttpClient.h"

#include "foundation/net/NetworkSettings.h"
#include "foundation/net/ReplyWaiter.h"
#include "foundation/net/StoredReply.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

HttpClient::HttpClient(const QString& url, QObject* parent)
    : QObject(parent)
    , m_url(url)
    , m_manager(new QNetworkAccessManager(this))
{
}

void HttpClient::request(const QString& text, int mode)
{
    QNetworkReply* reply = nullptr;
    if (mode == HTTP_MODE_POST) {
        const QByteArray body = text.toUtf8();
        QNetworkRequest request(QUrl(m_url, QUrl::TolerantMode));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
        reply = m_manager->post(request, body);
    } else {
        // The text extends this request only: the next one starts from the
        // same base.
        reply = m_manager->get(QNetworkRequest(QUrl(m_url + text, QUrl::TolerantMode)));
    }
    // The receiver gets the reply as it was judged: a body that the
    // connection cut off is a failure, whatever the network layer said.
    const ReplyWaiter::Result result = ReplyWaiter::wait(reply, QUrl(m_url, QUrl::TolerantMode).fileName(),
                                                         m_timeoutMs > 0 ? m_timeoutMs : postTimeoutMs(), nullptr,
                                                         m_limitMs);
    StoredReply* kept = ReplyWaiter::keep(reply, result);
    kept->setParent(this);
    delete reply;
    m_reply = kept;
    handOver(kept);
}

void HttpClient::asyncfinished()
{
    if (m_reply)
        handOver(m_reply);
}

void HttpClient::handOver(QNetworkReply* reply)
{
    emit finished(reply);
    if (reply->error() != QNetworkReply::NoError)
        reply->deleteLater();
}
