/*
 * Gives the settings file's path and key orders, and converts colours to and from their stored
 * text.
 */
#include "integration/merge/MergeSettings.h"

#include "foundation/WorkingPaths.h"

#include <QDir>
#include <QRegularExpression>

namespace MergeSettings {

QString path()
{
    return QDir::currentPath() + QStringLiteral("/data/apkmerger") + g_apkMergeIni;
}

QStringList mergeColorKeys()
{
    return {ColorBar, ColorBarBackground, BackgroundStart, BackgroundEnd, ProcessStart, ProcessEnd};
}

QStringList gradientKeys()
{
    return {ProcessStart, ProcessEnd, BackgroundStart, BackgroundEnd};
}

// Each channel is padded to two digits, so 174, 5, 255 becomes "#ae05ff". Alpha is dropped.
QString colorText(const QColor& color)
{
    return QStringLiteral("#%1%2%3")
        .arg(color.red(), 2, 16, QLatin1Char('0'))
        .arg(color.green(), 2, 16, QLatin1Char('0'))
        .arg(color.blue(), 2, 16, QLatin1Char('0'))
        .toLower();
}

QColor storedColor(const QString& value)
{
    // QColor alone would also take names such as "red" and short forms such as "#fff"; this test
    // turns them away.
    static const QRegularExpression form(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (!form.match(value).hasMatch())
        return QColor();
    return QColor(value);
}

} // namespace MergeSettings
