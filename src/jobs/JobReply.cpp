/*
 * Interprets job script replies: the two tests read a raw body through ServiceReply, while
 * stateText() reads an object already parsed.
 */
#include "jobs/JobReply.h"

#include "foundation/Helpers.h"
#include "foundation/net/ServiceReply.h"

#include <QJsonValue>

bool JobReply::isSuccess(const QByteArray& body)
{
    return ServiceReply::fromBody(body, QString()).isSuccess();
}

bool JobReply::isUnknownJob(const QByteArray& body)
{
    const ServiceReply reply = ServiceReply::fromBody(body, QString());
    return reply.isRefused() && reply.code() == QLatin1String("3");
}

QString JobReply::stateText(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    // Strings come first and stay unchanged, so "03" keeps its zero.
    if (value.isString())
        return value.toString();
    qint64 number = 0;
    if (jsonWholeNumber(value, &number))
        return QString::number(number);
    return QString();
}
