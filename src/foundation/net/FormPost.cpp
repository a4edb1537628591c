/*
 * Encrypts a JSON request into a form body, posts it and holds the calling thread in a local event
 * loop until the reply ends or a total time limit runs out. FormPost::post builds the body and
 * passes it to postBody, which sorts the outcome into time-out, cancellation or the judgement of
 * ReplyWaiter. The helpers at the end read that outcome back from the error code. The state shared
 * between calls is the limit override.
 */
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

// Atomic, because the override may be set in one thread while posts read it in others; 0 means
// that no override is in force.
std::atomic<int> g_limitOverride {0};

} // namespace

void FormPost::setLimitOverride(int ms)
{
    g_limitOverride.store(ms > 0 ? ms : 0);
}

int FormPost::effectiveLimit(int limitMs)
{
    // Read once, so the test and the returned value agree even if the override changes in between.
    // With an override of 200 a limit of 15000 becomes 200; with 0 it stays 15000.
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
    // An empty body stands for a failed encryption: the caller gets EnvelopeFailed and no
    // connection is opened.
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
    bool limitReached = false;
    // The reply is the context, so the connection ends with it. The isRunning() test keeps a late
    // timer from turning a finished reply into a time-out.
    QObject::connect(&limit, &QTimer::timeout, reply.data(), [reply, &limitReached] {
        if (reply && reply->isRunning()) {
            limitReached = true;
            reply->abort();
        }
    });
    limit.start(effectiveLimit(limitMs));

    QEventLoop loop;
    QObject::connect(reply.data(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // User input goes on being handled: the pages guard their actions with a
    // busy flag while they wait.
    if (reply->isRunning())
        loop.exec();
    limit.stop();
    // The loop returned before the reply: the console (or the caller's
    // thread) is ending. The post is given up, and that is no failure of the
    // network to tell anybody.
    const bool cutShort = !limitReached && reply->isRunning();
    // cutShort was worked out before this call, since abort() ends the reply and isRunning() would
    // then be false.
    if (cutShort)
        reply->abort();

    PostResult result;
    // The limit is tested first: its abort() leaves OperationCanceledError on the reply too, and
    // the user would otherwise get no notice of the time-out.
    if (limitReached) {
        result.errorCode = QNetworkReply::TimeoutError;
        result.errorText = ReplyWaiter::failureText(tag, QStringLiteral("请求超时"), result.errorCode);
    } else if (cutShort || reply->error() == QNetworkReply::OperationCanceledError) {
        result.errorCode = QNetworkReply::OperationCanceledError;
        result.errorText = ReplyWaiter::failureText(tag, QStringLiteral("请求已取消。"), result.errorCode);
    } else {
        const ReplyWaiter::Result judged = ReplyWaiter::judge(reply.data(), tag);
        result.errorCode = judged.errorCode;
        result.errorText = judged.errorText;
        // A failed post hands back no part of a body.
        if (judged.ok())
            result.body = judged.body;
    }
    delete reply.data();

    http::detail::logLine(QStringLiteral("************************"));
    http::detail::logLine(QStringLiteral("FUNCTION:\t") + tag + QStringLiteral("\tURL:\t") + url);
    if (cancelled(result))
        http::detail::logLine(QStringLiteral("Cancelled:\n") + result.errorText);
    else if (result.errorCode != 0)
        http::detail::logLine(QStringLiteral("Error_message:\n") + result.errorText);
    else if (!http::detail::isSigningTag(tag))
        http::detail::logLine(QString::fromUtf8(result.body));
    http::detail::logLine(QStringLiteral("************************"));
    return result;
}

bool FormPost::timedOut(const PostResult& result)
{
    return result.errorCode == QNetworkReply::TimeoutError;
}

bool FormPost::cancelled(const PostResult& result)
{
    return result.errorCode == QNetworkReply::OperationCanceledError;
}

QString FormPost::failureNotice(const PostResult& result)
{
    if (cancelled(result))
        return QString();
    return timedOut(result) ? QStringLiteral("网络请求超时!") : result.errorText;
}
