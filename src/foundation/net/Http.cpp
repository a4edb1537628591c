#include "foundation/net/Http.h"

#include "foundation/net/FileTransfer.h"
#include "foundation/net/HttpUtil.h"
#include "foundation/net/NetworkSettings.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTime>
#include <QTimer>
#include <QUrl>

#include <cstdio>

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

// ---- Downloads ----

Http::Http(bool emitDowned, QObject* parent)
    : QObject(parent)
    , m_emitDowned(emitDowned)
{
}

Http::Http(const char* chid, QObject* parent)
    : Http(QString::fromUtf8(chid), parent)
{
}

QNetworkAccessManager* Http::downloadManager()
{
    if (!m_downloadManager)
        m_downloadManager = new QNetworkAccessManager(this);
    return m_downloadManager;
}

bool Http::DownLoad(const QString& url, const QString& filePath, int index, int timeoutMs)
{
    std::fputs(qPrintable(QStringLiteral(" Http::DownLoad") + url + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
    return runDownload(url, filePath, index, timeoutMs, true);
}

bool Http::DownLoadFile(const QString& url, const QString& filePath)
{
    return runDownload(url, filePath, m_downloadIndex, 0, false);
}

void Http::abortDownload()
{
    if (m_transfer && m_transfer->isRunning())
        m_transfer->abort(QNetworkReply::OperationCanceledError, QStringLiteral("下载已取消。"));
}

bool Http::runDownload(const QString& url, const QString& filePath, int index, int timeoutMs, bool withProgress)
{
    // A download of this object that still waits further up the stack is
    // given up first, so that none of its notices touch the new one.
    if (m_transfer) {
        if (m_transfer->isRunning())
            m_transfer->abort(QNetworkReply::OperationCanceledError, QStringLiteral("被新的下载取代。"));
        m_transfer->deleteLater();
    }

    m_downloadFailed = false;
    m_downloadErrorCode = 0;
    m_downloadErrorString.clear();
    m_downloadPath = filePath;
    m_downloadIndex = index;

    QPointer<FileTransfer> transfer = new FileTransfer(downloadManager(), this);
    m_transfer = transfer;
    if (withProgress)
        connect(transfer, &FileTransfer::progress, this, &Http::Slot_DownProgress);
    connect(transfer, &FileTransfer::failed, this, &Http::Slot_Error);
    connect(transfer, &FileTransfer::finished, this, &Http::SLOt_DownFinish);

    if (!transfer->start(url, filePath)) {
        Slot_Error(transfer->errorCode(), transfer->errorString());
        SLOt_DownFinish();
        return false;
    }

    QEventLoop loop;
    connect(transfer, &FileTransfer::finished, &loop, &QEventLoop::quit);
    connect(transfer, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    if (timeoutMs > 0) {
        connect(&limit, &QTimer::timeout, transfer, [transfer, timeoutMs] {
            // The transfer is stopped, not left running behind a caller
            // that has moved on.
            transfer->abort(QNetworkReply::TimeoutError,
                            QStringLiteral("下载在 %1 秒内没有完成，已中止。").arg(timeoutMs / 1000.0, 0, 'f',
                                                                                timeoutMs % 1000 ? 1 : 0));
        });
        limit.start(timeoutMs);
    }
    if (transfer->isRunning())
        loop.exec();
    limit.stop();
    return transfer && transfer->succeeded();
}

void Http::Slot_DownProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    if (bytesTotal > 0) {
        const QString prefix = QStringLiteral(" %1%2%3").arg(
            QStringLiteral("["), QTime::currentTime().toString(QStringLiteral("hh:mm:ss")), QStringLiteral("] "));
        logLine(prefix + QStringLiteral("下载进度:\t") + QFileInfo(m_downloadPath).fileName() + QLatin1Char('\t')
                + QString::number(bytesReceived * 100 / bytesTotal));
    }
    emit Signal_Download_Bar(m_downloadIndex, bytesReceived, bytesTotal);
}

void Http::SLOt_DownFinish()
{
    if (m_emitDowned)
        emit Signal_Downed(m_downloadIndex);
}

void Http::Slot_Error(int code, const QString& text)
{
    m_downloadFailed = true;
    m_downloadErrorCode = code;
    m_downloadErrorString = text;
    const QString rule = QStringLiteral("******************DownLoad_Error*******************");
    logLine(rule);
    logLine(QStringLiteral("true"));
    logLine(text);
    logLine(QString::number(code));
    logLine(rule);
}
