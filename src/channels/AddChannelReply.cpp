/*
 * Turns the service's answer to an add-channel request into the text map that the update-directory
 * dialog is opened with. One builder needs only the channel id and leaves the directories empty;
 * the other copies them from the reply's data and adds four more keys. Fields that are missing or
 * of another type become empty texts, not errors.
 */
#include "channels/AddChannelReply.h"

#include "foundation/Helpers.h"

#include <QJsonArray>

const QList<int> AddChannelReply::kCompactRows {2, 3, 4, 5, 8, 9, 10, 11, 12};

namespace {

// The texts of an array, each followed by ";"; numbers as their digits,
// anything else left out.
QString joinedEntries(const QJsonValue& value)
{
    QString text;
    // A value that is not an array yields no entries and so an empty text. For example, ["a", 5,
    // null] becomes "a;5;".
    for (const QJsonValue& entry : value.toArray()) {
        if (entry.isString())
            text += entry.toString() + QLatin1Char(';');
        else if (entry.isDouble())
            text += jsonValueToString(entry) + QLatin1Char(';');
    }
    return text;
}

QString text(const QJsonObject& data, const char* key)
{
    // A missing key gives an undefined value, which is neither string nor number and so ends as an
    // empty text, as do booleans and null.
    const QJsonValue value = data.value(QLatin1String(key));
    return value.isString() || value.isDouble() ? jsonValueToString(value) : QString();
}

} // namespace

QMap<QString, QString> AddChannelReply::unsetDirectoriesMap(const QString& chid)
{
    return {{QStringLiteral("chid"), chid},
            {QStringLiteral("adir"), QString()},
            {QStringLiteral("settable"), QStringLiteral("1")},
            {QStringLiteral("skipdir"), QString()}};
}

QMap<QString, QString> AddChannelReply::incompleteDirectoriesMap(const QString& chid, const QJsonObject& data)
{
    // Entry 0 holds the original directories and entry 1 the skipped ones. If the array is missing
    // or shorter, at() returns an undefined value and joinedEntries makes an empty text of it.
    const QJsonArray origfiles = data.value(QLatin1String("origfiles")).toArray();
    return {{QStringLiteral("chid"), chid},
            {QStringLiteral("adir"), text(data, "dirs")},
            {QStringLiteral("settable"), QStringLiteral("1")},
            {QStringLiteral("skipdir"), text(data, "skipdirs")},
            {QStringLiteral("origdirs"), joinedEntries(origfiles.at(0))},
            {QStringLiteral("apk_path"), text(data, "apk_path")},
            {QStringLiteral("is_small"), text(data, "is_small")},
            {QStringLiteral("origskipdirs"), joinedEntries(origfiles.at(1))}};
}
