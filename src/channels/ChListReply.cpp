/*
 * Turns the answer of a list post into rows, totals or a failure with its text. The transport is
 * checked first, then whether the reply can be read, then the service's own verdict. The first
 * check that fails ends the reading, so the list and totals keep their empty defaults on a
 * failure. The two helpers accept members sent as text or as numbers.
 */
#include "channels/ChListReply.h"

#include "foundation/net/FormPost.h"
#include "foundation/net/ServiceReply.h"

#include <cmath>

namespace chlist {

bool flagIsSet(const QJsonValue& value)
{
    if (value.isString())
        return value.toString().trimmed() == QLatin1String("1");
    return value.isDouble() && value.toDouble() == 1.0;
}

QString memberText(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Below 1e15 a double holds whole numbers exactly, so the cast loses nothing: 25.0 gives
        // "25", while 2.5 falls through to the empty text.
        if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 1e15)
            return QString::number(static_cast<qint64>(number));
    }
    return QString();
}

} // namespace chlist

ChListReply ChListReply::read(const PostResult& post, const QString& tag)
{
    ChListReply reply;
    if (!post.ok()) {
        reply.m_failure = FormPost::cancelled(post) ? Failure::Cancelled
                          : FormPost::timedOut(post)  ? Failure::TimedOut
                                                      : Failure::Transport;
        reply.m_message = FormPost::failureNotice(post);
        return reply;
    }
    const ServiceReply service(post, tag);
    if (service.isMalformed()) {
        reply.m_failure = Failure::Unreadable;
        reply.m_message = service.message();
        return reply;
    }
    if (!service.isSuccess()) {
        reply.m_failure = Failure::Refused;
        reply.m_message = service.message();
        return reply;
    }
    const QJsonObject data = service.dataObject();
    reply.m_failure = Failure::None;
    reply.m_list = data.value(QLatin1String("list")).toArray();
    // A missing member or text that is no number gives 0.
    reply.m_total = chlist::memberText(data, QStringLiteral("total")).toInt();
    reply.m_totalPages =
        chlist::memberText(data.value(QLatin1String("pagebar")).toObject(), QStringLiteral("totalpage"));
    return reply;
}
