/*
 * Posts one file together with its encrypted form fields and turns the outcome into a short list
 * of texts. The file is opened and the envelope built before any network object exists, so either
 * failure returns with nothing sent. ReplyWaiter then judges the transfer and ServiceReply the
 * answer's content.
 */
#include "foundation/net/RequestHttp.h"

#include "foundation/Helpers.h"

#include "foundation/net/HttpUtil.h"
#include "foundation/net/NetworkSettings.h"
#include "foundation/net/PostResult.h"
#include "foundation/net/ReplyWaiter.h"
#include "foundation/net/ServiceReply.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

namespace {

const QString kTag = QStringLiteral("UploadFile");

// A file id or part as text: a text as it is, a whole number as its digits.
QString idText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    // The service may send an id as a JSON number; 21 becomes "21". Other kinds of value give an
    // empty text.
    qint64 number = 0;
    if (jsonWholeNumber(value, &number))
        return QString::number(number);
    return QString();
}

} // namespace

namespace http {

QStringList request_http(QString url, QMap<QString, QString> data, QString file_path, QString chid)
{
    detail::logLine(QStringLiteral(
        "QStringList http::request_http(QString url, QMap<QString, QString> data, QString file_path,QString chid)"));

    auto multiPart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    // The file is a child of the multipart, so the early returns below free both.
    auto* file = new QFile(file_path, multiPart.get());
    if (!file->open(QIODevice::ReadOnly))
        return {QStringLiteral("200"), QStringLiteral("文件打开失败")};

    bool encrypted = false;
    const QByteArray text = encryptedForm(data, chid, &encrypted);
    if (!encrypted)
        return {QStringLiteral("100"), envelopeFailureReason()};

    QHttpPart filePart;
    filePart.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/apk"));
    filePart.setRawHeader(QByteArrayLiteral("Content-Disposition"),
                          QByteArrayLiteral("form-data; name=\"file\";  filename=\"")
                              + QFileInfo(file_path).fileName().toUtf8() + '"');
    // The body is streamed from the open file during the post, so the file must live until the
    // reply is done.
    filePart.setBodyDevice(file);
    multiPart->append(filePart);
    QHttpPart dataPart;
    dataPart.setRawHeader(QByteArrayLiteral("Content-Disposition"), QByteArrayLiteral("form-data; name=\"data\""));
    dataPart.setBody(text);
    multiPart->append(dataPart);

    // Declared before the reply, so that the reply is destroyed first and its manager after it.
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.post(QNetworkRequest(QUrl(url, QUrl::TolerantMode)), multiPart.get()));
    // The reply takes over the multipart, and with it the file, so both last exactly as long as
    // the reply that reads them.
    multiPart.release()->setParent(reply.get());
    // The timeout counts silence, not total time: a long upload goes on while bytes move. No stop
    // flag is given.
    const ReplyWaiter::Result result = ReplyWaiter::wait(reply.get(), kTag, postTimeoutMs());

    // A failed post or an unreadable reply is a failure with its text, never
    // a success without a file id.
    PostResult post;
    // Repacked because ServiceReply reads a PostResult; a nonzero code makes it pass errorText on
    // as its message.
    post.body = result.body;
    post.errorCode = result.errorCode;
    post.errorText = result.errorText;
    const ServiceReply answer(post, kTag);
    if (!answer.isSuccess())
        return {QStringLiteral("100"), answer.message()};
    const QJsonObject fields = answer.dataObject();
    return {QStringLiteral("0"), idText(fields.value(QLatin1String("fileid"))),
            idText(fields.value(QLatin1String("part")))};
}

} // namespace http
