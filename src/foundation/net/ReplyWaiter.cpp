#include "foundation/net/ReplyWaiter.h"

#include "foundation/net/StoredReply.h"

#include <QEventLoop>
#include <QNetworkRequest>
#include <QTimer>

namespace {

constexpr int kStopPollMs = 50;

// A reply shorter than its Content-Length: the connection closed early.
// Compressed replies are left alone: their length counts the bytes before
// decompression.
bool isTruncated(const QNetworkReply* reply, const QByteArray& body)
{
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() && reply->rawHeader(QByteArrayLiteral("Content-Encoding")).isEmpty()
        && body.size() < length.toLongLong();
}

enum class WaitEnd { Finished, Silent, Stopped };

// Runs a local event loop until the reply has finished. A stretch of
// `silenceMs` without traffic, or `stop` turning true, aborts it.
WaitEnd runUntilEnded(QNetworkReply* reply, int silenceMs, const std::atomic<bool>* stop)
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
    QTimer poll;
    if (stop) {
        poll.setInterval(kStopPollMs);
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

} // namespace

QString ReplyWaiter::failureText(const QString& tag, const QString& message, int code)
{
    return QStringLiteral("请求功能:\t") + tag + QStringLiteral("\n\n错误信息:\t") + message
        + QStringLiteral("\n\n错误代码:\t") + QString::number(code);
}

ReplyWaiter::Result ReplyWaiter::wait(QNetworkReply* reply, const QString& tag, int silenceMs,
                                      const std::atomic<bool>* stop)
{
    Result result;
    const WaitEnd end = runUntilEnded(reply, silenceMs, stop);
    const bool timedOut = end == WaitEnd::Silent;
    const bool stopped = end == WaitEnd::Stopped;

    // An aborted reply is closed: nothing to read.
    if (reply->isOpen())
        result.body = reply->readAll();
    result.stopped = stopped;
    if (stopped) {
        result.errorCode = QNetworkReply::OperationCanceledError;
        result.errorText = failureText(tag, QStringLiteral("上传已取消。"), result.errorCode);
    } else if (timedOut) {
        result.errorCode = QNetworkReply::TimeoutError;
        result.errorText = failureText(
            tag,
            QStringLiteral("服务器在 %1 秒内没有回应，请求已中止。").arg(silenceMs / 1000.0, 0, 'f', silenceMs % 1000 ? 1 : 0),
            result.errorCode);
    } else if (reply->error() == QNetworkReply::NoError && isTruncated(reply, result.body)) {
        result.errorCode = QNetworkReply::RemoteHostClosedError;
        result.errorText = failureText(tag,
                                       QStringLiteral("连接在回复传完之前被关闭（收到 %1 / %2 字节）。")
                                           .arg(result.body.size())
                                           .arg(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong()),
                                       result.errorCode);
    } else {
        result.errorCode = reply->error();
        if (result.errorCode == QNetworkReply::HostNotFoundError)
            result.errorText = QStringLiteral("DNS解析异常，请检查本地网络DNS服务器工作是否正常。");
        else if (result.errorCode != 0)
            result.errorText = failureText(tag, reply->errorString(), result.errorCode);
    }
    return result;
}

bool ReplyWaiter::waitUnread(QNetworkReply* reply, int silenceMs)
{
    return runUntilEnded(reply, silenceMs, nullptr) != WaitEnd::Silent;
}

StoredReply* ReplyWaiter::keep(const QNetworkReply* reply, const Result& result)
{
    return StoredReply::copyOf(reply, result.body, QNetworkReply::NetworkError(result.errorCode), result.errorText);
}
