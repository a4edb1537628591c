/*
 * Turns the dialog's values and the set of ticked functions into a flat map of request keys and
 * texts. build() walks the fixed list from order(), lets each ticked function add its own keys,
 * then adds the keys common to every request. Nothing is kept between calls, so the result depends
 * on the arguments alone.
 */
#include "batch/BatchEditRequest.h"

#include <QRegularExpression>
#include <QStringList>

#include <limits>

namespace {

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. A function missing from it would be skipped by build() even when ticked.
const QList<BatchEditRequest::Function>& BatchEditRequest::order()
{
    static const QList<Function> functions {Force,    Install,     Region,        Limit, Notice, PreDownload,
                                            Schedule, Description, UpdateControl, Online};
    return functions;
}

bool BatchEditRequest::countIsValid(const QString& count)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]*$"));
    return digits.match(count).hasMatch();
}

QString BatchEditRequest::countValue(const QString& count)
{
    bool ok = false;
    // Parsing as 64 bits lets a number beyond the 32-bit limit be read and then turned down by the
    // range check: "3000000000" parses but gives "0". Empty text fails to parse and also gives
    // "0", while "007" comes back as "7".
    const qlonglong value = count.toLongLong(&ok, 10);
    if (!ok || value < 0 || value > std::numeric_limits<qint32>::max())
        return QStringLiteral("0");
    return QString::number(value);
}

QMap<QString, QString> BatchEditRequest::build(const QString& chid, const QString& subchids,
                                               const QSet<Function>& ticked, const BatchEditValues& values)
{
    QMap<QString, QString> request;
    QStringList ids;
    // Iterating order() and not the set matters because a QSet has no defined order. With Limit
    // and Region ticked, Region comes first and "m_function" becomes "14+5", which is not numeric
    // order.
    for (const Function function : order()) {
        if (!ticked.contains(function))
            continue;
        ids << QString::number(int(function));
        switch (function) {
        case Force:
            request.insert(QStringLiteral("force"), QString::number(values.forceIndex));
            break;
        case Install:
            request.insert(QStringLiteral("install"), QString::number(values.installIndex));
            break;
        case Region:
            request.insert(QStringLiteral("area"), values.area);
            break;
        case Limit:
            request.insert(QStringLiteral("dloadmax"), countValue(values.count));
            break;
        case Notice:
            request.insert(QStringLiteral("ntfyti"), values.noticeTitle);
            request.insert(QStringLiteral("ntfymsg"), values.noticeText);
            request.insert(QStringLiteral("ntfymode"), QString::number(values.noticeIndex));
            break;
        case PreDownload:
            request.insert(QStringLiteral("pred"), QString::number(values.preDownloadIndex));
            break;
        case Schedule:
            request.insert(QStringLiteral("rtime"), values.time);
            break;
        case Description:
            request.insert(QStringLiteral("ver_desc"), values.description);
            break;
        case UpdateControl:
            // These flags compare the editor's text, so it must match exactly; any other text,
            // even an empty one, gives "0".
            request.insert(QStringLiteral("numode"), flag(values.mobileNetwork == QStringLiteral("允许")));
            request.insert(QStringLiteral("wfmode"), flag(values.forcedWifiNotice == QStringLiteral("提示")));
            request.insert(QStringLiteral("wnfmode"), QString::number(values.optionalWifiNoticeIndex));
            request.insert(QStringLiteral("npmode"), flag(values.mobileNotice == QStringLiteral("提示")));
            request.insert(QStringLiteral("fnmode"), QString::number(values.afterUpdateIndex));
            break;
        case Online:
            // The test is reversed here: every text except "下线" gives "1", including an empty one.
            request.insert(QStringLiteral("release"), flag(values.online != QStringLiteral("下线")));
            break;
        }
    }
    // Returning before the common keys are added keeps the map empty, so a caller can tell that
    // nothing was ticked.
    if (ids.isEmpty())
        return {};
    request.insert(QStringLiteral("action"), QStringLiteral("multiconfig"));
    request.insert(QStringLiteral("chid"), chid);
    request.insert(QStringLiteral("m_subchid"), subchids);
    request.insert(QStringLiteral("m_function"), ids.join(QLatin1Char('+')));
    return request;
}
