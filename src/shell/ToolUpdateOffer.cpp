/*
 * Turns the reply's data into one decision: which address to act on, of what kind and with which
 * flag. fromData() reads the members through memberText(), so numbers and texts are treated alike,
 * then flagValue() converts the flag of the chosen side.
 */
#include "shell/ToolUpdateOffer.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

ToolUpdateOffer ToolUpdateOffer::fromData(const QJsonValue& data)
{
    ToolUpdateOffer offer;
    // Text that does not parse gives an empty object, so each member below becomes empty.
    const QJsonObject inner =
        data.isString() ? QJsonDocument::fromJson(data.toString().toUtf8()).object() : QJsonObject();
    offer.wexlorUrl = memberText(inner.value(QLatin1String("wexlor_url")));
    offer.wexlorFlag = memberText(inner.value(QLatin1String("wexlor_flag")));
    offer.scriptUrl = memberText(inner.value(QLatin1String("script_url")));
    offer.scriptFlag = memberText(inner.value(QLatin1String("script_flag")));
    offer.scriptMd5 = memberText(inner.value(QLatin1String("script_md5")));

    if (!offer.wexlorUrl.isEmpty()) {
        offer.chosenUrl = offer.wexlorUrl;
        offer.kind = ConsoleBuild;
        offer.flag = flagValue(offer.wexlorFlag);
    } else {
        offer.chosenUrl = offer.scriptUrl;
        offer.kind = ToolsArchive;
        offer.flag = flagValue(offer.scriptFlag);
    }
    return offer;
}

QString ToolUpdateOffer::memberText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double number = value.toDouble();
        // The bound lies below 2^53, where a double still holds whole numbers exactly; 1.5 fails
        // the floor test and gives an empty text.
        if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 9.0e15)
            return QString::number(static_cast<qint64>(number));
    }
    return QString();
}

int ToolUpdateOffer::flagValue(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}
