#include "foundation/net/ReplyEnd.h"

#include <QNetworkReply>
#include <QNetworkRequest>

static_assert(ReplyEnd::kCutOffCode == QNetworkReply::RemoteHostClosedError, "the cut-off code is the close's");

qint64 ReplyEnd::announcedLength(const QNetworkReply* reply)
{
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (!length.isValid() || !reply->rawHeader(QByteArrayLiteral("Content-Encoding")).isEmpty())
        return -1;
    return length.toLongLong();
}

bool ReplyEnd::isShortOfLength(const QNetworkReply* reply, qint64 received)
{
    const qint64 length = announcedLength(reply);
    return length >= 0 && received < length;
}

bool ReplyEnd::isCutOff(const QNetworkReply* reply, const QByteArray& body)
{
    if (announcedLength(reply) >= 0)
        return isShortOfLength(reply, body.size());
    // No length to count against. The network layer ends a reply whose
    // connection closed while its body was being read as finished, chunked
    // bodies too, so the body itself tells.
    return endsInsideJson(body);
}

bool ReplyEnd::endsInsideJson(const QByteArray& body)
{
    int at = 0;
    if (body.startsWith("\xEF\xBB\xBF"))
        at = 3;
    while (at < body.size() && (body.at(at) == ' ' || body.at(at) == '\t' || body.at(at) == '\r' || body.at(at) == '\n'))
        ++at;
    if (at == body.size() || (body.at(at) != '{' && body.at(at) != '['))
        return false;

    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (; at < body.size(); ++at) {
        const char c = body.at(at);
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            // The document closed: whatever follows is the reply's own fault,
            // not a cut.
            if (--depth == 0)
                return false;
        }
    }
    return true;
}

QString ReplyEnd::message(qint64 received, qint64 announced)
{
    if (received >= 0 && announced >= 0)
        return QStringLiteral("连接在回复传完之前被关闭（收到 %1 / %2 字节）。").arg(received).arg(announced);
    return QStringLiteral("连接在回复传完之前被关闭。");
}
