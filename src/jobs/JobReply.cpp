#include "jobs/JobReply.h"

#include "foundation/net/ServiceReply.h"

#include <QJsonValue>

bool JobReply::isSuccess(const QByteArray& body)
{
    return ServiceReply::fromBody(body, QString()).isSuccess();
}

QString JobReply::stateText(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double number = value.toDouble();
        const auto whole = static_cast<qint64>(number);
        if (static_cast<double>(whole) == number)
            return QString::number(whole);
    }
    return QString();
}
