#include "foundation/net/Http.h"

#include "foundation/net/HttpUtil.h"
#include "foundation/net/NetworkSettings.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTime>
#include <QTimer>
#include <QUrl>

namespace {

using http::detail::logLine;

// A line of several items, separated by blanks.
void logItems(const QStringList& items)
{
    logLine(items.join(QLatin1Char(' ')));
}

// Replies that carry keystore passwords or key files stay out of the log.
bool isSigningTag(const QString& tag)
{
    return tag == QLatin1String("GetSign") || tag == QLatin1String("Get_Sign") || tag == QLatin1String("Get_Pem");
}

QString stamped(const QString& stamp, const QString& text)
{
    return QStringLiteral("%1%2%3").arg(QStringLiteral("["), stamp, QStringLiteral("] ")) + text;
}

QString failureText(const QString& tag, const QString& message, int code)
{
    return QStringLiteral("请求功能:\t") + tag + QStringLiteral("\n\n错误信息:\t") + message
        + QStringLiteral("\n\n错误代码:\t") + QString::number(code);
}

// A reply shorter than its Content-Length. Compressed replies are left
// alone: their length counts the bytes before decompression.
bool isTruncated(const QNetworkReply* reply, const QByteArray& body)
{
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() && reply->rawHeader(QByteArrayLiteral("Content-Encoding")).isEmpty()
        && body.size() < length.toLongLong();
}

const char* const kPostSignature = "std::tuple<QByteArray,QString,int> Http::Post(const QString &url, const "
                                   "QMap<QString, QString> &data,const QString &Function_Flag,bool loggin)";

} // namespace

Http::Http(const QString& chid, QObject* parent)
    : QObject(parent)
    , m_chid(chid)
{
}

Http::~Http()
{
    logLine(QStringLiteral("Http.............."));
}

QByteArray Http::split(const QByteArray& message_data, const QString& chid, int size, bool* ok)
{
    return http::detail::splitQuietly(message_data, chid, size, ok);
}

QByteArray Http::encode_c(const char* str, const char* pubkey_path)
{
    return http::detail::encodeQuietly(str, pubkey_path);
}

PostResult Http::Post(const QString& url, const QMap<QString, QString>& data, const QString& Function_Flag,
                      bool loggin)
{
    logLine(QStringLiteral("563 ") + QLatin1String(kPostSignature));

    QByteArray form;
    if (loggin) {
        form = http::plainForm(data);
    } else {
        bool encrypted = false;
        form = http::encryptedForm(data, data.value(QStringLiteral("chid")), &encrypted);
        if (!encrypted) {
            // A request whose pieces could not be encrypted would reach the
            // service as empty pieces; it fails here and is not sent.
            const QString stamp = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
            PostResult result;
            result.errorCode = PostResult::EnvelopeFailed;
            result.errorText = failureText(Function_Flag, http::envelopeFailureReason(), result.errorCode);
            logLine(stamped(stamp, QStringLiteral("FUNCTION:\t") + Function_Flag));
            logLine(stamped(stamp, QStringLiteral("URL:\t") + url));
            logLine(stamped(stamp, QStringLiteral("Error_message:\n") + result.errorText));
            return result;
        }
    }

    logLine(QStringLiteral("563 Post end"));
    logItems({url, Function_Flag});
    return PostBytes(url, http::formBody(form), Function_Flag);
}

PostResult Http::PostBytes(const QString& url, const QByteArray& body, const QString& Function_Flag)
{
    logLine(QStringLiteral("581 ") + QLatin1String(kPostSignature));
    const QString stamp = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));

    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));

    QEventLoop loop;
    QNetworkReply* reply = manager.post(request, body);

    // A peer that accepts the connection and then stays silent must not hold
    // the caller for ever: any traffic restarts the clock.
    const int timeoutMs = postTimeoutMs();
    bool timedOut = false;
    QTimer silence;
    silence.setSingleShot(true);
    silence.setInterval(timeoutMs);
    QObject::connect(&silence, &QTimer::timeout, reply, [&timedOut, reply] {
        timedOut = true;
        reply->abort();
    });
    auto restart = [&silence](qint64, qint64) { silence.start(); };
    QObject::connect(reply, &QNetworkReply::uploadProgress, &silence, restart);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &silence, restart);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    silence.start();
    if (!reply->isFinished())
        loop.exec();
    silence.stop();

    PostResult result;
    result.body = reply->readAll();
    if (timedOut) {
        result.errorCode = QNetworkReply::TimeoutError;
        result.errorText = failureText(
            Function_Flag,
            QStringLiteral("服务器在 %1 秒内没有回应，请求已中止。").arg(timeoutMs / 1000.0, 0, 'f', timeoutMs % 1000 ? 1 : 0),
            result.errorCode);
    } else if (reply->error() == QNetworkReply::NoError && isTruncated(reply, result.body)) {
        // The connection closed before the announced length arrived; the
        // network layer does not always call that an error.
        result.errorCode = QNetworkReply::RemoteHostClosedError;
        result.errorText = failureText(
            Function_Flag,
            QStringLiteral("连接在回复传完之前被关闭（收到 %1 / %2 字节）。")
                .arg(result.body.size())
                .arg(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong()),
            result.errorCode);
    } else {
        result.errorCode = reply->error();
        if (result.errorCode == QNetworkReply::HostNotFoundError)
            result.errorText = QStringLiteral("DNS解析异常，请检查本地网络DNS服务器工作是否正常。");
        else
            result.errorText = failureText(Function_Flag, reply->errorString(), result.errorCode);
    }
    delete reply;

    const bool signing = isSigningTag(Function_Flag);
    logLine(stamped(stamp, QStringLiteral("FUNCTION:\t") + Function_Flag));
    logLine(stamped(stamp, QStringLiteral("URL:\t") + url));
    if (!signing)
        logLine(stamped(stamp, QStringLiteral("RECIVE_DATA:\n") + QString::fromUtf8(result.body)));
    if (result.errorCode != 0)
        logLine(stamped(stamp, QStringLiteral("Error_message:\n") + result.errorText));
    QStringList last {QStringLiteral("581 end")};
    if (!signing)
        last << QString::fromUtf8(result.body);
    last << result.errorText << QString::number(result.errorCode);
    logItems(last);
    return result;
}
