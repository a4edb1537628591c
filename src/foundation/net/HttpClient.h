#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// Request modes of HttpClient::request: HTTP_MODE_POST posts, any other value gets.
constexpr int HTTP_MODE_GET = 1;
constexpr int HTTP_MODE_POST = 2;

// A form post (or a GET) on a base URL that waits in a local event loop (the
// GUI keeps running) and then hands the reply to `finished`:
//
//     HttpClient client(g_urlMvota);
//     connect(&client, &HttpClient::finished, this, &Page::onReply);
//     client.request("data=" + http::encryptedForm(map, chid), HTTP_MODE_POST);
//
// A failed reply is released once control returns to the event loop; a
// successful one belongs to the receiver (it is a child of the client).
class HttpClient : public QObject
{
    Q_OBJECT

public:
    explicit HttpClient(const QString& url, QObject* parent = nullptr);

    // HTTP_MODE_POST: posts `text` (UTF-8, "application/x-www-form-urlencoded")
    // to the base URL. Otherwise gets the base URL followed by `text`; the base
    // stays as it is for later requests. Emits `finished` before it returns.
    void request(const QString& text, int mode);

    QString url() const { return m_url; }
    // A request with no traffic for this long is aborted (default: the
    // blocking posts' limit, postTimeoutMs()).
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    // A request not answered whole this long after it was sent is aborted,
    // whatever the traffic (0, the default: no such limit); as
    // Http::PostBytes's `limitMs`.
    void setLimit(int milliseconds) { m_limitMs = milliseconds; }

signals:
    void finished(QNetworkReply* reply);

public slots:
    // Hands the reply of the last request to `finished` again.
    void asyncfinished();

private:
    void handOver(QNetworkReply* reply);

    QString m_url;
    QNetworkAccessManager* m_manager;
    QPointer<QNetworkReply> m_reply;
    int m_timeoutMs = 0;
    int m_limitMs = 0;
};
