#include "foundation/net/HttpBatchUploader.h"

#include "foundation/FileProblem.h"
#include "foundation/ServerUrls.h"
#include "foundation/net/HttpUtil.h"
#include "foundation/net/NetworkSettings.h"
#include "foundation/net/ReplyWaiter.h"
#include "foundation/net/StoredReply.h"
#include "foundation/transfer/UploadEnd.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

// Tag and type of each reply, so that two uploads in flight never mix them up.
const char* const kMd5Property = "batchUploaderMd5";
const char* const kTypeProperty = "batchUploaderType";
// The checked package and its stamp, looked at again once the post has ended.
const char* const kFileProperty = "batchUploaderFile";
const char* const kStampProperty = "batchUploaderStamp";

QHttpPart textPart(const char* name, const QByteArray& value)
{
    QHttpPart part;
    part.setRawHeader(QByteArrayLiteral("Content-Disposition"),
                      QByteArrayLiteral("form-data; name=\"") + name + '"');
    part.setBody(value);
    return part;
}

QHttpPart filePart(const char* name, const QByteArray& contentType, QFile* file)
{
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    part.setRawHeader(QByteArrayLiteral("Content-Disposition"),
                      QByteArrayLiteral("form-data; name=\"") + name + QByteArrayLiteral("\";  filename=\"")
                          + QFileInfo(file->fileName()).fileName().toUtf8() + '"');
    part.setBodyDevice(file);
    return part;
}

// Opens a file to be sent whole; an end without a message when it can be
// sent, else why not. The file is read as it is now: one moved, deleted or
// emptied since it was chosen is refused here, before anything is posted,
// and one that is there and cannot be read fails on this machine.
UploadEnd openToSend(QFile* file)
{
    if (!file->open(QIODevice::ReadOnly))
        return UploadEnd::fileNotRead(file->fileName(), FileProblem::openFailedText(file->fileName()));
    UploadEnd refusal;
    refusal.kind = UploadEnd::FileRefused;
    if (file->size() <= 0)
        refusal.message = QStringLiteral("文件为空，无法上传：%1").arg(file->fileName());
    return refusal;
}

} // namespace

HttpBatchUploader::HttpBatchUploader(const QString& url, QObject* parent)
    : QObject(parent)
    , m_url(url)
    , m_manager(new QNetworkAccessManager(this))
{
}

void HttpBatchUploader::upload(const QString& file, const QString& md5, int chid, const QString& name, int type,
                               const QString& unused, const FileStamp& checked)
{
    Q_UNUSED(name)
    Q_UNUSED(unused)
    bool encrypted = false;
    const QByteArray text =
        http::encryptedForm({{QStringLiteral("part"), QStringLiteral("3")}}, QString::number(chid), &encrypted);
    auto* body = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    auto* apk = new QFile(file, body);
    UploadEnd refusal = openToSend(apk);
    if (refusal.message.isEmpty() && checked.isValid() && !checked.matches(file))
        refusal.message = FileStamp::changedSinceCheckText(file);
    if (!refusal.message.isEmpty()) {
        delete body;
        refuseFile(g_urlUploadFile, md5, type, refusal);
        return;
    }
    if (!encrypted) {
        delete body;
        fail(g_urlUploadFile, md5, type, http::envelopeFailureReason(), UploadEnd::LocalFailure);
        return;
    }
    body->append(textPart("data", text));
    body->append(filePart("file", QByteArrayLiteral("application/vnd.android.package-archive"), apk));
    post(g_urlUploadFile, body, md5, type, file, checked);
}

void HttpBatchUploader::uploadForm(const QString& apkFile, const QString& md5, int chid, const QString& title,
                                   int subchid, int gver, const QString& pkg, int type, const QString& obbFile)
{
    auto* body = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    auto* apk = new QFile(apkFile, body);
    QFile* obb = obbFile.isEmpty() ? nullptr : new QFile(obbFile, body);
    UploadEnd refusal = openToSend(apk);
    if (refusal.message.isEmpty() && obb)
        refusal = openToSend(obb);
    if (!refusal.message.isEmpty()) {
        delete body;
        refuseFile(m_url, md5, type, refusal);
        return;
    }
    if (obb)
        body->append(filePart("obb_file", QByteArrayLiteral("application/vnd.android.package-archive"), obb));
    body->append(textPart("chid", QString::number(chid).toLatin1()));
    body->append(textPart("md5sum", md5.toLatin1()));
    body->append(textPart("ver", "215"));
    body->append(textPart("plat", "1"));
    // Always "1": the caller's type only comes back with `finished`.
    body->append(textPart("filetype", "1"));
    body->append(textPart("title", title.toUtf8()));
    body->append(textPart("subchid", QString::number(subchid).toLatin1()));
    body->append(textPart("gver", QString::number(gver).toLatin1()));
    body->append(textPart("pkg", pkg.toLatin1()));
    body->append(filePart("apk_file", QByteArrayLiteral("application/octet-stream"), apk));
    post(m_url, body, md5, type);
}

void HttpBatchUploader::post(const QString& url, QHttpMultiPart* body, const QString& md5, int type,
                             const QString& file, const FileStamp& checked)
{
    m_md5 = md5;
    m_type = type;
    emit start(md5);
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    // A peer that stops answering ends the upload instead of holding it (and
    // the page's queue) for ever.
    request.setTransferTimeout(postTimeoutMs());
    QNetworkReply* reply = m_manager->post(request, body);
    body->setParent(reply);
    reply->setProperty(kMd5Property, md5);
    reply->setProperty(kTypeProperty, type);
    if (checked.isValid()) {
        reply->setProperty(kFileProperty, file);
        reply->setProperty(kStampProperty, QVariant::fromValue(checked));
    }
    m_reply = reply;
    connect(reply, &QNetworkReply::uploadProgress, this, &HttpBatchUploader::_postUploadProgress);
    connect(reply, &QNetworkReply::finished, this, &HttpBatchUploader::_postFinished);
}

void HttpBatchUploader::fail(const QString& url, const QString& md5, int type, const QString& message,
                             int kind)
{
    // Nothing was sent; the receiver still learns that this upload is over.
    StoredReply* reply = StoredReply::failure(QUrl(url), QNetworkReply::UnknownContentError, message);
    if (kind >= 0)
        reply->setReplyAttribute(UploadEnd::kKindAttribute, kind);
    emit finished(reply, md5, type);
    reply->deleteLater();
}

void HttpBatchUploader::refuseFile(const QString& url, const QString& md5, int type, const UploadEnd& refusal)
{
    // Marked as the upload runner marks the files it refuses: another try
    // would meet the same file (or fail alike until it is mended), and no
    // transfer has failed.
    fail(url, md5, type, refusal.message, refusal.kind);
}

void HttpBatchUploader::_postUploadProgress(qint64 uploadsize, qint64 totalsize)
{
    if (totalsize <= 0)
        return;
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    emit progress(reply ? reply->property(kMd5Property).toString() : m_md5, uploadsize, totalsize);
}

void HttpBatchUploader::_postFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        reply = m_reply;
    if (!reply)
        return;
    if (reply == m_reply)
        m_reply = nullptr;
    const QString md5 = reply->property(kMd5Property).toString();
    const int type = reply->property(kTypeProperty).toInt();
    const QVariant stamp = reply->property(kStampProperty);
    if (stamp.isValid()) {
        // The file was read while it was sent: one that changed meanwhile
        // went up in bytes its check never passed. What the service keeps of
        // them is not the page's package.
        const QString file = reply->property(kFileProperty).toString();
        if (!stamp.value<FileStamp>().matches(file)) {
            reply->deleteLater();
            // One that only became unreadable has not changed, and says so.
            const UploadEnd end = UploadEnd::fileNotRead(file, FileStamp::changedSinceCheckText(file));
            fail(reply->url().toString(), md5, type, end.message, end.kind);
            return;
        }
    }
    // The receiver reads the reply as it was judged: a body that the
    // connection cut off is a failure, whatever the network layer said.
    ReplyWaiter::Result judged = ReplyWaiter::judge(reply, QStringLiteral("Upload"));
    // Nothing cancels these uploads but their transfer limit, which the
    // network layer reports as a cancel: the server stayed silent.
    if (judged.errorCode == QNetworkReply::OperationCanceledError) {
        judged.errorCode = QNetworkReply::TimeoutError;
        judged.errorText = ReplyWaiter::silenceText(QStringLiteral("Upload"), reply->request().transferTimeout());
    }
    StoredReply* kept = ReplyWaiter::keep(reply, judged);
    emit finished(kept, md5, type);
    kept->deleteLater();
    reply->deleteLater();
}
