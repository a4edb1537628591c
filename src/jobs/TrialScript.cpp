/*
 * Builds the fields and the tag of each job request and sends nothing. The caller posts the
 * returned request and passes its tag on with the reply. The `action` field picks the operation,
 * `chid` goes into every request, and the other fields name the package or the page. Values go in
 * as given, so an empty argument becomes an empty field.
 */
#include "jobs/TrialScript.h"

JobRequest TrialScript::saveTrial(const QString& chid, const QString& fid)
{
    return {{{QStringLiteral("chid"), chid}, {QStringLiteral("fid"), fid}, {QStringLiteral("action"), QStringLiteral("saveTrial")}},
            QStringLiteral("SaveTrial")};
}

// Uses the same `action` as saveTrial(); only the `option` field and the tag tell the two requests
// apart.
JobRequest TrialScript::saveTrialChained(const QString& chid, const QString& fid, const QString& option)
{
    return {{{QStringLiteral("chid"), chid},
             {QStringLiteral("fid"), fid},
             {QStringLiteral("option"), option},
             {QStringLiteral("action"), QStringLiteral("saveTrial")}},
            QStringLiteral("LinkAge")};
}

// The tag is no part of the fields: two pages that send the same step differ only in what the
// caller passes as `tag`.
JobRequest TrialScript::linkage(const QString& chid, const QString& md5, const QString& option, const QString& tag)
{
    return {{{QStringLiteral("action"), QStringLiteral("linkage")},
             {QStringLiteral("chid"), chid},
             {QStringLiteral("md5"), md5},
             {QStringLiteral("option"), option}},
            tag};
}

JobRequest TrialScript::getState(const QString& chid, const QString& md5)
{
    return {{{QStringLiteral("action"), QStringLiteral("getState")}, {QStringLiteral("chid"), chid}, {QStringLiteral("md5"), md5}},
            QStringLiteral("GetState")};
}

// The page size is fixed, so `pagecode` "3" asks for records 41 to 60 if pages count from 1.
JobRequest TrialScript::getList(const QString& chid, const QString& pagecode)
{
    return {{{QStringLiteral("chid"), chid},
             {QStringLiteral("pagecode"), pagecode},
             {QStringLiteral("pagesize"), QStringLiteral("20")},
             {QStringLiteral("action"), QStringLiteral("getList")}},
            QStringLiteral("Get_List")};
}

JobRequest TrialScript::delTrial(const QString& chid, const QString& md5)
{
    return {{{QStringLiteral("chid"), chid}, {QStringLiteral("md5"), md5}, {QStringLiteral("action"), QStringLiteral("delTrial")}},
            QStringLiteral("DelTrial")};
}

// Differs from delTrial() only in action and tag, so a mix-up of the two would still be a
// well-formed request.
JobRequest TrialScript::redoTrial(const QString& chid, const QString& md5)
{
    return {{{QStringLiteral("chid"), chid}, {QStringLiteral("md5"), md5}, {QStringLiteral("action"), QStringLiteral("redoTrial")}},
            QStringLiteral("RedoTrial")};
}

JobRequest TrialScript::resPath(const QString& chid, const QString& vercode, const QString& pkgname,
                                const QString& md5)
{
    return {{{QStringLiteral("chid"), chid},
             {QStringLiteral("vercode"), vercode},
             {QStringLiteral("pkgname"), pkgname},
             {QStringLiteral("md5"), md5},
             {QStringLiteral("action"), QStringLiteral("resPath")}},
            QStringLiteral("ResPath")};
}

// The tag here is not the action's name, so take it from the returned request instead of deriving
// it.
JobRequest TrialScript::resDownload(const QString& chid, const QString& resPath)
{
    return {{{QStringLiteral("chid"), chid},
             {QStringLiteral("action"), QStringLiteral("resDownload")},
             {QStringLiteral("resPath"), resPath}},
            QStringLiteral("Syn_Down")};
}
