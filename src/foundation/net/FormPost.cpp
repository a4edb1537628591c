#include "foundation/net/FormPost.h"

#include "foundation/net/HttpUtil.h"
#include "foundation/net/ReplyWaiter.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <atomic>

namespace {

std::atomic<int> g_limitOverride {0};

bool isSigningTag(const QString& tag)
{
    return tag == QLatin1String("GetSign") || tag == QLatin1String("Get_Sign") || tag == QLatin1String("Get_Pem");
}

} // namespace

void FormPost::setLimitOverride(int ms)
{
    g_limitOverride.store(ms > 0 ? ms : 0);
}

int FormPost::effectiveLimit(int limitMs)
{
    const int override = g_limitOverride.load();
    return override > 0 ? override : limitMs;
}

QByteArray FormPost::body(const QJsonObject& request, const QString& chid)
{
    bool ok = false;
    const QByteArray envelope = http::detail::splitQuietly(QJsonDocument(request).toJson(QJsonDocument::Compact), chid,
                                                           http::kPieceSize, &ok);
    if (!ok)
        return {};
    return http::formBody(envelope.toBase64());
}

PostResult FormPost::post(const QString& url, const QJsonObject& request, const QString& chid, const QString& tag,
                          int limitMs)
{
    const QByteArray form = body(request, chid);
    if (form.isEmpty()) {
        PostResult refused;
        refused.errorCode = PostResult::EnvelopeFailed;
        refused.errorText = ReplyWaiter::failureText(tag, http::envelopeFailureReason(), PostResult::EnvelopeFailed);
        return refused;
    }
    return postBody(url, form, tag, limitMs);
}

PostResult FormPost::postBody(const QString& url, const QByteArray& body, const QString& tag, int limitMs)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    QPointer<QNetworkReply> reply = manager.post(request, body);

    // The limit counts from the start, not from the last byte: the page is
    // blocked for the whole wait.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, reply.data(), [reply] {
        if (reply && reply->isRunning())
            reply->abort();
    });
    limit.start(effectiveLimit(limitMs));

    QEventLoop loop;
    QObject::connect(reply.data(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // User input goes on being handled: the pages guard their actions with a
    // busy flag while they wait.
    if (reply->isRunning())
        loop.exec();
    limit.stop();

    PostResult result;
    result.body = reply->readAll();
    result.errorCode = reply->error();
    // A connection closed before the announced length is a failed transfer,
    // not a short reply.
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (result.errorCode == QNetworkReply::NoError && length.isValid()
        && reply->rawHeader(QByteArrayLiteral("Content-Encoding")).isEmpty() && result.body.size() < length.toLongLong()) {
        result.errorCode = QNetworkReply::RemoteHostClosedError;
        result.errorText = ReplyWaiter::failureText(
            tag, QStringLiteral("连接在回复传完之前被关闭（收到 %1 / %2 字节）。").arg(result.body.size()).arg(length.toLongLong()),
            result.errorCode);
        result.body.clear();
    } else if (result.errorCode == QNetworkReply::HostNotFoundError) {
        result.errorText = QStringLiteral("DNS解析异常，请检查本地网络DNS服务器工作是否正常。");
        result.body.clear();
    } else if (result.errorCode != QNetworkReply::NoError) {
        const bool timedOut = result.errorCode == QNetworkReply::OperationCanceledError;
        result.errorText = ReplyWaiter::failureText(
            tag, timedOut ? QStringLiteral("请求超时") : reply->errorString(), result.errorCode);
        result.body.clear();
    }
    delete reply.data();

    http::detail::logLine(QStringLiteral("************************"));
    http::detail::logLine(QStringLiteral("FUNCTION:\t") + tag + QStringLiteral("\tURL:\t") + url);
    if (result.errorCode != 0)
        http::detail::logLine(QStringLiteral("Error_message:\n") + result.errorText);
    else if (!isSigningTag(tag))
        http::detail::logLine(QString::fromUtf8(result.body));
    http::detail::logLine(QStringLiteral("************************"));
    return result;
}
