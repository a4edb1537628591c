/*
 * Turns the answers of two helper tools into refusal texts and nosdk flags. The tool steps run the
 * archive tester and the probe; the rule functions take the probe's JSON object and compare it
 * with the channel id and the account's secid. They read it through small helpers that turn a
 * missing or wrongly typed key into an empty text or zero, so an incomplete object needs no
 * separate handling. No state is kept between calls apart from the constant mode names.
 */
#include "foundation/check/FileCheckRules.h"

#include "foundation/FileProblem.h"
#include "foundation/LoginValues.h"
#include "foundation/WorkingPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonValue>

#include <cmath>

const QString FileCheckRules::kApkInfo = QStringLiteral("apk_info");
const QString FileCheckRules::kCheckApkInfo = QStringLiteral("check_apk_info");
const QString FileCheckRules::kIosGetInfo = QStringLiteral("ios_get_info");

FileCheckRules::AccountSecid FileCheckRules::accountSecid()
{
    return loadedLoginValue(QStringLiteral("secid"));
}

QString FileCheckRules::archiveRefusal(const QString& file, int timeoutMs)
{
    return archiveVerdict(file, runHelperTool(g_zipTestPath, {file}, timeoutMs));
}

QString FileCheckRules::archiveVerdict(const QString& file, const HelperToolResult& answer)
{
    // This comes first because a tester that gave no answer has said nothing about the file, which
    // must then not be called damaged.
    if (!answer.answered())
        return toolFailedText(file, answer);
    // Only the text "True" passes; a JSON true, another spelling or a missing flag counts as a
    // refusal.
    const QJsonValue flag = answer.object.value(QLatin1String("flag"));
    if (flag.isString() && flag.toString() == QLatin1String("True"))
        return QString();
    // A tester that could not open the file says so as it says "damaged":
    // a file that cannot be read is told why, and that choosing it again
    // once mended is enough.
    QFile readable(file);
    if (!readable.open(QIODevice::ReadOnly))
        return FileProblem::openFailedText(file);
    return damagedText(file);
}

HelperToolResult FileCheckRules::probe(const QString& file, const QString& mode, int timeoutMs)
{
    // With no keys named, an answer is not rejected for leaving one out.
    return probe(file, mode, {}, timeoutMs);
}

HelperToolResult FileCheckRules::probe(const QString& file, const QString& mode, const QStringList& keys,
                                       int timeoutMs)
{
    HelperToolResult run = runHelperTool(g_pyScriptPath, {file, mode}, timeoutMs);
    // An unreadable package is answered {"error": ...}: no facts, so no
    // verdict on its ids or its SDK; nor is the empty object of a probe that
    // failed (its exit code, a signal). An answer without the SDK's keys is
    // that of a package without the SDK: each check reads what it leaves out.
    run.expectKeys(keys);
    return run;
}

// Runs both tools and reads the tester's answer as soon as it is there. `answer` must not be null.
// When a refusal is returned, `answer` may belong to a probe that was stopped, so look at the
// refusal first.
QString FileCheckRules::archiveRefusalWithProbe(const QString& file, int zipTimeoutMs, const QString& mode,
                                                int probeTimeoutMs, HelperToolResult* answer)
{
    QString refusal;
    // The order of the two jobs matters: index 0 in the callback is the tester, and entry 1 of the
    // results is the probe.
    const QList<HelperToolResult> results = runHelperToolsTogether(
        {{g_zipTestPath, {file}, zipTimeoutMs, {}}, {g_pyScriptPath, {file, mode}, probeTimeoutMs, {}}},
        [&refusal, &file](int index, const HelperToolResult& result) {
            // The probe's own result never ends the run, since the tester's verdict is needed
            // whatever the probe says.
            if (index != 0)
                return false;
            refusal = archiveVerdict(file, result);
            return !refusal.isEmpty();
        });
    *answer = results.value(1);
    // The same judgement as in probe() without keys, so both ways of running the probe give
    // comparable answers.
    answer->expectKeys({});
    return refusal;
}

QString FileCheckRules::damagedText(const QString& file)
{
    return QStringLiteral("文件 %1 损坏，请检查文件后再上传").arg(file);
}

QString FileCheckRules::toolFailedText(const QString& file, const HelperToolResult& run)
{
    // A tool that said why it failed on the file would fail on it again.
    if (run.toolRefusedFile())
        return QStringLiteral("文件 %1 检测失败：%2").arg(file, run.failureReason());
    // Both values go into one arg() call, so a "%2" inside a file name is not taken for the place
    // of the reason.
    return QStringLiteral("文件 %1 检测失败：%2，请稍后重试").arg(file, run.failureReason());
}

QString FileCheckRules::accountUnknownText(const QString& file)
{
    return QStringLiteral("账号数据未能加载，无法核对文件 %1 的movane_secid，请打开“管理首页”重新加载后再试").arg(file);
}

QString FileCheckRules::inspectionRefusal(const QString& file, const QString& chid, const AccountSecid& secid,
                                          const QJsonObject& info)
{
    // Only the presence of the keys is tested here. An empty "mainchid" gets past this and is
    // refused below as a channel mismatch.
    if (!info.contains(QLatin1String("mainchid")) || !info.contains(QLatin1String("Movane_secid"))
        || !info.contains(QLatin1String("clientchid")))
        return QStringLiteral("文件 %1 APK解析失败").arg(file);
    if (!idMatches(text(info, "mainchid"), chid))
        return QStringLiteral("文件 %1 渠道号不匹配,请确认后上传").arg(file);
    // Stands after the channel test, so a package of the wrong channel is named as such even while
    // the secid is unknown. It must stay before the dereference below.
    if (!secid)
        return accountUnknownText(file);
    if (!idMatches(text(info, "Movane_secid"), *secid))
        return QStringLiteral("文件 %1 movane_secid不匹配,请确认后上传").arg(file);
    if (text(info, "clientchid").isEmpty())
        return QStringLiteral("文件 %1 clientchid不能为空,请确认后上传").arg(file);
    return QString();
}

QString FileCheckRules::iosRefusal(const QString& file, const QString& chid, const AccountSecid& secid,
                                   const QJsonObject& info)
{
    // "Movane_secid" is not among the required keys; when it is missing, the last comparison
    // refuses the file as a mismatch, not as a parsing failure.
    for (const char* key : {"MOVANE_VERCODE", "MOVANE_APPID", "CFBndleShortVersionString", "CFBndleIdentifier"}) {
        if (!info.contains(QLatin1String(key)))
            return QStringLiteral("文件 %1 IPA解析失败").arg(file);
    }
    if (!numericIdMatches(info.value(QLatin1String("MOVANE_APPID")), chid))
        return QStringLiteral("文件 %1 渠道号(MainChid)不匹配,请确认后上传").arg(file);
    // The key must be a JSON number: the text "12" reads as 0 and is refused like a missing one.
    if (number(info, "MOVANE_VERCODE") <= 0)
        return QStringLiteral("文件 %1 MOVANE_VERCODE为空,请确认后上传").arg(file);
    if (text(info, "CFBndleShortVersionString").isEmpty())
        return QStringLiteral("文件 %1 版本号为空,请确认后上传").arg(file);
    if (text(info, "CFBndleIdentifier").isEmpty())
        return QStringLiteral("文件 %1 包名为空,请确认后上传").arg(file);
    if (!secid)
        return accountUnknownText(file);
    if (!idMatches(text(info, "Movane_secid"), *secid))
        return QStringLiteral("文件 %1movane_secid不匹配,请确认后上传").arg(file);
    return QString();
}

QString FileCheckRules::batchRefusal(const QString& file, const QString& chid, const AccountSecid& secid,
                                     const QJsonObject& info)
{
    // Unlike the other refusals, this one doesn't stop at the first failure but gathers a line for
    // each, so the user can mend them all at once.
    QString lines;
    if (text(info, "capkmd5").isEmpty())
        lines += QStringLiteral("md5为空\n");
    if (text(info, "capkpkg").isEmpty())
        lines += QStringLiteral("包名为空\n");
    if (text(info, "capkmeta").isEmpty())
        lines += QStringLiteral("ClientChId为空\n");
    if (!idMatches(text(info, "capkchid"), chid))
        lines += QStringLiteral("MainChId不匹配\n");
    // toInt gives 0 for text that is no number or doesn't fit an int, so "12a" is refused just as
    // "0" is.
    if (text(info, "capkver").toInt(nullptr, 10) == 0)
        lines += QStringLiteral("错误的versioncode\n");
    // An unknown secid adds a line as well, so the file is refused until the account's data is
    // loaded.
    if (!secid)
        lines += QStringLiteral("账号数据未能加载，无法核对movane_secid，请打开“管理首页”重新加载后再试\n");
    else if (!idMatches(text(info, "movane_secid"), *secid))
        lines += QStringLiteral("movane_secid不匹配\n");
    if (text(info, "capanName").isEmpty())
        lines += QStringLiteral("movane_app不能为空\n");
    if (lines.isEmpty())
        return QString();
    return QFileInfo(file).fileName() + QStringLiteral(":\n") + lines;
}

QString FileCheckRules::addRefusal(const QString& file, const QString& chid, const AccountSecid& secid,
                                   const QJsonObject& info, bool isSigned, bool hasCarrierLibs)
{
    // The first failing test decides the text. The tests that need no account data come before the
    // secid, so they are reported even while it is unknown.
    if (!idMatches(text(info, "capkchid"), chid))
        return QStringLiteral("渠道号(MainChid)不匹配!");
    if (!isSigned)
        return QStringLiteral("未设置签名信息!");
    if (text(info, "cpmeta") == QLatin1String("mvreservedid"))
        return QStringLiteral("此包的ClientChId为保留字mvreservedid，无法新增!");
    if (hasCarrierLibs)
        return QStringLiteral("集成运营商支付的apk，只能采用完整Apk差分方式!");
    if (!secid)
        return accountUnknownText(file);
    if (!idMatches(text(info, "movane_secid"), *secid))
        return QStringLiteral("movane_secid不匹配，请确认后上传!");
    if (text(info, "capanName").isEmpty())
        return QStringLiteral("movane_app不能为空,请确认后上传!");
    return QString();
}

std::optional<int> FileCheckRules::checkApkNosdk(const QString& chid, const AccountSecid& secid,
                                                 const QJsonObject& checkApkInfo)
{
    // A wrong channel settles the flag without the account; only a matching channel with an
    // unknown secid leaves it open.
    if (!idMatches(text(checkApkInfo, "mainchid"), chid))
        return 1;
    if (!secid)
        return std::nullopt;
    return idMatches(text(checkApkInfo, "Movane_secid"), *secid) ? 0 : 1;
}

int FileCheckRules::addNosdk(const QString& chid, const QJsonObject& apkInfo)
{
    // The secid plays no part here, so the result is always a definite 0 or 1.
    const bool carries = idMatches(text(apkInfo, "capkchid"), chid) && !text(apkInfo, "capanName").isEmpty();
    return carries ? 0 : 1;
}

std::optional<int> FileCheckRules::iosNosdk(const QString& chid, const AccountSecid& secid, const QJsonObject& iosInfo)
{
    // As in checkApkNosdk, but the channel id is compared as a number.
    if (!numericIdMatches(iosInfo.value(QLatin1String("MOVANE_APPID")), chid))
        return 1;
    if (!secid)
        return std::nullopt;
    return idMatches(text(iosInfo, "Movane_secid"), *secid) ? 0 : 1;
}

bool FileCheckRules::idMatches(const QString& packageId, const QString& expected)
{
    return !packageId.isEmpty() && packageId == expected;
}

bool FileCheckRules::numericIdMatches(const QJsonValue& packageId, const QString& chid)
{
    // The text "123" is refused here even for channel 123, because only a JSON number counts.
    if (!packageId.isDouble())
        return false;
    const double value = packageId.toDouble();
    // A fraction such as 123.5 is turned away instead of being rounded to a channel id.
    if (!std::isfinite(value) || std::trunc(value) != value)
        return false;
    bool ok = false;
    // Base 10 is fixed so that a leading zero doesn't mean octal: "0123" gives 123, not 83. Text
    // that is no number, or an empty one, clears `ok` and never matches.
    const qlonglong expected = chid.toLongLong(&ok, 10);
    return ok && double(expected) == value;
}

QString FileCheckRules::text(const QJsonObject& info, const char* key)
{
    const QJsonValue value = info.value(QLatin1String(key));
    // A JSON number isn't converted: 7 reads as empty, the same as a missing key.
    return value.isString() ? value.toString() : QString();
}

double FileCheckRules::number(const QJsonObject& info, const char* key)
{
    const QJsonValue value = info.value(QLatin1String(key));
    return value.isDouble() ? value.toDouble() : 0.0;
}
