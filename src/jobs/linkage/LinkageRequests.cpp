/*
 * Builds the requests for a linkage row and pairs each with the URL it goes to. Except in
 * preCheck(), which serves every row alike, row.action picks the script. The script classes build
 * the small-package and hardening requests, while the hot-update request is put together here.
 * Nothing is sent from here.
 */
#include "jobs/linkage/LinkageRequests.h"

#include "foundation/ServerUrls.h"
#include "jobs/FastenScript.h"
#include "jobs/TrialScript.h"
#include "jobs/linkage/lingk_item_data.h"

namespace {

const QString kTrial = QStringLiteral("saveTrial");
const QString kFasten = QStringLiteral("saveFasten");
const QString kHot = QStringLiteral("batchUpload");
const QString kChainTag = QStringLiteral("LinkAge");

} // namespace

LinkageRequests::Addressed LinkageRequests::preCheck(const lingk_item_data& row, const QString& tag)
{
    return {{{{QStringLiteral("chid"), row.chid}, {QStringLiteral("checkMd5"), row.md5}, {QStringLiteral("part"), row.part}},
             tag},
            g_urlUploadFile};
}

LinkageRequests::Addressed LinkageRequests::chainStart(const lingk_item_data& row, const QString& fid)
{
    if (row.action == kTrial)
        return {TrialScript::saveTrialChained(row.chid, fid, row.option), g_urlSdkTrial};
    if (row.action == kFasten)
        return {FastenScript::saveFastenChained(row.chid, fid, row.option), g_urlSdkFasten};
    if (row.action == kHot) {
        return {{{{QStringLiteral("action"), kHot},
                  {QStringLiteral("chid"), row.chid},
                  {QStringLiteral("fid"), fid},
                  {QStringLiteral("option"), row.option}},
                 kChainTag},
                g_urlMvota3};
    }
    // An unknown or empty action gives an empty URL, so isValid() is false and callers must test
    // it before sending.
    return {};
}

LinkageRequests::Addressed LinkageRequests::continuation(const lingk_item_data& row)
{
    if (row.action == kTrial)
        return {TrialScript::linkage(row.chid, row.md5, row.option, kChainTag), g_urlSdkTrial};
    if (row.action == kFasten)
        return {FastenScript::linkageChained(row.chid, row.md5, row.option), g_urlSdkFasten};
    // A "batchUpload" row ends up here too: the hot update is the last step and nothing can follow
    // it.
    return {};
}

LinkageRequests::Addressed LinkageRequests::stateQuery(const lingk_item_data& row)
{
    if (row.action == kTrial)
        return {TrialScript::getState(row.chid, row.md5), g_urlSdkTrial};
    // State queries for hardening go to g_urlSdkFasten2, not to the g_urlSdkFasten that starts and
    // continues the chain.
    if (row.action == kFasten)
        return {FastenScript::getState(row.chid, row.md5), g_urlSdkFasten2};
    return {};
}
