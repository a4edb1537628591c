#include "foundation/net/ReplyWaiter.h"

#include "foundation/net/NetworkFailure.h"
#include "foundation/net/ReplyEnd.h"
#include "foundation/net/StoredReply.h"

#include <QEventLoop>
#include <QNetworkRequest>
#include <QTimer>

namespace {

constexpr int kReplyStopPollMs = 50;

enum class WaitEnd { Finished, Silent, OverLimit, Stopped };

// Whole seconds, or seconds with one decimal (0.5 for 500 ms).
QString secondsText(int ms)
{
    return QString::number(ms / 1000.0, 'f', ms % 1000 ? 1 : 0);
}

// Runs a local event loop until the reply has finished. A stretch of
// `silenceMs` without traffic, `limitMs` (> 0) since the start, or `stop`
// turning true, aborts it.
WaitEnd runUntilEnded(QNetworkReply* reply, int silenceMs, const std::atomic<bool>* stop, int limitMs)
{
    if (reply->isFinished())
        return WaitEnd::Finished;
    WaitEnd end = WaitEnd::Finished;
    QEventLoop loop;
    QTimer silence;
    silence.setSingleShot(true);
    silence.setInterval(qMax(1, silenceMs));
    QObject::connect(&silence, &QTimer::timeout, reply, [&end, reply] {
        end = WaitEnd::Silent;
        reply->abort();
    });
    auto restart = [&silence](qint64, qint64) { silence.start(); };
    QObject::connect(reply, &QNetworkReply::uploadProgress, &silence, restart);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &silence, restart);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Traffic does not restart this one: a reply that trickles in holds the
    // caller as long as one that never comes.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, reply, [&end, reply] {
        end = WaitEnd::OverLimit;
        reply->abort();
    });
    if (limitMs > 0)
        limit.start(limitMs);
    QTimer poll;
    if (stop) {
        poll.setInterval(kReplyStopPollMs);
        QObject::connect(&poll, &QTimer::timeout, reply, [&end, stop, reply] {
            if (stop->load()) {
                end = WaitEnd::Stopped;
                reply->abort();
            }
        });
        poll.start();
    }
    silence.start();
    if (!reply->isFinished() && !(stop && stop->load()))
        loop.exec();
    if (!reply->isFinished()) {
        end = WaitEnd::Stopped;
        reply->abort();
    }
    return end;
}

// The reply ended of itself, not by the abort of the wait.
bool endedBeforeItsAbort(const QNetworkReply* reply)
{
    return reply->isFinished() && reply->error() != QNetworkReply::OperationCanceledError;
}

} // namespace

QString ReplyWaiter::failureText(const QString& tag, const QString& message, int code, int httpStatus)
{
    QString text = QStringLiteral("请求功能:\t") + tag + QStringLiteral("\n\n错误信息:\t") + message
        + QStringLiteral("\n\n错误代码:\t") + QString::number(code);
    if (httpStatus > 0)
        text += QStringLiteral("（服务器返回 HTTP %1）").arg(httpStatus);
    return text;
}

QString ReplyWaiter::silenceText(const QString& tag, int silenceMs)
{
    return failureText(
        tag,
        QStringLiteral("服务器在 %1 秒内没有回应，请求已中止。").arg(secondsText(silenceMs)),
        QNetworkReply::TimeoutError);
}

QString ReplyWaiter::limitText(const QString& tag, int limitMs)
{
    return failureText(tag, QStringLiteral("服务器没有在 %1 秒内答复，请求已中止。").arg(secondsText(limitMs)),
                       QNetworkReply::TimeoutError);
}

ReplyWaiter::Result ReplyWaiter::wait(QNetworkReply* reply, const QString& tag, int silenceMs,
                                      const std::atomic<bool>* stop, int limitMs)
{
    const WaitEnd end = runUntilEnded(reply, silenceMs, stop, limitMs);
    // A reply that had ended by the time its silence or its limit came (in
    // the same pass of the loop) is judged by how it ended: the abort found
    // nothing to abort. A stop stays a stop: the caller that asked for it
    // (a cancelled upload) must hear its cancel, not an outcome.
    if (end == WaitEnd::Finished || (end != WaitEnd::Stopped && endedBeforeItsAbort(reply)))
        return judge(reply, tag);

    Result result;
    // An aborted reply is closed: nothing to read.
    if (reply->isOpen())
        result.body = reply->readAll();
    if (end == WaitEnd::Stopped) {
        result.stopped = true;
        result.errorCode = QNetworkReply::OperationCanceledError;
        result.errorText = failureText(tag, QStringLiteral("上传已取消。"), result.errorCode);
    } else {
        result.errorCode = QNetworkReply::TimeoutError;
        result.errorText = end == WaitEnd::OverLimit ? limitText(tag, limitMs) : silenceText(tag, silenceMs);
    }
    return result;
}

ReplyWaiter::Result ReplyWaiter::judge(QNetworkReply* reply, const QString& tag)
{
    Result result;
    if (reply->isOpen())
        result.body = reply->readAll();
    const QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::RemoteHostClosedError
        || (error == QNetworkReply::NoError && ReplyEnd::isCutOff(reply, result.body))) {
        result.errorCode = ReplyEnd::kCutOffCode;
        result.errorText = failureText(
            tag, ReplyEnd::message(result.body.size(), ReplyEnd::announcedLength(reply)), result.errorCode);
    } else if (error == QNetworkReply::HostNotFoundError) {
        result.errorCode = error;
        result.errorText = QStringLiteral("DNS解析异常，请检查本地网络DNS服务器工作是否正常。");
    } else if (error != QNetworkReply::NoError) {
        result.errorCode = error;
        const QString description = NetworkFailure::describe(reply, result.body);
        result.httpStatus = NetworkFailure::httpErrorStatus(reply);
        if (result.httpStatus > 0)
            result.description = description;
        result.errorText = failureText(tag, description, result.errorCode, result.httpStatus);
    }
    return result;
}

StoredReply* ReplyWaiter::keep(const QNetworkReply* reply, const Result& result)
{
    return StoredReply::copyOf(reply, result.body, QNetworkReply::NetworkError(result.errorCode), result.errorText);
}
