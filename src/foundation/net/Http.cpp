/*
 * Sends form posts, uploads files whole or in pieces, and downloads into files, mostly through
 * calls that block until the transfer ends. An upload starts with beginUpload; each pieceUpload
 * then asks the service for its piece, posts it if needed and counts it, and the call that
 * completes the count sends the merge. m_uploadLock guards the session they share, and m_abort,
 * derived from a cancel or a first failure, stops their waits. Ends of uploads reach the page as
 * replies through handOut. Downloads go through beginDownload, which keeps one FileTransfer at a
 * time and gives up the one before it.
 */
#include "foundation/net/Http.h"

#include "foundation/FileProblem.h"
#include "foundation/Helpers.h"
#include "foundation/net/FileTransfer.h"
#include "foundation/net/HttpUtil.h"
#include "foundation/net/NetworkFailure.h"
#include "foundation/net/NetworkSettings.h"
#include "foundation/net/PiecePost.h"
#include "foundation/net/ReplyWaiter.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/net/StoredReply.h"
#include "foundation/transfer/FileMd5Cache.h"
#include "foundation/transfer/UploadState.h"
#include "foundation/widgets/QueuedMsgBox.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTime>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

using http::detail::isSigningTag;
using http::detail::logLine;

// A line of several items, separated by blanks.
void logItems(const QStringList& items)
{
    logLine(items.join(QLatin1Char(' ')));
}

// Members that are secrets wherever a reply carries them (the account's
// secret key of "basicinfo", keystore passwords).
bool isSecretMember(const QString& key)
{
    return key == QLatin1String("seckey") || key == QLatin1String("keypwd") || key == QLatin1String("aliaspwd");
}

// Replaces secret members at any depth and tells whether it found one. Qt's JSON containers are
// values, so a changed inner value has to be written back at each level. {"a":[{"seckey":"x"}]}
// becomes {"a":[{"seckey":"***"}]}: the array's object is changed first, then the array, then the
// outer object.
bool maskSecrets(QJsonValue& value)
{
    bool masked = false;
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (isSecretMember(it.key())) {
                // The whole value goes, whatever its type; an object or array under such a name is
                // not searched further.
                it.value() = QStringLiteral("***");
                masked = true;
            } else {
                QJsonValue inner = it.value();
                if (maskSecrets(inner)) {
                    it.value() = inner;
                    masked = true;
                }
            }
        }
        value = object;
    } else if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (int i = 0; i < array.size(); ++i) {
            QJsonValue inner = array.at(i);
            if (maskSecrets(inner)) {
                array[i] = inner;
                masked = true;
            }
        }
        value = array;
    }
    return masked;
}

// The reply as the log shows it: unchanged, unless it holds a secret member.
QString replyForLog(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return QString::fromUtf8(body);
    QJsonValue value(document.object());
    if (!maskSecrets(value))
        return QString::fromUtf8(body);
    // Written anew from the parsed object, so a masked reply may differ from the received bytes in
    // spacing and in the order of its members.
    return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

// With the stamp "12:30:05" the text "URL:\tx" becomes "[12:30:05] URL:\tx".
QString stamped(const QString& stamp, const QString& text)
{
    return QStringLiteral("%1%2%3").arg(QStringLiteral("["), stamp, QStringLiteral("] ")) + text;
}

// Only text for the log: Post and PostBytes write it with different numbers in front, and nothing
// ties it to the parameters they take.
const char* const kPostSignature = "std::tuple<QByteArray,QString,int> Http::Post(const QString &url, const "
                                   "QMap<QString, QString> &data,const QString &Function_Flag,bool loggin)";

} // namespace

Http::Http(const QString& chid, QObject* parent)
    : QObject(parent)
    , m_chid(chid)
{
    // Pages connect the upload signals across threads, some by signature text.
    qRegisterMetaType<QNetworkReply*>("QNetworkReply*");
    qRegisterMetaType<Http*>("Http*");
}

Http::~Http()
{
    logLine(QStringLiteral("Http.............."));
    // A consumer of a running upload may be inside this object.
    upload::abandon(this);
    // A reply that was deleted elsewhere has turned its QPointer null, and deleting null does
    // nothing, so no reply is freed twice.
    for (const QPointer<QNetworkReply>& reply : qAsConst(m_handedReplies))
        delete reply.data();
    m_handedReplies.clear();
}

// Returns a copy taken under the lock, because setChid may replace the string while an upload
// thread asks for it.
QString Http::chid() const
{
    QMutexLocker locker(&m_uploadLock);
    return m_chid;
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
                      bool loggin, int limitMs, const std::atomic<bool>* stop)
{
    logLine(QStringLiteral("563 ") + QLatin1String(kPostSignature));

    QByteArray form;
    // `loggin` picks the form: true sends the members as they are, false encrypts them under the
    // "chid" member of `data`, not under the chid of this object.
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
            result.errorText = ReplyWaiter::failureText(Function_Flag, http::envelopeFailureReason(), result.errorCode);
            logLine(stamped(stamp, QStringLiteral("FUNCTION:\t") + Function_Flag));
            logLine(stamped(stamp, QStringLiteral("URL:\t") + url));
            logLine(stamped(stamp, QStringLiteral("Error_message:\n") + result.errorText));
            return result;
        }
    }

    logLine(QStringLiteral("563 Post end"));
    logItems({url, Function_Flag});
    return PostBytes(url, http::formBody(form), Function_Flag, limitMs, stop);
}

PostResult Http::PostBytes(const QString& url, const QByteArray& body, const QString& Function_Flag, int limitMs,
                           const std::atomic<bool>* stop)
{
    logLine(QStringLiteral("581 ") + QLatin1String(kPostSignature));
    // Taken before the wait, so the log lines below carry the time of sending and not that of the
    // answer.
    const QString stamp = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));

    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));

    QNetworkReply* reply = manager.post(request, body);

    // A peer that accepts the connection and then stays silent must not hold
    // the caller for ever: any traffic restarts the clock.
    const ReplyWaiter::Result waited = ReplyWaiter::wait(reply, Function_Flag, postTimeoutMs(), stop, limitMs);
    PostResult result;
    result.body = waited.body;
    result.errorCode = waited.errorCode;
    // The log's last line carries an error text even after a success.
    result.errorText = waited.ok()
        ? ReplyWaiter::failureText(Function_Flag, NetworkFailure::describe(QNetworkReply::NoError), 0)
        : waited.errorText;
    // The body and the error were copied out above. The reply goes while its manager, a local of
    // this call, still exists.
    delete reply;

    // For a signing request the reply stays out of both places that log it, the RECIVE_DATA line
    // and the closing line; the error text and code are still written.
    const bool signing = isSigningTag(Function_Flag);
    const QString logged = signing ? QString() : replyForLog(result.body);
    logLine(stamped(stamp, QStringLiteral("FUNCTION:\t") + Function_Flag));
    logLine(stamped(stamp, QStringLiteral("URL:\t") + url));
    if (!signing)
        logLine(stamped(stamp, QStringLiteral("RECIVE_DATA:\n") + logged));
    if (result.errorCode != 0)
        logLine(stamped(stamp, QStringLiteral("Error_message:\n") + result.errorText));
    QStringList last {QStringLiteral("581 end")};
    if (!signing)
        last << logged;
    last << result.errorText << QString::number(result.errorCode);
    logItems(last);
    return result;
}

// ---------------------------------------------------------------------------
// Piece upload and whole-file posts
// ---------------------------------------------------------------------------

namespace {

// How many handed-out replies keepReply holds before it lets the oldest go.
constexpr int kKeptReplies = 8;

// The "status" value that marks a merge request. PostFile and PostMerge compare with it to leave
// out the file part, and postMultipart compares with it to choose the tag of the wait.
const QString kMergeStatus = QStringLiteral("chunksMerge");

// What a piece that failed every attempt tells the user: how the server
// answered its last attempt, where it answered; else the network's failure.
QString pieceFailureMessage(const ReplyWaiter::Result& last)
{
    if (last.httpStatus > 0)
        return QStringLiteral("分片上传失败。") + last.description;
    if (last.ok())
        return QStringLiteral("分片上传被服务器拒绝：") + ServiceReply::fromBody(last.body, QStringLiteral("Upload")).message();
    return QStringLiteral("因网络问题上传失败，请关闭工具后重新打开上传");
}

// A piece that the upload wrote and cannot read back: which, and why.
QString pieceUnreadableMessage(const QString& piecePath)
{
    return QStringLiteral("分片文件读取失败，上传已停止：%1（%2）").arg(piecePath, FileProblem::whyUnreadable(piecePath));
}

// Waits `milliseconds`, or less when `stop` turns true, keeping the calling
// thread's events going.
void pause(int milliseconds, const std::atomic<bool>& stop)
{
    QElapsedTimer clock;
    clock.start();
    while (!stop.load() && clock.elapsed() < milliseconds) {
        QEventLoop loop;
        // Waits in slices of at most 50 ms, so `stop` is noticed soon after it turns true. A pause
        // of 120 ms runs as about 50, 50 and 20.
        QTimer::singleShot(qMin<qint64>(50, milliseconds - clock.elapsed()), &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// The failed reply by which an upload's end that no server answered reaches
// the page: `kind` and `gaveUp` as UploadEnd::read tells them, `message` as
// its reason.
StoredReply* failedUploadReply(const QUrl& url, const QString& message, UploadEnd::Kind kind, bool gaveUp)
{
    // Only a cancel gets OperationCanceledError; the other kinds share UnknownNetworkError. The
    // two attributes therefore carry what the error code alone cannot tell apart.
    StoredReply* reply = StoredReply::failure(
        url, kind == UploadEnd::Cancelled ? QNetworkReply::OperationCanceledError : QNetworkReply::UnknownNetworkError,
        message);
    reply->setReplyAttribute(UploadEnd::kKindAttribute, int(kind));
    reply->setReplyAttribute(UploadEnd::kGaveUpAttribute, gaveUp);
    return reply;
}

// The delay grows by one base with each attempt and stops at ten. With a base of 500 ms, attempt 0
// waits 500, attempt 3 waits 2000 and attempt 12 waits 5000 instead of 6500. The product is taken
// in 64 bits so that it cannot overflow an int.
int retryDelayMs(int attempt)
{
    const int base = pieceRetryDelayMs();
    return int(qMin<qint64>(qint64(base) * (attempt + 1), qint64(base) * 10));
}

} // namespace

// What one multipart post came to. At most one of the two flags is set; then `result` holds the
// error and `kept` stays null. Whoever receives the outcome owns `kept` and must hand it out or
// delete it.
struct Http::MultipartOutcome {
    ReplyWaiter::Result result;
    bool unreadable = false;     // the file could not be opened: nothing was sent
    bool envelopeFailed = false; // the request could not be encrypted: nothing was sent
    StoredReply* kept = nullptr; // a copy of the reply, when asked for

    bool sent() const { return !unreadable && !envelopeFailed; }
    // How a post of `filePath` that sent nothing ends: no drop that another
    // try could mend. The account's key, or the file that is there and
    // cannot be read, must be seen to first; a file that is gone is refused.
    UploadEnd notSent(const QString& filePath) const
    {
        if (!envelopeFailed)
            return UploadEnd::fileNotRead(filePath, result.errorText);
        UploadEnd end;
        end.kind = UploadEnd::LocalFailure;
        end.message = http::envelopeFailureReason();
        return end;
    }
    // The service took the post: transport worked and "code" is "0".
    bool accepted() const
    {
        return sent() && result.ok() && ServiceReply::fromBody(result.body, QString()).isSuccess();
    }
};

// postMultipart encrypts with this value, read anew for each post, so a change in the middle of an
// upload also changes the key of the pieces still to come.
void Http::setChid(const QString& chid)
{
    QMutexLocker locker(&m_uploadLock);
    m_chid = chid;
}

// The name by which the piece checks and the merge refer to the same upload: the MD5 of the joined
// texts as 32 hex digits. For chid "7", file MD5 "ab" and 10 bytes the hashed text is "7ab110".
// The same file under the same chid gives the same name again, which lets a later run find its
// earlier pieces. Changing the order or the "1" would name a different upload.
QString Http::uploadName(const QString& chid, const QString& fileMd5, qint64 totalSize)
{
    const QString text = chid + fileMd5 + QStringLiteral("1") + QString::number(totalSize);
    return QString::fromLatin1(QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Md5).toHex());
}

// The piece is held when "code" is a single digit from 1 to 9, as text or as a number. "3" and 3
// say yes; "0", "10", 2.5, a missing code and a body that is no JSON object say no. A wrong no
// costs one needless post, while a wrong yes would leave a piece out of the merge.
bool Http::chunkCheckSaysHeld(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return false;
    const QJsonValue code = document.object().value(QLatin1String("code"));
    if (code.isString()) {
        const QString text = code.toString();
        return text.size() == 1 && text.at(0) >= QLatin1Char('1') && text.at(0) <= QLatin1Char('9');
    }
    if (code.isDouble()) {
        const double number = code.toDouble();
        return number >= 1 && number <= 9 && number == std::floor(number);
    }
    return false;
}

// Must run before the pieces of an upload: it drops the counted pieces and the failure of the run
// before, and an earlier cancel with them. `reading` is the state of the file that pieceUpload
// compares with before the merge.
void Http::beginUpload(const FileStamp& reading, bool checked)
{
    QMutexLocker locker(&m_uploadLock);
    m_session = Session();
    m_session.reading = reading;
    // A check counts only together with a valid stamp, since without one nothing could show that
    // the file changed after it.
    m_session.checked = checked && reading.isValid();
    m_cancelled = false;
    refreshAbort();
}

// Clears both causes of m_abort. Left set, they would make the next pieceUpload return at its
// first line unless beginUpload ran before it. The counter and the set of counted pieces stay as
// they are until beginUpload.
void Http::endUpload()
{
    QMutexLocker locker(&m_uploadLock);
    m_cancelled = false;
    m_session.failed = false;
    refreshAbort();
}

bool Http::uploadCancelled() const
{
    QMutexLocker locker(&m_uploadLock);
    return m_cancelled;
}

void Http::cancelUpload()
{
    QMutexLocker locker(&m_uploadLock);
    m_cancelled = true;
    refreshAbort();
    // Whole-file posts wait on a flag of their own, which is raised only while one of them runs;
    // PostFile clears it when the first of them starts.
    if (m_filePosts > 0)
        m_filePostAbort = true;
}

QString Http::cancelledMessage()
{
    return QStringLiteral("上传已取消");
}

// Call with m_uploadLock held, after each change of m_cancelled or m_session.failed. The waits
// read m_abort without the lock, so it has to follow the two at once.
void Http::refreshAbort()
{
    m_abort = m_cancelled || m_session.failed;
}

// The first failure of an upload wins. When several pieces fail together, one call marks the
// session, tells the page and returns true; the others find the mark and return false without a
// signal. Marking also raises m_abort, which stops the remaining pieces.
bool Http::reportUploadFailure(int index, const QString& message, UploadEnd::Kind kind, bool gaveUp)
{
    {
        QMutexLocker locker(&m_uploadLock);
        if (m_session.failed)
            return false;
        m_session.failed = true;
        refreshAbort();
    }
    // The lock has been released by now: the signals sent below may run slots that call back into
    // this object.
    upload::markReported(this);
    handOutFailure(index, message, kind, gaveUp);
    return true;
}

// Unlike reportUploadFailure this leaves the session unmarked, so it stops no running piece, and
// two calls give two notices.
void Http::refuseUpload(int index, const QString& message, UploadEnd::Kind kind)
{
    handOutFailure(index, message, kind, false);
}

void Http::handOutFailure(int index, const QString& message, UploadEnd::Kind kind, bool gaveUp)
{
    logLine(QStringLiteral("upload failed: ") + message);
    emit Signal_uploadFailed(index, message);
    // The URL is empty because no server gave this answer. The plain text signal has gone out
    // before it, so a page that listens to both gets the message first and the reply second.
    handOut(index, failedUploadReply(QUrl(), message, kind, gaveUp), false);
}

// Takes ownership of `reply`, which must not be deleted by the caller afterwards. Must be called
// in the thread the reply lives in, since a QObject can only be moved away from its own thread.
void Http::handOut(int index, QNetworkReply* reply, bool asMergeReply)
{
    // The page reads the reply in its own thread, after the worker that
    // made it may be gone.
    if (reply->thread() != thread())
        reply->moveToThread(thread());
    // Queued before the signal, so the reply is kept before the page sees it.
    if (QThread::currentThread() == thread())
        keepReply(reply, asMergeReply);
    else
        QMetaObject::invokeMethod(this, [this, reply, asMergeReply] { keepReply(reply, asMergeReply); },
                                  Qt::QueuedConnection);
    logLine(QStringLiteral("Slot_Finish"));
    // The same reply goes out twice, with the row index and without it, for pages that listen to
    // one or the other.
    emit Signal_Finish(index, reply);
    emit Signal_fastenFinish(reply);
}

// Holds the latest eight replies: when the ninth arrives the first is released. A page may read a
// reply after its slot returned, but only until eight newer ones have come.
void Http::keepReply(QNetworkReply* reply, bool asMergeReply)
{
    m_handedReplies.append(reply);
    while (m_handedReplies.size() > kKeptReplies) {
        const QPointer<QNetworkReply> oldest = m_handedReplies.takeFirst();
        // Null when the page has deleted the reply itself. deleteLater() leaves a reply intact for
        // a slot further up the stack that is still reading it.
        if (oldest)
            oldest->deleteLater();
    }
    if (asMergeReply)
        m_mergeReply = reply;
}

void Http::Slot_Upload_Bar(qint64 bytesSent, qint64 bytesTotal)
{
    // postMultipart stores the row in m_index before it sends, since the progress notice carries
    // byte counts only.
    emit Signal_Upload_Bar(m_index.load(), bytesSent, bytesTotal);
    emit Signal_fastenUploadBar(bytesSent, bytesTotal);
}

void Http::Slot_Finish()
{
    logLine(QStringLiteral("Slot_Finish"));
    // sender() is set only while a signal of the reply runs this slot; after a direct call the
    // signals would carry a null reply.
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    emit Signal_Finish(m_index.load(), reply);
    emit Signal_fastenFinish(reply);
}

void Http::Slot_updateIndexRow()
{
    logLine(QStringLiteral("Slot_updateIndexRow:index row updata"));
}

// Passes the reply on without keepReply, so it stays with its present owner. m_mergeReply is
// written only in this object's thread, as in keepReply.
void Http::readNetreplySlot(QNetworkReply* reply)
{
    logLine(QStringLiteral("Slot_Finish"));
    if (QThread::currentThread() == thread())
        m_mergeReply = reply;
    emit Signal_Finish(m_index.load(), reply);
    emit Signal_fastenFinish(reply);
}

// One multipart post of an optional file and the encrypted `data`, by one of two ways. PiecePost
// sends it when `direct` is asked for, a file goes along and the address suits it; otherwise Qt's
// own multipart does. Both put the file part before the data part and use the same disposition
// texts, so the service gets the same form either way. Only the second way fills `kept`.
// `silenceMs` and `stop` go to the wait of whichever is used.
Http::MultipartOutcome Http::postMultipart(const QString& url, const QMap<QString, QString>& data,
                                           const QString& filePath, int index, bool withFile, bool progress,
                                           bool direct, int silenceMs, const std::atomic<bool>* stop)
{
    MultipartOutcome outcome;
    m_index = index;
    logLine(QStringLiteral("627 发送 Post 请求.............."));
    // The map and the body stay out of the log: they carry the request.
    logItems({QStringLiteral("Post.............."), url, QString::number(index), filePath});

    bool encrypted = false;
    // The key is the chid of this object, whereas Post and checkPiece use the "chid" member of the
    // map. An upload therefore needs setChid or the constructor to have set the same value.
    const QByteArray text = http::encryptedForm(data, chid(), &encrypted);
    if (!encrypted) {
        outcome.envelopeFailed = true;
        outcome.result.errorCode = PostResult::EnvelopeFailed;
        outcome.result.errorText =
            ReplyWaiter::failureText(QStringLiteral("Upload"), http::envelopeFailureReason(), PostResult::EnvelopeFailed);
        return outcome;
    }

    const QByteArray fileDisposition = QByteArrayLiteral("form-data; name=\"file\";  filename=\"")
        + QFileInfo(filePath).fileName().toUtf8() + '"';
    const QByteArray dataDisposition = QByteArrayLiteral("form-data; name=\"data\"");
    const QUrl target(url, QUrl::TolerantMode);
    if (direct && withFile && PiecePost::canPost(target)) {
        // Opens the file only to see whether it can be read, and closes it at once; PiecePost gets
        // the path. An unreadable file is thus told apart from a failed transfer before anything
        // is sent.
        if (!QFile(filePath).open(QIODevice::ReadOnly)) {
            logItems({QStringLiteral("打开文件失败.............."), filePath});
            outcome.unreadable = true;
            outcome.result.errorCode = QNetworkReply::UnknownContentError;
            outcome.result.errorText = FileProblem::openFailedText(filePath);
            return outcome;
        }
        // Each part has its headers and then either bytes or a path: the file part leaves the
        // bytes empty, the data part the path.
        QList<PiecePost::Part> parts;
        parts.append({{QByteArrayLiteral("Content-Type: application/ipa"),
                       QByteArrayLiteral("Content-Disposition: ") + fileDisposition},
                      QByteArray(),
                      filePath});
        parts.append({{QByteArrayLiteral("Content-Disposition: ") + dataDisposition}, text, QString()});
        // Left empty when no progress is wanted, so that no progress signal is sent for this post.
        std::function<void(qint64, qint64)> onProgress;
        if (progress)
            onProgress = [this](qint64 sent, qint64 total) { Slot_Upload_Bar(sent, total); };
        outcome.result = PiecePost::post(target, parts, QStringLiteral("Upload"), silenceMs, stop, onProgress);
        return outcome;
    }

    auto* multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    if (withFile) {
        // The multipart owns the file, so the delete in the failure branch closes and frees both.
        auto* file = new QFile(filePath, multiPart);
        if (!file->open(QIODevice::ReadOnly)) {
            logItems({QStringLiteral("打开文件失败.............."), filePath});
            delete multiPart;
            outcome.unreadable = true;
            outcome.result.errorCode = QNetworkReply::UnknownContentError;
            outcome.result.errorText = FileProblem::openFailedText(filePath);
            return outcome;
        }
        logItems({QStringLiteral("发送 Post 请求  void Http::Post 打开文件成功.............."), filePath});
        QHttpPart filePart;
        filePart.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/ipa"));
        filePart.setRawHeader(QByteArrayLiteral("Content-Disposition"), fileDisposition);
        // The part reads from the file while the request runs and does not own it, so the file has
        // to stay open until the reply is done.
        filePart.setBodyDevice(file);
        multiPart->append(filePart);
    }
    QHttpPart dataPart;
    dataPart.setRawHeader(QByteArrayLiteral("Content-Disposition"), dataDisposition);
    dataPart.setBody(text);
    multiPart->append(dataPart);

    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.post(QNetworkRequest(target), multiPart);
    // From here the reply owns the multipart and, through it, the file: deleting the reply below
    // frees all three, and not before the transfer has ended.
    multiPart->setParent(reply);
    if (progress && withFile)
        connect(reply, &QNetworkReply::uploadProgress, reply,
                [this](qint64 sent, qint64 total) { Slot_Upload_Bar(sent, total); });
    const bool merge = data.value(QStringLiteral("status")) == kMergeStatus;
    outcome.result =
        ReplyWaiter::wait(reply, merge ? QStringLiteral("Merge") : QStringLiteral("Upload"), silenceMs, stop);
    // The reply cannot outlive the manager, which is a local of this call. What the page may read
    // later is a copy.
    outcome.kept = ReplyWaiter::keep(reply, outcome.result);
    delete reply;
    return outcome;
}

// Asks the service whether it holds the piece and returns its answer. A failed encryption, a
// network error and a stop all give an empty array, which chunkCheckSaysHeld takes for a no: in
// doubt the piece is sent, never skipped.
QByteArray Http::checkPiece(const QString& url, const QMap<QString, QString>& data)
{
    bool encrypted = false;
    const QByteArray text = http::encryptedForm(data, data.value(QStringLiteral("chid")), &encrypted);
    if (!encrypted)
        return QByteArray();
    const QUrl target(url, QUrl::TolerantMode);
    ReplyWaiter::Result result;
    if (PiecePost::canPost(target)) {
        result = PiecePost::postForm(target, http::formBody(text), QStringLiteral("Check"), pieceTimeoutMs(), &m_abort);
    } else {
        QNetworkAccessManager manager;
        QNetworkRequest request(target);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        // Declared after the manager and so destroyed before it, which keeps the reply from being
        // deleted twice.
        std::unique_ptr<QNetworkReply> reply(manager.post(request, http::formBody(text)));
        result = ReplyWaiter::wait(reply.get(), QStringLiteral("Check"), pieceTimeoutMs(), &m_abort);
    }
    if (!result.ok()) {
        logLine(QStringLiteral("Check: ") + result.errorText);
        return QByteArray();
    }
    return result.body;
}

// Counts a piece once however often it is confirmed. If piece 3 of 4 were counted twice, the
// counter would reach 4 with one piece still missing and the merge would start too early. The
// signal goes out under the lock, so the counts leave in rising order, and a directly connected
// slot runs while the lock is held.
void Http::countPiece(int pieceIndex, int index, qint64 pieceCount)
{
    QMutexLocker locker(&m_uploadLock);
    if (m_session.counted.contains(pieceIndex))
        return;
    m_session.counted.insert(pieceIndex);
    ++m_session.counter;
    emit pieceProgressSig(m_session.counter, index, pieceCount);
}

// Posts a whole file and returns the body of the answer. The page gets a reply by signal only
// after a failure or for a merge; after a plain success the returned body is all there is. An
// empty result also stands for a post that sent nothing, whose reason is in the reply handed out.
QByteArray Http::PostFile(const QString& url, const QMap<QString, QString>& data, const QString& filePath, int index)
{
    const bool merge = data.value(QStringLiteral("status")) == kMergeStatus;
    {
        QMutexLocker locker(&m_uploadLock);
        // Only the first of several overlapping posts lowers the flag. A second one that starts
        // after a cancel must not undo that cancel for the first.
        if (m_filePosts++ == 0)
            m_filePostAbort = false;
    }
    MultipartOutcome outcome =
        postMultipart(url, data, filePath, index, !merge, true, false, postTimeoutMs(), &m_filePostAbort);
    {
        QMutexLocker locker(&m_uploadLock);
        --m_filePosts;
    }
    if (!outcome.sent()) {
        const UploadEnd end = outcome.notSent(filePath);
        handOut(index, failedUploadReply(QUrl(url), end.message, end.kind, false), false);
        return QByteArray();
    }
    // `kept` changes hands here in either case: the page gets it through handOut, or it is deleted
    // because nobody will read it.
    if (!outcome.result.ok() || merge) {
        handOut(index, outcome.kept, false);
    } else {
        delete outcome.kept;
    }
    return outcome.result.body;
}

// Its result reaches the caller only by signal. A post that sent nothing gives a made-up failed
// reply, any other the copy of the real one, and both are kept as the merge reply.
void Http::PostMerge(const QString& url, const QMap<QString, QString>& data, const QString& filePath, int index)
{
    const bool merge = data.value(QStringLiteral("status")) == kMergeStatus;
    MultipartOutcome outcome = postMultipart(url, data, filePath, index, !merge, false, false, postTimeoutMs(), &m_abort);
    // Marked before either handOut, because both branches tell the page how the upload ended.
    upload::markReported(this);
    if (!outcome.sent()) {
        const UploadEnd end = outcome.notSent(filePath);
        handOut(index, failedUploadReply(QUrl(url), end.message, end.kind, false), true);
        return;
    }
    logItems({QStringLiteral("chunksMerge:"), QString::number(outcome.result.errorCode),
              QString::fromUtf8(outcome.result.body)});
    handOut(index, outcome.kept, true);
}

// Brings one piece to the service and, if it was the last one missing, joins them all. The steps
// are the MD5 of the file, the check, the post with its retries, the count and the merge test.
// False means the upload was stopped or has failed; true means this call met no failure of its
// own, and the result of a merge comes by signal. Calls may overlap in several threads, since the
// count and the merge decision are made under m_uploadLock.
bool Http::pieceUpload(const QString& url, const QString& piecePath, const QString& filePath, int index,
                       const QString& part, const QString& chid, int pieceIndex, qint64 pieceCount,
                       qint64 totalSize, int nosdk, const QString& pieceMd5)
{
    if (m_abort)
        return false;
    m_index = index;

    // The whole file's MD5 is needed for every piece, so it is asked of a cache. An empty result
    // means either a stop or a file that could not be read, and m_abort tells the two apart below.
    const QString fileMd5 = FileMd5Cache::instance().md5(filePath, &m_abort);
    if (fileMd5.isEmpty()) {
        if (!m_abort) {
            const UploadEnd end = UploadEnd::fileNotRead(filePath, QStringLiteral("文件读取失败，上传已停止：%1").arg(filePath));
            reportUploadFailure(index, end.message, end.kind);
        }
        return false;
    }
    emit Signal_fastenStart(fileMd5);
    const QString name = uploadName(chid, fileMd5, totalSize);

    // A pieceIndex above pieceCount transfers nothing and goes straight to the merge test.
    if (pieceIndex <= pieceCount) {
        const qint64 pieceSize = QFileInfo(piecePath).size();
        QString blockMd5 = pieceMd5;
        // The caller may hand in the piece's MD5 and save a second reading; without one it is
        // computed from the piece file. If it is still empty, the piece could not be read and the
        // upload ends.
        if (blockMd5.isEmpty()) {
            quint32 blockSize = kFileMd5BlockSize;
            blockMd5 = getFileMd5(piecePath, blockSize);
        }
        if (blockMd5.isEmpty()) {
            reportUploadFailure(index, pieceUnreadableMessage(piecePath), UploadEnd::LocalFailure);
            return false;
        }

        // Used for the first question and again after every failed attempt, so both ask for
        // exactly the same piece.
        QMap<QString, QString> check;
        check.insert(QStringLiteral("part"), part);
        check.insert(QStringLiteral("status"), QStringLiteral("chunkCheck"));
        check.insert(QStringLiteral("name"), name);
        check.insert(QStringLiteral("chunkSize"), QString::number(pieceSize));
        check.insert(QStringLiteral("chunkIndex"), QString::number(pieceIndex));
        check.insert(QStringLiteral("time"), QStringLiteral("1"));
        check.insert(QStringLiteral("md5"), fileMd5);
        check.insert(QStringLiteral("blckmd5"), blockMd5);
        check.insert(QStringLiteral("chid"), chid);

        // This is how an interrupted upload resumes: a piece already held is counted without being
        // sent, and its progress bar jumps to full size.
        if (chunkCheckSaysHeld(checkPiece(url, check))) {
            logItems({QStringLiteral("第"), QString::number(pieceIndex), QStringLiteral("片已在服务器")});
            countPiece(pieceIndex, index, pieceCount);
            emit Signal_breakUploadBar(index, pieceSize, pieceSize);
        } else {
            // An aborted check also comes back empty and looks like a no; without this test a
            // cancelled upload would still begin to post.
            if (m_abort)
                return false;
            QMap<QString, QString> piece;
            piece.insert(QStringLiteral("part"), part);
            piece.insert(QStringLiteral("size"), QString::number(totalSize));
            piece.insert(QStringLiteral("chunks"), QString::number(pieceCount));
            piece.insert(QStringLiteral("chunk"), QString::number(pieceIndex));
            piece.insert(QStringLiteral("md5"), fileMd5);
            piece.insert(QStringLiteral("time"), QStringLiteral("1"));
            piece.insert(QStringLiteral("chid"), chid);

            // A piece counts only once the service holds it: an accepted
            // reply, or a piece check that finds it after a refusal or a
            // failed transfer (the reply may be lost after the piece landed).
            const int retries = pieceRetries();
            bool held = false;
            ReplyWaiter::Result last;
            // One first attempt plus `retries` more: with 3 retries the loop posts at attempts 0,
            // 1, 2 and 3, four times in all.
            for (int attempt = 0;; ++attempt) {
                if (attempt > 0)
                    logItems({QStringLiteral("第"), QString::number(attempt), QStringLiteral("次重试上传")});
                MultipartOutcome outcome =
                    postMultipart(url, piece, piecePath, index, true, true, true, pieceTimeoutMs(), &m_abort);
                // Null when PiecePost sent the piece, a copy of the reply otherwise. Nobody reads
                // it here, as `result` holds the answer.
                delete outcome.kept;
                // Tested before the outcome is judged, since a stopped post looks like a failed
                // one. No report is made: the cancel or the failure that raised the flag is told
                // elsewhere.
                if (m_abort)
                    return false;
                // Neither is a drop that another attempt could mend: the
                // piece folder or the account's key must be seen to first.
                if (outcome.unreadable) {
                    reportUploadFailure(index, pieceUnreadableMessage(piecePath), UploadEnd::LocalFailure);
                    return false;
                }
                if (outcome.envelopeFailed) {
                    reportUploadFailure(index, http::envelopeFailureReason(), UploadEnd::LocalFailure);
                    return false;
                }
                if (outcome.accepted()) {
                    held = true;
                    break;
                }
                // Only the latest attempt is remembered; pieceFailureMessage words its text from
                // it if all of them fail.
                last = outcome.result;
                if (attempt == 0)
                    logLine(QStringLiteral("******this peice upload fail,piece id: ") + QString::number(pieceIndex));
                logLine(outcome.result.ok() ? QStringLiteral("piece refused: ") + QString::fromUtf8(outcome.result.body)
                                            : outcome.result.errorText);
                if (chunkCheckSaysHeld(checkPiece(url, check))) {
                    logItems({QStringLiteral("第"), QString::number(attempt), QStringLiteral("次重试上传成功")});
                    held = true;
                    break;
                }
                if (m_abort)
                    return false;
                // Tested before the pause, so that the last failure is told at once and not after
                // one more delay.
                if (attempt >= retries)
                    break;
                pause(retryDelayMs(attempt), m_abort);
                if (m_abort)
                    return false;
            }
            if (!held) {
                logLine(QStringLiteral("this peice upload fail,piece id: ") + QString::number(pieceIndex));
                // Only a program with widgets can show the box (not a test or a tool).
                const QString message = pieceFailureMessage(last);
                // Only the call that got its failure through shows the box, so several pieces that
                // fail together open one and not one each.
                if (reportUploadFailure(index, message, UploadEnd::TransferFailed, true) && m_failureBox
                    && qobject_cast<QApplication*>(QCoreApplication::instance()))
                    msg_box_queued(QStringLiteral("提示"), message, QMessageBox::Ok, 500, 300);
                return false;
            }
            logItems({QStringLiteral("第"), QString::number(pieceIndex), QStringLiteral("片上传成功")});
            countPiece(pieceIndex, index, pieceCount);
        }
    }

    bool merge = false;
    FileStamp reading;
    bool checked = false;
    {
        QMutexLocker locker(&m_uploadLock);
        // Two threads may both arrive here with the counter full. The first to take the lock sets
        // it back to 0 and merges; the second then sees 0 and does not. With 3 pieces the counter
        // reads 3, then 0, and one merge is sent. pieceCount > 0 keeps an upload of no pieces from
        // matching the empty counter.
        if (!m_session.failed && !m_cancelled && pieceCount > 0 && m_session.counter == pieceCount) {
            m_session.counter = 0;
            m_session.counted.clear();
            merge = true;
            // Copied under the lock, because the file is compared after the lock is released and a
            // new beginUpload could replace the session meanwhile.
            reading = m_session.reading;
            checked = m_session.checked;
        }
    }
    // Every piece has been read: a file that changed meanwhile gave pieces of
    // two versions, and one that changed since its check is not what passed.
    // Neither is joined. A file that only became unreadable has not changed,
    // and is told so.
    if (merge && reading.isValid() && !reading.matches(filePath)) {
        const UploadEnd end = UploadEnd::fileNotRead(filePath, checked ? FileStamp::changedSinceCheckText(filePath)
                                                                       : FileStamp::changedDuringUploadText(filePath));
        reportUploadFailure(index, end.message, end.kind);
        return false;
    }
    if (merge) {
        QMap<QString, QString> map;
        map.insert(QStringLiteral("part"), part);
        map.insert(QStringLiteral("status"), kMergeStatus);
        map.insert(QStringLiteral("size"), QString::number(totalSize));
        map.insert(QStringLiteral("chunks"), QString::number(pieceCount));
        map.insert(QStringLiteral("name"), name);
        map.insert(QStringLiteral("md5"), fileMd5);
        map.insert(QStringLiteral("chid"), chid);
        map.insert(QStringLiteral("nosdk"), QString::number(nosdk));
        // A merge sends no file; the piece's path only appears in the log.
        PostMerge(url, map, piecePath, index);
    }
    return true;
}

// ---- Downloads ----

Http::Http(bool emitDowned, QObject* parent)
    : QObject(parent)
    , m_emitDowned(emitDowned)
{
}

// Without this constructor a string literal would pick the bool one: C++ prefers the built-in
// conversion from pointer to bool over building a QString, and the chid would be lost.
Http::Http(const char* chid, QObject* parent)
    : Http(QString::fromUtf8(chid), parent)
{
}

// Made at the first download and then shared by all of them. It is a child of this object, so the
// first call has to come from the thread the object lives in.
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

// Takes the index of the download before it, sets no time limit and does not connect the progress
// signal.
bool Http::DownLoadFile(const QString& url, const QString& filePath)
{
    return runDownload(url, filePath, m_downloadIndex, 0, false);
}

void Http::abortDownload()
{
    // abort() sends failed and finished before it returns, which also ends the loop of a
    // runDownload that is waiting for this transfer.
    if (m_transfer && m_transfer->isRunning())
        m_transfer->abort(QNetworkReply::OperationCanceledError, QStringLiteral("下载已取消。"));
}

// Returns at once and tells the end by DownLoadEnded. A download that a later one replaces gives
// no such signal.
void Http::startDownLoad(const QString& url, const QString& filePath, int index, int timeoutMs)
{
    std::fputs(qPrintable(QStringLiteral(" Http::DownLoad") + url + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
    FileTransfer* transfer = beginDownload(url, filePath, index, timeoutMs, true);
    if (!transfer) {
        // Told from the event loop, as every other end: the caller has not
        // finished starting yet.
        QMetaObject::invokeMethod(this, [this] { emit DownLoadEnded(false); }, Qt::QueuedConnection);
        return;
    }
    QPointer<FileTransfer> guarded = transfer;
    // Connected after beginDownload made its own connections, and Qt runs slots in that order: the
    // error fields are filled and Signal_Downed is sent before DownLoadEnded.
    connect(transfer, &FileTransfer::finished, this, [this, guarded](bool ok) {
        // A download that a later one replaced is not this one's end.
        if (guarded && guarded == m_transfer)
            emit DownLoadEnded(ok && guarded->succeeded());
    });
}

// Sets up and starts a transfer; null means it could not start and its failure has been recorded
// already. The old transfer is aborted before the fields are reset, because its abort still runs
// Slot_Error and would otherwise leave its own error on the new download.
FileTransfer* Http::beginDownload(const QString& url, const QString& filePath, int index, int timeoutMs,
                                  bool withProgress)
{
    // A download of this object that still waits further up the stack is
    // given up first, so that none of its notices touch the new one.
    if (m_transfer) {
        if (m_transfer->isRunning())
            m_transfer->abort(QNetworkReply::OperationCanceledError, QStringLiteral("被新的下载取代。"));
        // Not deleted on the spot, since one of its own signals may be what led to this call.
        m_transfer->deleteLater();
    }

    m_downloadFailed = false;
    m_downloadErrorCode = 0;
    m_downloadErrorString.clear();
    m_downloadPath = filePath;
    m_downloadIndex = index;

    auto* transfer = new FileTransfer(downloadManager(), this);
    m_transfer = transfer;
    if (withProgress)
        connect(transfer, &FileTransfer::progress, this, &Http::Slot_DownProgress);
    connect(transfer, &FileTransfer::failed, this, &Http::Slot_Error);
    connect(transfer, &FileTransfer::finished, this, &Http::SLOt_DownFinish);

    // A transfer that does not start sends no signal, so both slots are called by hand and the
    // caller finds the same fields and the same Signal_Downed as after any other failure. The
    // object stays in m_transfer until the next download replaces it.
    if (!transfer->start(url, filePath)) {
        Slot_Error(transfer->errorCode(), transfer->errorString());
        SLOt_DownFinish();
        return nullptr;
    }
    if (timeoutMs > 0) {
        // The limit goes with its transfer: it never ends a later one.
        auto* limit = new QTimer(transfer);
        limit->setSingleShot(true);
        // The text has one decimal only for broken seconds: 30000 ms reads 30 and 1500 ms reads
        // 1.5.
        connect(limit, &QTimer::timeout, transfer, [transfer, timeoutMs] {
            // The transfer is stopped, not left running behind a caller
            // that has moved on.
            transfer->abort(QNetworkReply::TimeoutError,
                            QStringLiteral("下载在 %1 秒内没有完成，已中止。").arg(timeoutMs / 1000.0, 0, 'f',
                                                                                timeoutMs % 1000 ? 1 : 0));
        });
        connect(transfer, &FileTransfer::finished, limit, &QTimer::stop);
        limit->start(timeoutMs);
    }
    return transfer;
}

// Blocks in a local event loop until the transfer ends. Other events run meanwhile, and one of
// them may start a new download that aborts and deletes this transfer, hence the QPointer and the
// connection to destroyed.
bool Http::runDownload(const QString& url, const QString& filePath, int index, int timeoutMs, bool withProgress)
{
    QPointer<FileTransfer> transfer = beginDownload(url, filePath, index, timeoutMs, withProgress);
    if (!transfer)
        return false;
    QEventLoop loop;
    connect(transfer, &FileTransfer::finished, &loop, &QEventLoop::quit);
    connect(transfer, &QObject::destroyed, &loop, &QEventLoop::quit);
    // The loop is entered only while the transfer runs; after its end no signal would come to quit
    // it.
    if (transfer->isRunning())
        loop.exec();
    // A transfer deleted during the wait counts as not completed.
    return transfer && transfer->succeeded();
}

void Http::Slot_DownProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    // An unknown total arrives as -1 or 0; the test keeps it out of the division, and the signal
    // below still passes it on.
    if (bytesTotal > 0) {
        const QString prefix = QStringLiteral(" %1%2%3").arg(
            QStringLiteral("["), QTime::currentTime().toString(QStringLiteral("hh:mm:ss")), QStringLiteral("] "));
        // Multiplied before dividing, as whole numbers would give 0 until the very end: 512 of
        // 2048 bytes is 51200 / 2048 = 25.
        logLine(prefix + QStringLiteral("下载进度:\t") + QFileInfo(m_downloadPath).fileName() + QLatin1Char('\t')
                + QString::number(bytesReceived * 100 / bytesTotal));
    }
    emit Signal_Download_Bar(m_downloadIndex, bytesReceived, bytesTotal);
}

// Runs for failed and completed transfers alike, so Signal_Downed says that a download ended and
// not that it succeeded.
void Http::SLOt_DownFinish()
{
    if (m_emitDowned)
        emit Signal_Downed(m_downloadIndex);
}

// Records the failure for whoever asks after the end. FileTransfer sends failed before finished,
// so the fields are in place when Signal_Downed and DownLoadEnded go out; beginDownload clears
// them for the next download.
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
