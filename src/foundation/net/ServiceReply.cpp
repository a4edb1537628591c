/*
 * Sorts a post's outcome into one state with a message to show. A transport failure is settled in
 * the constructor and its body is never parsed; otherwise readBody checks the JSON, then "code",
 * then takes "msg" for a refusal.
 */
#include "foundation/net/ServiceReply.h"

#include "foundation/Helpers.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkReply>

ServiceReply::ServiceReply(const PostResult& post, const QString& tag)
    : m_post(post)
{
    if (!post.ok()) {
        m_state = State::TransportFailure;
        m_message = post.errorText;
        return;
    }
    readBody(tag);
}

bool ServiceReply::isCancelled() const
{
    // ReplyWaiter gives this code to a wait ended by its stop flag.
    return m_state == State::TransportFailure && m_post.errorCode == QNetworkReply::OperationCanceledError;
}

ServiceReply ServiceReply::fromBody(const QByteArray& body, const QString& tag)
{
    // The default PostResult has code 0, so the body counts as delivered and goes straight to
    // parsing.
    ServiceReply reply;
    reply.m_post.body = body;
    reply.readBody(tag);
    return reply;
}

void ServiceReply::readBody(const QString& tag)
{
    const QString prefix = tag.isEmpty() ? QString() : QStringLiteral("请求功能:\t%1\n\n").arg(tag);
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(m_post.body, &error);
    // A valid JSON array is malformed too, since only an object can hold "code".
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        m_state = State::Malformed;
        m_message = prefix
            + (m_post.body.trimmed().isEmpty() ? QStringLiteral("服务器没有返回任何数据，请稍后重试。")
                                               : QStringLiteral("服务器返回的数据无法识别，请稍后重试。"));
        return;
    }
    m_object = document.object();
    const QJsonValue code = m_object.value(QLatin1String("code"));
    // A number that is no whole number of 64 bits would read as "0", a
    // success: it is as unreadable as no code at all.
    qint64 number = 0;
    if (!code.isString() && !jsonWholeNumber(code, &number)) {
        m_state = State::Malformed;
        m_message = prefix + QStringLiteral("服务器返回的数据缺少结果代码，请稍后重试。");
        return;
    }
    // Both forms meet here as text, so 0 and "0" are each a success.
    m_code = jsonValueToString(code);
    if (m_code == QLatin1String("0")) {
        m_state = State::Success;
        return;
    }
    m_state = State::Refused;
    // A "msg" that is missing or not a text reads as empty and gets the fallback with the code.
    // The service's own text is shown without the prefix.
    m_message = m_object.value(QLatin1String("msg")).toString();
    if (m_message.isEmpty())
        m_message = prefix + QStringLiteral("服务器拒绝了请求（代码 %1）。").arg(m_code);
}

QJsonObject ServiceReply::dataTextObject() const
{
    const QJsonValue value = data();
    if (!value.isString())
        return QJsonObject();
    // Text that does not parse, or holds an array, yields an empty object, so callers cannot tell
    // it from an empty payload.
    return QJsonDocument::fromJson(value.toString().toUtf8()).object();
}
