#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

// The release settings of one iOS channel as the service answers them
// ("advancedOption"), handed by value from the hot-update page to the channel
// settings dialog. Flags hold the decimal index of their combo's item; list
// settings hold their values joined by "+", an empty text meaning all.
class IosChannelInfo
{
public:
    QString chname;       // the channel's name (from its table row)
    QString patchdir;     // update directory, shown only
    QString forceflag;
    QString verdesc;
    QString net;
    QString publishtime;  // scheduled release, "yyyy-MM-dd hh:mm:ss" or empty
    QString predload;
    QString district;
    QString phoneflag;
    QString phone;
    QString verflag;
    QString ver;
    QString appflag;
    QString minupvar;     // version code of the lowest version allowed to upgrade
    QStringList gameverList;
    QStringList verLabelList {QStringLiteral("全部")};
    QStringList vercodeList;
    QMap<QString, QString> verLabelByCode;
    QString subchid;
    QString cpmeta;
    int wfmode = 0;
    int wnfmode = 0;
    int npmode = 0;
    int fnmode = 0;

    // The record of a channel from the "data" object of its "advancedOption"
    // reply and the values of its table row.
    static IosChannelInfo fromAdvancedOption(const QJsonObject& data, const QString& chname,
                                             const QString& subchid, const QString& cpmeta);

    // The label of a version: name "(" code ")", e.g. "1.0.3(13)".
    static QString versionLabel(const QString& gamevername, const QString& vercode);
};
