#include "integration/CustomSdkQuery.h"

#include "foundation/GuiWait.h"
#include "foundation/Helpers.h"
#include "foundation/ServerUrls.h"
#include "foundation/WorkingPaths.h"
#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"
#include "integration/merge/SdkPackageStore.h"

#include <QDir>

CustomSdkQuery::CustomSdkQuery(Kind kind)
    : m_kind(kind)
{
}

QString CustomSdkQuery::tag() const
{
    return m_kind == SdkPackage ? QStringLiteral("Down_Sdk") : QStringLiteral("Get_CheckRule");
}

QString CustomSdkQuery::md5Key() const
{
    return m_kind == SdkPackage ? QStringLiteral("sdkmd5") : QStringLiteral("rulemd5");
}

QString CustomSdkQuery::urlKey() const
{
    return m_kind == SdkPackage ? QStringLiteral("sdkurl") : QStringLiteral("ruleurl");
}

QString CustomSdkQuery::downloadingIniPath(const QString& mainChid)
{
    return QDir::currentPath() + g_sdkApkDownloadingDir + mainChid + g_downloadingIni;
}

QString CustomSdkQuery::storedMd5(const QString& mainChid) const
{
    // readIniToMap leaves a missing file alone; nothing is written by asking.
    return readIniToMap(downloadingIniPath(mainChid)).value(md5Key());
}

QMap<QString, QString> CustomSdkQuery::request(const QString& mainChid, const QString& storedSdkMd5) const
{
    return {
        {QStringLiteral("action"), QStringLiteral("customsdk")},
        {QStringLiteral("chid"), mainChid},
        {QStringLiteral("plat"), QStringLiteral("1")},
        {QStringLiteral("sdkmd5"), storedSdkMd5},
    };
}

CustomSdkQuery::Outcome CustomSdkQuery::ask(const QString& mainChid) const
{
    // Both questions name the SDK package held: its recorded digest counts
    // only while sdk.apk has it, else the service is asked as if there were
    // none and names the package again.
    const SdkPackageStore store(mainChid);
    QString sdkMd5;
    runWhileGuiWaits([&store, &sdkMd5] { sdkMd5 = store.heldMd5(); });
    const QString stored = m_kind == SdkPackage ? sdkMd5 : storedMd5(mainChid);
    const PostResult post = Http::Post(g_urlMvtool, request(mainChid, sdkMd5), tag(), false);
    if (!post.ok()) {
        Outcome outcome;
        outcome.transportFailed = true;
        outcome.message = post.errorText;
        return outcome;
    }
    return read(post.body, stored);
}

CustomSdkQuery::Outcome CustomSdkQuery::read(const QByteArray& replyBody, const QString& storedMd5) const
{
    Outcome outcome;
    const ServiceReply reply = ServiceReply::fromBody(replyBody, tag());
    outcome.code = reply.code();
    if (!reply.isSuccess()) {
        outcome.message = reply.message();
        return outcome;
    }
    outcome.answered = true;
    const QJsonObject data = reply.dataObject();
    outcome.md5 = data.value(md5Key()).toString();
    outcome.url = data.value(urlKey()).toString();
    // Nothing without an address, nor without a digest to verify it by.
    outcome.newer = outcome.md5 != storedMd5 && !outcome.url.isEmpty() && !outcome.md5.isEmpty();
    return outcome;
}
