#pragma once

#include <QAbstractSocket>
#include <QNetworkReply>
#include <QString>
#include <QUrl>

// Words a failed request for the user, in Chinese, from what is known about
// it: the kind of failure and, where the server answered with an HTTP error
// status, that status, its reason phrase and the server's own "msg" when its
// body carried one. "Check the network" and "timed out" are said only for
// failures of the connection, never for an answer of the server.
//
// The console words these itself instead of showing the network layer's
// error string: Qt composes the sentence for an HTTP error status ("Error
// transferring ... - server replied: ...") in its network thread, where no
// translation is applied, so that text stays English whatever catalogue the
// console loads. The English text is left to the log.
//
//     const QString text = NetworkFailure::describe(reply);   // a failed QNetworkReply
class NetworkFailure
{
public:
    // The failure `error` of a request to `url` (whose host the connection
    // failures name). `httpStatus` (>= 300) and `reason` tell what the server
    // answered, when it did; the status then decides the wording, and the
    // "msg" of `body`, the reply's body, is added:
    // "服务器内部出错（HTTP 500 Internal Server Error）：分片合并失败".
    static QString describe(QNetworkReply::NetworkError error, int httpStatus = 0, const QString& reason = QString(),
                            const QUrl& url = QUrl(), const QByteArray& body = QByteArray());
    // The same for a finished reply whose body was read into `body`: its
    // error, its HTTP status and reason, its address.
    static QString describe(const QNetworkReply* reply, const QByteArray& body = QByteArray());

    // The "msg" text of a JSON object body, on one line and kept short; empty
    // when the body holds none.
    static QString serverMessage(const QByteArray& body);

    // The HTTP status of a reply whose server answered with an error status
    // (300 and above, which the network layer turns into an error or leaves
    // unfollowed), else 0.
    static int httpErrorStatus(const QNetworkReply* reply);

    // The network layer's error for a failed socket, as the network access
    // manager reports the same failure.
    static QNetworkReply::NetworkError fromSocketError(QAbstractSocket::SocketError error);
};
