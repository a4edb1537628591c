#pragma once

#include "foundation/check/HelperTool.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// The verdicts of the file checks. The rule functions are pure: they look at a
// probe's JSON object and the ids of the channel and account, and give the
// refusal text (empty when the file passes) or the nosdk flag. The two tool
// steps run the helper tools in the calling thread.
//
// The account's secid is what its home page loaded (loadedLoginValue); while
// that load has not succeeded it is unknown (nullopt), and a check that would
// compare the package's secid with it says so instead of blaming the file.
class FileCheckRules
{
public:
    using AccountSecid = std::optional<QString>;
    // The account's secid as the checks read it, from any thread.
    static AccountSecid accountSecid();

    // Probe modes.
    static const QString kApkInfo;      // "apk_info"
    static const QString kCheckApkInfo; // "check_apk_info"
    static const QString kIosGetInfo;   // "ios_get_info"

    // The archive test of one file: empty text when the tester calls it sound,
    // else the damaged-archive text, or the tool-failure text when the tester
    // gave no answer (HelperToolResult::failure()).
    static QString archiveRefusal(const QString& file, int timeoutMs);
    // The tester's answer read as archiveRefusal reads it.
    static QString archiveVerdict(const QString& file, const HelperToolResult& answer);
    // The probe tool in the given mode. Its one JSON object is its answer
    // unless its "error" says something, or the probe failed (exit code,
    // signal) without giving any fact (failure()); a fact it leaves out
    // reads as the check reads a missing key (text(), number()).
    static HelperToolResult probe(const QString& file, const QString& mode, int timeoutMs);
    // The same, for a reader that cannot do without `keys`: an answer
    // without one of them is no answer either.
    static HelperToolResult probe(const QString& file, const QString& mode, const QStringList& keys, int timeoutMs);
    // The archive test and the probe side by side (both read the whole
    // package, together they take as long as the slower one), from the
    // calling thread: the archive's refusal as archiveRefusal gives it, and
    // the probe's answer, judged as probe() judges it, in `answer`. A refused
    // archive stops the probe.
    static QString archiveRefusalWithProbe(const QString& file, int zipTimeoutMs, const QString& mode,
                                           int probeTimeoutMs, HelperToolResult* answer);

    static QString damagedText(const QString& file);
    // A check tool that gave no answer: no verdict on the file, only on the
    // run, in the tool's own words when it said why.
    static QString toolFailedText(const QString& file, const HelperToolResult& run);
    // The account's secid is unknown: the file could not be compared, and how
    // to load the account's data again.
    static QString accountUnknownText(const QString& file);

    // Mode "check_apk_info" against the channel and the account.
    static QString inspectionRefusal(const QString& file, const QString& chid, const AccountSecid& secid,
                                     const QJsonObject& info);
    // Mode "ios_get_info" against the channel and the account.
    static QString iosRefusal(const QString& file, const QString& chid, const AccountSecid& secid,
                              const QJsonObject& info);
    // Mode "apk_info" of the batch update: every failing test, one line each,
    // after the file's name and ":\n".
    static QString batchRefusal(const QString& file, const QString& chid, const AccountSecid& secid,
                                const QJsonObject& info);
    // Mode "apk_info" of a channel's first package, with what the archive holds.
    static QString addRefusal(const QString& file, const QString& chid, const AccountSecid& secid,
                              const QJsonObject& info, bool isSigned, bool hasCarrierLibs);

    // 0 when the package carries the SDK for this channel and account, else 1;
    // nothing when only the account's unknown secid could tell.
    static std::optional<int> checkApkNosdk(const QString& chid, const AccountSecid& secid,
                                            const QJsonObject& checkApkInfo);
    static int addNosdk(const QString& chid, const QJsonObject& apkInfo);
    static std::optional<int> iosNosdk(const QString& chid, const AccountSecid& secid, const QJsonObject& iosInfo);

    // Ids match when they are the same non-empty text: a package whose id is
    // missing never matches, not even an account whose id is empty.
    static bool idMatches(const QString& packageId, const QString& expected);
    // A number-typed key matches a decimal channel id ("0123" matches 123);
    // anything but a whole JSON number never matches.
    static bool numericIdMatches(const QJsonValue& packageId, const QString& chid);

    // A string-typed key: its text, empty when missing or not a string.
    static QString text(const QJsonObject& info, const char* key);
    // A number-typed key: its value, 0 when missing or not a number.
    static double number(const QJsonObject& info, const char* key);
};
