/*
 * Sorts typed text into an IP address, a device id or an invalid entry carrying a message, and
 * supplies the request type and key for the result. The number of dot-separated parts picks the
 * path, so only four-part text is put to isIpv4.
 */
#include "versions/TestUserEntry.h"

#include <QStringList>

TestUserEntry TestUserEntry::fromText(const QString& text)
{
    TestUserEntry entry;
    entry.m_value = text.trimmed();
    if (entry.m_value.isEmpty()) {
        entry.m_error = QStringLiteral("请填写测试手机的IP地址或设备ID。");
        return entry;
    }
    // split keeps empty parts, so "10.0..8" counts four and is held to the IP rules, while
    // "10.0.8" counts three and becomes a device id.
    if (entry.m_value.split(QLatin1Char('.')).size() != 4) {
        entry.m_kind = DeviceId;
        return entry;
    }
    if (!isIpv4(entry.m_value)) {
        entry.m_error = QStringLiteral("“%1”不是有效的IP地址。\nIP地址由四个0到255之间的数字组成，以“.”分隔，例如 10.0.0.8。")
                            .arg(entry.m_value);
        return entry;
    }
    entry.m_kind = Ip;
    return entry;
}

bool TestUserEntry::isIpv4(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        // The three-character cap keeps toInt far from overflow; "256" gets past it and fails the
        // 255 test.
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

QString TestUserEntry::type() const
{
    switch (m_kind) {
    case Ip:
        return QStringLiteral("2");
    case DeviceId:
        return QStringLiteral("1");
    case Invalid:
        break;
    }
    return QString();
}

QString TestUserEntry::key() const
{
    switch (m_kind) {
    case Ip:
        return QStringLiteral("ip");
    case DeviceId:
        return QStringLiteral("meid");
    case Invalid:
        break;
    }
    return QString();
}
