/*
 * Fetches the keystore and passwords for re-signing from the service. fetch() checks the address,
 * posts the request and passes the body to read(), which logs a masked copy and fills the answer.
 * Each path ends in an outcome: Insecure, TransportFailure, Refused or Received, and the failures
 * carry a message for the user.
 */
#include "integration/signing/SignCredentials.h"

#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"

#include <QDebug>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

// The reply as the log may show it: the passwords masked.
QString maskedReply(QJsonObject reply)
{
    // The reply came in by value, so masking changes only this copy and the caller still reads the
    // real passwords.
    QJsonObject data = reply.value(QLatin1String("data")).toObject();
    for (const char* key : {"keypwd", "aliaspwd"}) {
        if (data.contains(QLatin1String(key)))
            data.insert(QLatin1String(key), QStringLiteral("***"));
    }
    // Without this check, a "data" that is missing or not an object would appear in the log as an
    // empty object.
    if (reply.value(QLatin1String("data")).isObject())
        reply.insert(QLatin1String("data"), data);
    return QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

} // namespace

bool SignCredentials::isTrustedAddress(const QString& url)
{
    // Strict mode rejects a malformed address instead of repairing it.
    const QUrl address(url, QUrl::StrictMode);
    if (!address.isValid())
        return false;
    const QString scheme = address.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return !address.host().isEmpty();
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = address.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress ip(host);
    return !ip.isNull() && ip.isLoopback();
}

SignCredentials SignCredentials::fetch(const QString& url, const QString& chid, const QString& tag)
{
    SignCredentials answer;
    // Comes before the request is built, so a refused address receives nothing.
    if (!isTrustedAddress(url)) {
        answer.outcome = Outcome::Insecure;
        answer.message = QStringLiteral("签名信息只能通过安全连接(https)获取，请检查服务器地址设置。");
        qDebug().noquote() << QStringLiteral("getSign not sent: %1 is neither https nor this machine").arg(url);
        return answer;
    }
    const QMap<QString, QString> request {
        {QStringLiteral("action"), QStringLiteral("getSign")},
        {QStringLiteral("chid"), chid},
    };
    qDebug().noquote() << QStringLiteral("simplifiedApkReSign send JSON ------- : ")
                              + QString::fromUtf8(QJsonDocument(QJsonObject {{"action", "getSign"}, {"chid", chid}})
                                                      .toJson(QJsonDocument::Compact));
    const PostResult post = Http::Post(url, request, tag, false);
    if (!post.ok()) {
        answer.outcome = Outcome::TransportFailure;
        answer.message = post.errorText;
        return answer;
    }
    return read(post.body, tag);
}

SignCredentials SignCredentials::read(const QByteArray& body, const QString& tag)
{
    SignCredentials answer;
    const ServiceReply reply = ServiceReply::fromBody(body, tag);
    // A body that cannot be parsed cannot be masked either, so only its size is logged.
    if (reply.isMalformed()) {
        qDebug().noquote() << QStringLiteral("simplifiedApkReSign retrun JSON ------- : (%1 bytes, not a reply)")
                                  .arg(body.size());
    } else {
        qDebug().noquote() << QStringLiteral("simplifiedApkReSign retrun JSON ------- : ") + maskedReply(reply.object());
    }
    if (!reply.isSuccess()) {
        answer.outcome = Outcome::Refused;
        answer.message = reply.message();
        return answer;
    }
    const QJsonObject data = reply.dataObject();
    answer.keystoreFile = data.value(QLatin1String("keystorefile")).toString();
    answer.keyAlias = data.value(QLatin1String("keyalias")).toString();
    // The field names mislead: "keypwd" fills the store password and "aliaspwd" the password of
    // the key.
    answer.storePassword = data.value(QLatin1String("keypwd")).toString();
    answer.keyPassword = data.value(QLatin1String("aliaspwd")).toString();
    // A missing or non-text field reads as empty. Without a keystore the other values are useless,
    // so they are cleared and the caller never gets half an answer.
    if (answer.keystoreFile.isEmpty()) {
        answer.outcome = Outcome::Refused;
        answer.message = QStringLiteral("服务器没有返回签名文件。");
        answer.keyAlias.clear();
        answer.storePassword.clear();
        answer.keyPassword.clear();
        return answer;
    }
    answer.outcome = Outcome::Received;
    return answer;
}
