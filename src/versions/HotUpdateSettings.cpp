#include "versions/HotUpdateSettings.h"

#include <cmath>

namespace {

bool isWholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    return std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 1e15;
}

// Text as sent; a whole number as its digits; anything else empty.
QString text(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isString())
        return value.toString();
    if (isWholeNumber(value))
        return QString::number(static_cast<qint64>(value.toDouble()));
    return QString();
}

// A number, or integer text; anything else 0.
int integer(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (isWholeNumber(value))
        return static_cast<int>(value.toDouble());
    if (value.isString())
        return value.toString().trimmed().toInt();
    return 0;
}

QJsonArray array(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toArray();
}

} // namespace

HotUpdateSettings HotUpdateSettings::fromData(const QJsonObject& data)
{
    HotUpdateSettings s;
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
