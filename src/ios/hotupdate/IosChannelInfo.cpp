/*
 * Turns the service's JSON for one channel into a flat record of texts and numbers that can be
 * passed by value. The two readers give each setting a fixed fallback, so an incomplete object
 * still yields a usable record, and the version array is spread over parallel lists and a map from
 * code to label.
 */
#include "ios/hotupdate/IosChannelInfo.h"

#include "foundation/Helpers.h"

#include <QJsonArray>
#include <QJsonValue>

namespace {

// The service's text members; another JSON type reads as empty.
QString text(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

// Its number members; anything but a whole number that fits reads as 0.
int number(const QJsonObject& object, const char* key)
{
    int value = 0;
    return jsonIntNumber(object.value(QLatin1String(key)), &value) ? value : 0;
}

} // namespace

QString IosChannelInfo::versionLabel(const QString& gamevername, const QString& vercode)
{
    return gamevername + QLatin1Char('(') + vercode + QLatin1Char(')');
}

IosChannelInfo IosChannelInfo::fromAdvancedOption(const QJsonObject& data, const QString& chname,
                                                  const QString& subchid, const QString& cpmeta)
{
    IosChannelInfo info;
    info.chname = chname;
    info.patchdir = text(data, "dir");
    info.forceflag = text(data, "forceflag");
    info.verdesc = text(data, "verdesc");
    // Kept as text although the service sends a number: 1 becomes "1", and an absent member
    // becomes "0", not an empty text.
    info.net = QString::number(number(data, "net"));
    info.publishtime = text(data, "publishtime");
    info.predload = text(data, "predload");
    info.district = text(data, "district");
    info.phoneflag = text(data, "phoneflag");
    info.phone = text(data, "phone");
    info.verflag = text(data, "verflag");
    info.ver = text(data, "ver");
    info.appflag = text(data, "appflag");
    info.minupvar = text(data, "minupvar");
    // Each entry adds one element to all three lists, even if it is no object (its label is then
    // "()"), so the lists stay in step. verLabelList already starts with "全部" and runs one ahead:
    // with codes "12" and "13", label index 2 belongs to vercodeList index 1. A repeated code
    // keeps both list entries, while the map holds the later label.
    for (const QJsonValue& entry : data.value(QLatin1String("vercode")).toArray()) {
        const QJsonObject version = entry.toObject();
        const QString code = text(version, "vercode");
        const QString label = versionLabel(text(version, "gamevername"), code);
        info.gameverList.append(text(version, "gamever"));
        info.verLabelList.append(label);
        info.vercodeList.append(code);
        info.verLabelByCode.insert(code, label);
    }
    info.subchid = subchid;
    info.cpmeta = cpmeta;
    info.wfmode = number(data, "wfmode");
    info.wnfmode = number(data, "wnfmode");
    info.npmode = number(data, "npmode");
    info.fnmode = number(data, "fnmode");
    return info;
}
