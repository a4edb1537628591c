#include "batch/BatchPackageCheck.h"

#include "foundation/check/FileCheckRules.h"
#include "foundation/check/PackageProbes.h"
#include "foundation/transfer/FileMd5Cache.h"

#include <QDateTime>
#include <QFileInfo>

QString BatchPackageCheck::run(const QString& path, int mainChid, const CheckTimeouts& timeouts)
{
    const QFileInfo before(path);
    const qint64 size = before.size();
    const QDateTime modified = before.lastModified();
    HelperToolResult answer;
    const QString damaged = FileCheckRules::archiveRefusalWithProbe(path, timeouts.zipTestMs, FileCheckRules::kApkInfo,
                                                                    timeouts.probeMs, &answer);
    if (!damaged.isEmpty())
        return damaged;
    if (!answer.answered())
        return FileCheckRules::toolFailedText(path, answer);
    FileMd5Cache::instance().remember(path, size, modified, FileCheckRules::text(answer.object, "capkmd5"));
    return refusal(mainChid, answer.object, isApkSigned(path), hasCarrierPayLibs(path));
}

QString BatchPackageCheck::refusal(int mainChid, const QJsonObject& info, bool isSigned, bool hasCarrierLibs)
{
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
