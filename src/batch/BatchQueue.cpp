/*
 * Makes the decisions of the upload queue without keeping state: nextRow() picks a waiting
 * package, readMetaReply() tells which road its upload takes, and readUploadReply() takes the file
 * id from the final reply. Both readers start from a failed result and change it as the checks
 * pass, so an early return needs no more than a message.
 */
#include "batch/BatchQueue.h"

#include "foundation/Helpers.h"
#include "foundation/net/ServiceReply.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QTextCodec>

namespace {

const QString kUnreadable = QStringLiteral("服务器返回的数据无法识别");

// "code" as text: a text as it is, a whole number as its digits; empty otherwise.
QString codeText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    // A number such as 10 becomes "10"; a fraction, null or an object gives empty text, which
    // readMetaReply() treats as a refusal.
    qint64 number = 0;
    return jsonWholeNumber(value, &number) ? QString::number(number) : QString();
}

} // namespace

bool BatchQueue::isObb(const QString& path)
{
    // suffix() is what follows the last dot, so "main.5.app.obb" gives "obb".
    return QFileInfo(path).suffix() == QLatin1String("obb");
}

bool BatchQueue::freedItsFile(const batch_item_data& row)
{
    return row.state == BatchState::Failed && row.fileId.isEmpty();
}

int BatchQueue::nextRow(const QList<batch_item_data>& rows)
{
    int chosen = -1;
    qint64 best = 0;
    for (int row = 0; row < rows.size(); ++row) {
        const batch_item_data& r = rows.at(row);
        if (isObb(r.filePath) || r.state != BatchState::Waiting)
            continue;
        // Keys of 30, 12 and 12 choose the second row, since the strict comparison keeps the
        // earlier of equals. While chosen is -1 the first waiting row is taken whatever its key,
        // so best needs no special start value.
        const qint64 key = r.sdkVersionCode != 0 ? r.sdkVersionCode : r.versionCode;
        if (chosen < 0 || key < best) {
            chosen = row;
            best = key;
        }
    }
    return chosen;
}

QString BatchQueue::permissionText(const QByteArray& aaptOutput)
{
    QTextCodec* codec = QTextCodec::codecForLocale();
    QString text = codec ? codec->toUnicode(aaptOutput) : QString::fromLocal8Bit(aaptOutput);
    // The pairs go first: replacing single line feeds before them would leave a carriage return
    // ahead of the semicolon. "a\r\nb\n" becomes "a;b;".
    text.replace(QLatin1String("\r\n"), QLatin1String(";"));
    text.replace(QLatin1Char('\n'), QLatin1Char(';'));
    return text;
}

BatchQueue::MetaReply BatchQueue::readMetaReply(const QByteArray& body)
{
    MetaReply reply;
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        // The parser's own sentence is English and names no cause a user can act on.
        reply.message = kUnreadable;
        return reply;
    }
    const QJsonObject object = document.object();
    if (!document.isObject() || !object.contains(QLatin1String("code")) || !object.contains(QLatin1String("msg"))
        || !object.contains(QLatin1String("data"))) {
        reply.message = QStringLiteral("返回内容丢失");
        return reply;
    }
    // Read as every reply of the console is: 0 and "0" alike.
    const QString code = codeText(object.value(QLatin1String("code")));
    const QString msg = object.value(QLatin1String("msg")).toString();
    // For this code "data" has to be present but is not read.
    if (code == QLatin1String("10")) {
        reply.road = MetaReply::Pieces;
        return reply;
    }
    if (code != QLatin1String("0")) {
        reply.road = MetaReply::Refused;
        reply.message = msg.isEmpty() ? QStringLiteral("服务器拒绝了请求（代码 %1）").arg(code) : msg;
        return reply;
    }
    // "data" is JSON held as text: {"id", "ver", "pkg", "pmsg", "meta"}.
    QJsonParseError inner {};
    // If "data" is an object instead of text, toString() is empty and the parse fails with
    // kUnreadable; the text "[]" parses but is no object and gives the other message.
    const QJsonDocument data =
        QJsonDocument::fromJson(object.value(QLatin1String("data")).toString().toUtf8(), &inner);
    if (inner.error != QJsonParseError::NoError || !data.isObject()) {
        reply.message = inner.error != QJsonParseError::NoError ? kUnreadable : QStringLiteral("返回内容丢失");
        return reply;
    }
    reply.road = MetaReply::Whole;
    reply.pmsg = data.object().value(QLatin1String("pmsg")).toString();
    return reply;
}

BatchQueue::UploadReply BatchQueue::readUploadReply(const QByteArray& body)
{
    UploadReply reply;
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    const QJsonObject object = document.object();
    if (error.error != QJsonParseError::NoError || !document.isObject() || !object.contains(QLatin1String("code"))
        || !object.contains(QLatin1String("msg")) || !object.contains(QLatin1String("data"))) {
        reply.message = QStringLiteral("服务器返回参数缺失");
        return reply;
    }
    const ServiceReply service = ServiceReply::fromBody(body, QString());
    if (!service.isSuccess()) {
        reply.message = service.message();
        return reply;
    }
    const QJsonValue fileid = service.dataObject().value(QLatin1String("fileid"));
    qint64 number = 0;
    // The id may come as text or as a whole number, 123 becoming "123"; another type leaves it
    // empty, and the reply then counts as failed even with a code of success.
    reply.fileid = fileid.isString() ? fileid.toString()
                                     : (jsonWholeNumber(fileid, &number) ? QString::number(number) : QString());
    if (reply.fileid.isEmpty()) {
        reply.message = QStringLiteral("服务器返回参数缺失");
        return reply;
    }
    reply.ok = true;
    return reply;
}
