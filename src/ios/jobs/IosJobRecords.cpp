/*
 * Turns members of iOS job records and page bars into display text, replacing missing or malformed
 * values with a fallback instead of reporting an error.
 */
#include "ios/jobs/IosJobRecords.h"

#include "foundation/Helpers.h"

#include <QJsonValue>

const QString IosJobRecords::kDoneText = QStringLiteral("已完成");
const QString IosJobRecords::kFailedText = QStringLiteral("失败");

QString IosJobRecords::field(const QJsonObject& record, const QString& key)
{
    return record.value(key).toString();
}

QString IosJobRecords::stateText(const QString& state, const QString& runningText)
{
    if (state == QLatin1String("1"))
        return runningText;
    if (state == QLatin1String("3"))
        return kDoneText;
    return kFailedText;
}

QString IosJobRecords::sizeText(const QString& bytes)
{
    bool ok = false;
    qint64 size = bytes.toLongLong(&ok);
    // Text beyond the qint64 range also fails the conversion and shows as zero.
    if (!ok || size < 0)
        size = 0;
    // 1572864 bytes / 1048576 = 1.5, shown as "1.50M"; 5000 bytes round down to "0.00M".
    return QString::number(double(size) / (1024.0 * 1024.0), 'f', 2) + QLatin1Char('M');
}

QString IosJobRecords::totalPageText(const QJsonObject& pagebar)
{
    qint64 total = 0;
    // Set again so the result doesn't depend on what a failed read left in `total`.
    if (!jsonWholeNumber(pagebar.value(QLatin1String("totalpage")), &total))
        total = 0;
    return QString::number(total);
}

QString IosJobRecords::pageCodeText(const QJsonObject& pagebar)
{
    return pagebar.value(QLatin1String("pagecode")).toString();
}
