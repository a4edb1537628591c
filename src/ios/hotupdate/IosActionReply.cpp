/*
 * Sorts a service reply once, in the constructor, into the m_missing flag that the header's inline
 * queries combine with m_reply.
 */
#include "ios/hotupdate/IosActionReply.h"

IosActionReply::IosActionReply(const PostResult& post, const QString& tag)
    : m_reply(post, tag)
{
    // Leaves m_missing false, so a transport failure is not also reported as a reply with missing
    // fields.
    if (m_reply.isTransportFailure())
        return;
    const QJsonObject& object = m_reply.object();
    m_missing = m_reply.isMalformed() || !object.contains(QLatin1String("data"))
                || !object.contains(QLatin1String("msg"));
}

QString IosActionReply::message() const
{
    if (m_reply.isTransportFailure())
        return m_reply.message();
    const QString msg = m_reply.object().value(QLatin1String("msg")).toString();
    if (!msg.isEmpty())
        return msg;
    return QStringLiteral("服务器拒绝了请求（代码 %1）。").arg(m_reply.code());
}
