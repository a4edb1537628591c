/*
 * Turns a failed network request into a Chinese sentence for the user. The reply overload of
 * describe gathers the error, status, reason and address and passes them to the other overload,
 * which picks one of two wordings: by HTTP status when the server answered with 300 or more,
 * otherwise by the kind of network error. The status wording also carries the reason phrase and
 * the text found in a JSON body, both shortened first. Code that drives a socket itself joins the
 * same path by mapping its socket error beforehand.
 */
#include "foundation/net/NetworkFailure.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkRequest>
#include <QVariant>

namespace {

// A server's reason phrase and message are its own texts: kept short and on one line.
constexpr int kReasonMaxLength = 80;
constexpr int kServerMessageMaxLength = 200;

// simplified() trims the ends and turns each run of whitespace, line breaks included, into one
// blank, so the length is measured on what will be shown. A text of 250 characters with a limit of
// 200 comes back as 200 characters and the ellipsis, 201 in all.
QString shortened(const QString& text, int maxLength)
{
    QString kept = text.simplified();
    if (kept.size() > maxLength)
        kept = kept.left(maxLength) + QStringLiteral("…");
    return kept;
}

// " host:port" of the address, for the sentences about the connection;
// empty when there is no host.
QString serverOf(const QUrl& url)
{
    const QString host = url.host();
    if (host.isEmpty())
        return QString();
    // QUrl gives an IPv6 host without its brackets. They are put back because the port follows
    // after a colon, which could otherwise not be told from the colons of the host.
    const QString shown = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    // port() is -1 when the address names none, so a default port is not shown. The leading blank
    // is part of the result, because the sentences put it directly behind a Chinese word.
    return QLatin1Char(' ') + (url.port() > 0 ? shown + QLatin1Char(':') + QString::number(url.port()) : shown);
}

// The failures in which the server answered: the network layer names them
// after the HTTP status, which says more.
bool isAnsweredFailure(QNetworkReply::NetworkError error)
{
    // NoError counts as answered because a redirect that was not followed can end without an error
    // though its status is 300 or more. The range checks rely on the numeric order of Qt's enum,
    // where the content errors and the server errors each form a block.
    return error == QNetworkReply::NoError
        || (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || error == QNetworkReply::ProtocolInvalidOperationError
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

// Gives a clause without a full stop, since describe appends the status in brackets and then
// either the stop or the server's message. Statuses without a case of their own fall to the checks
// by class: 422 gives the general refusal, 501 the general server error, 302 the redirect text.
QString statusSentence(int status)
{
    switch (status) {
    case 400: return QStringLiteral("服务器无法处理这个请求");
    case 401:
    case 407: return QStringLiteral("服务器要求身份验证，拒绝了请求");
    case 403: return QStringLiteral("服务器拒绝访问");
    case 404:
    case 410: return QStringLiteral("服务器上找不到请求的地址");
    case 408: return QStringLiteral("服务器等待请求超时");
    case 413: return QStringLiteral("请求的内容太大，服务器拒绝接收");
    case 429: return QStringLiteral("请求过于频繁，服务器暂时拒绝");
    case 500: return QStringLiteral("服务器内部出错");
    case 502: return QStringLiteral("服务器网关出错");
    case 503: return QStringLiteral("服务器暂时不可用，请稍后再试");
    case 504: return QStringLiteral("服务器网关超时");
    default: break;
    }
    if (status >= 500)
        return QStringLiteral("服务器出错");
    if (status >= 400)
        return QStringLiteral("服务器拒绝了请求");
    return QStringLiteral("服务器把请求转到了别的地址，没有给出内容");
}

// `server` is " host:port" or empty; a Chinese word after it takes a blank.
QString kindSentence(QNetworkReply::NetworkError error, const QString& server)
{
    // The two forms fit what follows the placeholder: `server` stands before punctuation, `spaced`
    // before a word. With no host both are empty and the sentence closes up without a gap.
    const QString spaced = server.isEmpty() ? server : server + QLatin1Char(' ');
    switch (error) {
    case QNetworkReply::NoError:
        return QStringLiteral("没有错误。");
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("无法连接服务器%1：对方拒绝了连接。请确认服务器地址正确、服务正在运行。").arg(server);
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("服务器%1在答复完成之前关闭了连接。").arg(spaced);
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("找不到服务器%1，请检查网络连接和 DNS 设置。").arg(server);
    case QNetworkReply::TimeoutError:
        return QStringLiteral("连接服务器%1超时，请检查网络后重试。").arg(spaced);
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("请求已取消。");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("无法与服务器%1建立安全连接（TLS 握手失败），请检查系统时间和证书设置。").arg(spaced);
    case QNetworkReply::TemporaryNetworkFailureError:
        return QStringLiteral("网络暂时中断，请检查网络连接后重试。");
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("网络连接失败，请检查本机网络。");
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return QStringLiteral("当前不允许在后台发送网络请求。");
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("服务器转向其他地址的次数过多，请求已停止。");
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("服务器把安全连接（https）转到了不安全的地址（http），请求已停止。");
    case QNetworkReply::ProxyConnectionRefusedError:
        return QStringLiteral("无法连接代理服务器：对方拒绝了连接，请检查代理设置。");
    case QNetworkReply::ProxyConnectionClosedError:
        return QStringLiteral("代理服务器在答复完成之前关闭了连接。");
    case QNetworkReply::ProxyNotFoundError:
        return QStringLiteral("找不到代理服务器，请检查代理设置。");
    case QNetworkReply::ProxyTimeoutError:
        return QStringLiteral("连接代理服务器超时，请检查代理设置。");
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return QStringLiteral("代理服务器要求身份验证，请检查代理设置。");
    case QNetworkReply::UnknownProxyError:
        return QStringLiteral("代理服务器出错，请检查代理设置。");
    case QNetworkReply::ContentAccessDenied:
        return QStringLiteral("服务器拒绝访问。");
    case QNetworkReply::ContentOperationNotPermittedError:
        return QStringLiteral("服务器不允许这个操作。");
    case QNetworkReply::ContentNotFoundError:
        return QStringLiteral("服务器上找不到请求的地址。");
    case QNetworkReply::AuthenticationRequiredError:
        return QStringLiteral("服务器要求身份验证，拒绝了请求。");
    case QNetworkReply::ContentReSendError:
        return QStringLiteral("请求需要重新发送，但没能重新发送。");
    case QNetworkReply::ContentConflictError:
        return QStringLiteral("请求与服务器上的现状冲突。");
    case QNetworkReply::ContentGoneError:
        return QStringLiteral("服务器上请求的内容已不存在。");
    case QNetworkReply::UnknownContentError:
        return QStringLiteral("服务器拒绝了请求。");
    case QNetworkReply::ProtocolUnknownError:
        return QStringLiteral("不支持这个地址的协议。");
    case QNetworkReply::ProtocolInvalidOperationError:
        return QStringLiteral("服务器不接受这个请求。");
    case QNetworkReply::ProtocolFailure:
        return QStringLiteral("服务器的回复无法识别。");
    case QNetworkReply::InternalServerError:
        return QStringLiteral("服务器内部出错。");
    case QNetworkReply::OperationNotImplementedError:
        return QStringLiteral("服务器不支持这个请求。");
    case QNetworkReply::ServiceUnavailableError:
        return QStringLiteral("服务器暂时不可用，请稍后再试。");
    case QNetworkReply::UnknownServerError:
        return QStringLiteral("服务器出错。");
    case QNetworkReply::UnknownNetworkError:
    default:
        break;
    }
    return QStringLiteral("网络错误，请检查网络连接后重试。");
}

} // namespace

QString NetworkFailure::describe(QNetworkReply::NetworkError error, int httpStatus, const QString& reason,
                                 const QUrl& url, const QByteArray& body)
{
    // Both conditions are needed. A transfer that timed out after the head of a 500 reply had
    // arrived has such a status, yet it was the connection that failed, so it gets the sentence
    // for the time-out.
    if (httpStatus >= 300 && isAnsweredFailure(error)) {
        const QString said = shortened(reason, kReasonMaxLength);
        const QString status = said.isEmpty() ? QStringLiteral("HTTP %1").arg(httpStatus)
                                              : QStringLiteral("HTTP %1 %2").arg(httpStatus).arg(said);
        const QString message = serverMessage(body);
        // The three-argument arg() replaces its placeholders in one pass, so server text that
        // happens to contain "%2" stays as it is. The message ends the sentence and gets no full
        // stop.
        if (!message.isEmpty())
            return QStringLiteral("%1（%2）：%3").arg(statusSentence(httpStatus), status, message);
        return QStringLiteral("%1（%2）。").arg(statusSentence(httpStatus), status);
    }
    return kindSentence(error, serverOf(url));
}

QString NetworkFailure::describe(const QNetworkReply* reply, const QByteArray& body)
{
    // httpErrorStatus applies the same test as the other overload, so a 0 from it leads to the
    // wording by error kind. `reply` must not be null.
    return describe(reply->error(), httpErrorStatus(reply),
                    reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString(), reply->url(), body);
}

QString NetworkFailure::serverMessage(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // A body that is not valid JSON parses to a null document, which is no object either, so an
    // HTML error page or an empty body ends here.
    if (!document.isObject())
        return QString();
    const QJsonValue msg = document.object().value(QLatin1String("msg"));
    return msg.isString() ? shortened(msg.toString(), kServerMessageMaxLength) : QString();
}

int NetworkFailure::httpErrorStatus(const QNetworkReply* reply)
{
    // Without an HTTP status the attribute is an invalid QVariant, which toInt() turns into 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 300 && isAnsweredFailure(reply->error()) ? status : 0;
}

// Socket errors without a counterpart here become UnknownNetworkError, for which describe gives
// its general advice to check the network.
QNetworkReply::NetworkError NetworkFailure::fromSocketError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError: return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError: return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError: return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError: return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyConnectionRefusedError: return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyConnectionClosedError: return QNetworkReply::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyConnectionTimeoutError: return QNetworkReply::ProxyTimeoutError;
    case QAbstractSocket::ProxyNotFoundError: return QNetworkReply::ProxyNotFoundError;
    case QAbstractSocket::ProxyAuthenticationRequiredError: return QNetworkReply::ProxyAuthenticationRequiredError;
    case QAbstractSocket::ProxyProtocolError: return QNetworkReply::UnknownProxyError;
    default: break;
    }
    return QNetworkReply::UnknownNetworkError;
}
