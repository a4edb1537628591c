/*
 * Translates between the "+"-joined numbers the service uses for Android versions and the names
 * the form shows, where a number is a name's position counted from 1. A loaded value is split in
 * two: namesFor() gives the part with names, unnamedIds() the numbers without one. idsFor() joins
 * both again for the save, so a caller has to keep the result of unnamedIds() and hand it back.
 * "全部" passes through unchanged both ways.
 */
#include "versions/AndroidVersionList.h"

#include "foundation/Helpers.h"
#include "foundation/WorkingPaths.h"

#include <QDir>

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

namespace {

const QString kAll = QStringLiteral("全部");
const QLatin1Char kSeparator('+');

} // namespace

AndroidVersionList::AndroidVersionList(const QStringList& names)
    : m_names(names)
{
}

QString AndroidVersionList::defaultPath()
{
    return QDir::currentPath() + g_batchUpdateDir + QStringLiteral("andriod_ver.ini");
}

AndroidVersionList AndroidVersionList::fromFile(const QString& path)
{
    return AndroidVersionList(readIniList(path, kCount));
}

int AndroidVersionList::namedPosition(const QString& part) const
{
    // Compares text with text, so only the plain decimal form matches: with a third name present,
    // "3" gives 3, while "03" and " 3" give 0.
    for (int i = 1; i <= m_names.size(); ++i) {
        if (part == QString::number(i))
            return m_names.at(i - 1).isEmpty() ? 0 : i;
    }
    return 0;
}

QString AndroidVersionList::namesFor(const QString& androidver) const
{
    if (androidver == kAll)
        return kAll;
    const QStringList parts = androidver.split(kSeparator, Qt::KeepEmptyParts);
    QStringList shown;
    for (int i = 1; i <= m_names.size(); ++i) {
        if (!m_names.at(i - 1).isEmpty() && parts.contains(QString::number(i)))
            shown.append(m_names.at(i - 1));
    }
    return shown.join(kSeparator);
}

QStringList AndroidVersionList::unnamedIds(const QString& androidver) const
{
    QStringList unnamed;
    if (androidver == kAll)
        return unnamed;
    for (const QString& part : androidver.split(kSeparator, Qt::SkipEmptyParts)) {
        if (namedPosition(part) == 0 && !unnamed.contains(part))
            unnamed.append(part);
    }
    return unnamed;
}

QString AndroidVersionList::idsFor(const QString& shownText, const QStringList& keptIds) const
{
    if (shownText == kAll)
        return kAll;
    // (order, text): named numbers and kept numbers ascending; kept ids that
    // are no number at all go last, in their order.
    std::vector<std::pair<long long, QString>> ids;
    const QStringList parts = shownText.split(kSeparator, Qt::KeepEmptyParts);
    for (int i = 1; i <= m_names.size(); ++i) {
        if (!m_names.at(i - 1).isEmpty() && parts.contains(m_names.at(i - 1)))
            ids.emplace_back(i, QString::number(i));
    }
    for (const QString& kept : keptIds) {
        const bool known = std::any_of(ids.cbegin(), ids.cend(), [&](const auto& id) { return id.second == kept; });
        if (kept.isEmpty() || known)
            continue;
        bool numeric = false;
        const long long value = kept.toLongLong(&numeric);
        // Worked through: names at 3 and 5 in the text and the kept ids "x" and "30" give the
        // orders 3, 5, LLONG_MAX and 30, hence "3+5+30+x".
        ids.emplace_back(numeric ? value : LLONG_MAX, kept);
    }
    std::stable_sort(ids.begin(), ids.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList texts;
    for (const auto& id : ids)
        texts.append(id.second);
    return texts.join(kSeparator);
}
