/*
 * Decides whether one package may go up for a batch update and gives the text of the first
 * refusal. run() stamps the file, has one call test the archive and probe it, passes the probe's
 * answer to refusal() for the package rules, and compares the stamp again at the end. The caller
 * gets a filled stamp only after all of this has passed.
 */
#include "batch/BatchPackageCheck.h"

#include "foundation/check/FileCheckRules.h"
#include "foundation/check/PackageProbes.h"
#include "foundation/transfer/FileMd5Cache.h"


QString BatchPackageCheck::run(const QString& path, int mainChid, FileStamp* checked, const CheckTimeouts& timeouts)
{
    *checked = FileStamp();
    const FileStamp stamp = FileStamp::of(path);
    HelperToolResult answer;
    const QString damaged = FileCheckRules::archiveRefusalWithProbe(path, timeouts.zipTestMs, FileCheckRules::kApkInfo,
                                                                    timeouts.probeMs, &answer);
    if (!damaged.isEmpty())
        return damaged;
    if (!answer.answered())
        return FileCheckRules::toolFailedText(path, answer);
    FileMd5Cache::instance().remember(path, stamp, FileCheckRules::text(answer.object, "capkmd5"));
    const QString refused = refusal(mainChid, answer.object, isApkSigned(path), hasCarrierPayLibs(path));
    if (!refused.isEmpty())
        return refused;
    // The stamp dates from before the read, so a file rewritten during the probe no longer matches
    // and is not passed on.
    if (!stamp.matches(path))
        return FileStamp::changedDuringCheckText(path);
    *checked = stamp;
    return QString();
}

QString BatchPackageCheck::refusal(int mainChid, const QJsonObject& info, bool isSigned, bool hasCarrierLibs)
{
    // The order decides which text the user sees: an unsigned package of another channel is
    // reported for its chid.
    if (!FileCheckRules::idMatches(FileCheckRules::text(info, "capkchid"), QString::number(mainChid)))
        return QStringLiteral("chid不匹配!");
    if (!isSigned)
        return QStringLiteral("未设置签名信息!");
    if (FileCheckRules::text(info, "capkmeta") == QLatin1String("mvreservedid"))
        return QStringLiteral("此包的ClientChId为保留字mvreservedid，无法更新!");
    if (hasCarrierLibs)
        return QStringLiteral("集成运营商支付的apk，只能采用完整Apk差分方式");
    return QString();
}
