/*
 * Builds the record for a newly chosen package, presetting region and type from the account's
 * values.
 */
#include "integration/merge/PackRow.h"

PackRow PackRow::added(const QString& path, const QString& chineseNames, int mainChid, const QString& subpack,
                       const QString& mhot)
{
    PackRow row;
    row.filePath = path;
    row.fileName = path;
    row.chid = mainChid;
    row.region = mainChid < PackTexts::OverseasChidFrom ? PackTexts::Domestic : PackTexts::Overseas;
    // With both switches on subpackaging wins; with neither, type and code stay empty, and the
    // merge reads an empty code as 0.
    if (subpack == QLatin1String("1")) {
        row.type = QStringLiteral("unity分包");
        row.typeCode = QStringLiteral("1");
    } else if (mhot == QLatin1String("1")) {
        row.type = QStringLiteral("大包");
        row.typeCode = QStringLiteral("0");
    }
    row.chineseNames = chineseNames;
    row.hasChinese = !chineseNames.isEmpty();
    return row;
}
