/*
 * Registers substitute families, in order of preference, for two names of one font.
 */
#include "foundation/widgets/UiFonts.h"

#include <QFont>
#include <QStringList>

void installFontSubstitutions()
{
    const QStringList chineseSans = {
        QStringLiteral("Microsoft YaHei"),
        QStringLiteral("WenQuanYi Micro Hei"),
        QStringLiteral("Noto Sans CJK SC"),
        QStringLiteral("PingFang SC"),
    };
    QFont::insertSubstitutions(QStringLiteral("微软雅黑"), chineseSans);
    // mid(1) drops the first entry, so the family is not listed as its own substitute.
    QFont::insertSubstitutions(QStringLiteral("Microsoft YaHei"), chineseSans.mid(1));
}
