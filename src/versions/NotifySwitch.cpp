/*
 * Keeps the four notification switches in one table and answers what the page asks about them:
 * which switch has an option code, what number the login text holds, and who may change a switch.
 * parseFlags() gives the number that isSetIn() then tests bit by bit.
 */
#include "versions/NotifySwitch.h"

#include "foundation/LoginValues.h"

const QVector<NotifySwitch>& NotifySwitch::all()
{
    // Built on the first call and kept until the program ends, so pointers from find() stay valid.
    // Flags 32768 have just bit 15 set: "nu" is on, the others off.
    static const QVector<NotifySwitch> switches {
        {QStringLiteral("nu"), QStringLiteral("允许非WiFi用户更新"), 15, 2, 2,
         QStringLiteral("勾选此项，客户端在移动网络下会看到新版本提示并做相应选择。"),
         QStringLiteral("反选此项，客户端在移动网络下不会看到新版本提示，不会发起更新。")},
        {QStringLiteral("wf"), QStringLiteral("强更时WiFi用户提示有新版本"), 19, 3, 2,
         QStringLiteral("勾选此项，客户端在wifi网络下检测到的新版本是强更版本时，会看到新版本提示，并做相应选择。"),
         QStringLiteral("反选此项，客户端在wifi网络下检测到的新版本是强更版本时，不会看到新版本提示，直接进入版本下载界面。")},
        {QStringLiteral("wnf"), QStringLiteral("非强更时WiFi用户提示有新版本 "), 16, 3, 3,
         QStringLiteral("勾选此项，客户端在wifi网络下检测到的新版本是非强更版本时，会看到新版本提示，并做相应选择。"),
         QStringLiteral("反选此项，客户端在wifi网络下检测到的新版本是非强更版本时，直接进入游戏，同时后台自动下载，用户不会看到更新提示。")},
        {QStringLiteral("fn"), QStringLiteral("更新完成后提示"), 18, 4, 2,
         QStringLiteral("勾选此项，当用户选择后台下载时，如果下载完成时用户在游戏中，弹出提示询问用户是否立即切换到新版本。"),
         QStringLiteral("反选此项，当用户选择后台下载时，下载完成后不会提示用户，用户退出游戏后下次进入时直接启动新版本。")},
    };
    return switches;
}

const NotifySwitch* NotifySwitch::find(const QString& option)
{
    for (const NotifySwitch& s : all()) {
        if (s.option == option)
            return &s;
    }
    return nullptr;
}

qint32 NotifySwitch::parseFlags(const QString& text)
{
    bool ok = false;
    const qint32 flags = text.toInt(&ok, 10);
    return ok ? flags : 0;
}

bool NotifySwitch::editableBy(int role, int rightBits)
{
    if (role == 0)
        return false;
    if (role == 2)
        return (rightBits & rights::NotifySwitches) != 0;
    return true;
}
