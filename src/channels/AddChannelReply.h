#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

// What the add-channel dialog makes of the service's answers to "addchannel":
// the update-directory dialog it opens for "680" (no directories set yet)
// and "780" (the directories miss what the small package split out).
class AddChannelReply
{
public:
    // The rows of the directory dialog whose explanations the compact layout hides.
    static const QList<int> kCompactRows;

    // The map of the update-directory dialog for code "680": the channel id,
    // empty lists, the update list editable.
    static QMap<QString, QString> unsetDirectoriesMap(const QString& chid);
    // The map for code "780": "dirs", "skipdirs", "apk_path", "is_small" of
    // `data`, and "origfiles" [[required dirs], [dirs that may not be
    // excluded]] each entry followed by ";" as "origdirs" and "origskipdirs".
    static QMap<QString, QString> incompleteDirectoriesMap(const QString& chid, const QJsonObject& data);
};
