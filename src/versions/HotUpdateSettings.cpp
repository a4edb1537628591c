#include "versions/HotUpdateSettings.h"

#include "foundation/Helpers.h"

#include <climits>
#include <cmath>

namespace {

// A whole number too large for `bits`: a cast of it would be undefined, and
// reading it as 0 would change what the save sends back.
bool outOfRange(const QJsonValue& value, int bits)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    if (std::trunc(d) != d)
        return false;
    return bits == 32 ? (d < double(INT_MIN) || d > double(INT_MAX))
                      : (d < -9223372036854775808.0 || d >= 9223372036854775808.0);
}

// Reads the members of one reply and notes the keys whose numbers are out
// of range; such a reply is refused as a whole.
struct Reader {
    QStringList* unreadable;

    // Text as sent; a whole number as its digits; anything else empty.
    QString text(const QJsonObject& object, const char* key) const
    {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString())
            return value.toString();
        qint64 number = 0;
        if (jsonWholeNumber(value, &number))
            return QString::number(number);
        if (outOfRange(value, 64))
            unreadable->append(QLatin1String(key));
        return QString();
    }

    // A number, or integer text; anything else 0.
    int integer(const QJsonObject& object, const char* key) const
    {
        const QJsonValue value = object.value(QLatin1String(key));
        int number = 0;
        if (jsonIntNumber(value, &number))
            return number;
        if (outOfRange(value, 32))
            unreadable->append(QLatin1String(key));
        if (value.isString())
            return value.toString().trimmed().toInt();
        return 0;
    }
};

QJsonArray array(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toArray();
}

} // namespace

HotUpdateSettings HotUpdateSettings::fromData(const QJsonObject& data)
{
    HotUpdateSettings s;
    const Reader reader {&s.unreadable};
    auto text = [&reader](const QJsonObject& object, const char* key) { return reader.text(object, key); };
    auto integer = [&reader](const QJsonObject& object, const char* key) { return reader.integer(object, key); };
    s.force = text(data, "force");
    s.install = text(data, "install");
    s.ntfymode = integer(data, "ntfymode");
    s.ntfyti = text(data, "ntfyti");
    s.ntfymsg = text(data, "ntfymsg");
    s.pred = text(data, "pred");
    s.numode = integer(data, "numode");
    s.wfmode = integer(data, "wfmode");
    s.wnfmode = integer(data, "wnfmode");
    s.fnmode = integer(data, "fnmode");
    s.modelmode = text(data, "modelmode");
    s.wbmode_imei = text(data, "wbmode_imei");
    s.dloadmax = text(data, "dloadmax");
    s.rtime = text(data, "rtime");
    s.verdesc = text(data, "verdesc");
    s.npmode = integer(data, "npmode");
    s.androidver = text(data, "androidver");
    s.area = text(data, "area");
    s.devdata = array(data, "devdata");
    s.modelstr = text(data, "modelstr");
    s.serverdata = array(data, "serverdata");
    s.serverstr = text(data, "serverstr");
    s.verdata = array(data, "verdata");
    s.blackverstr = text(data, "blackverstr");
    // The white list counts only when there is no black list.
    if (s.blackverstr.isEmpty())
        s.white_ver = text(data, "white_ver");

    if (data.contains(QLatin1String("imeiurl"))) {
        s.hasImeiUrl = true;
        s.imeiurl = text(data, "imeiurl");
    }
    if (data.contains(QLatin1String("common"))) {
        s.hasCommon = true;
        const QJsonObject common = data.value(QLatin1String("common")).toObject();
        s.cpdata = array(common, "cpdata");
        s.svdata = array(common, "svdata");
        s.cpstr = text(common, "cpstr");
        s.svstr = text(common, "svstr");
        s.p_dirstr = text(common, "p_dirstr");
    }
    if (data.contains(QLatin1String("overlay"))) {
        s.hasOverlay = true;
        s.overlay = text(data, "overlay");
        s.overlayList = s.overlay.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    }
    return s;
}
