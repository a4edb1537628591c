#pragma once

#include "jobs/JobRequest.h"

#include <QString>

// The requests of the small-package job script (sdktrial.php, g_urlSdkTrial;
// the iOS subpackage script sdktrialios.php takes the same ones). Channel ids
// are decimal text. The compression scripts answer getState() as well.
class TrialScript
{
public:
    // The small-package page registers the job of an uploaded package.
    static JobRequest saveTrial(const QString& chid, const QString& fid);
    // The linkage page starts a chain: `option` the steps after the small package.
    static JobRequest saveTrialChained(const QString& chid, const QString& fid, const QString& option);
    // Further steps on a package the service holds: tag "LinkAge" from the
    // linkage page, "MakePage_Link" from the records page.
    static JobRequest linkage(const QString& chid, const QString& md5, const QString& option,
                              const QString& tag = QStringLiteral("LinkAge"));
    static JobRequest getState(const QString& chid, const QString& md5);
    // 20 records a page.
    static JobRequest getList(const QString& chid, const QString& pagecode);
    static JobRequest delTrial(const QString& chid, const QString& md5);
    static JobRequest redoTrial(const QString& chid, const QString& md5);
    static JobRequest resPath(const QString& chid, const QString& vercode, const QString& pkgname,
                              const QString& md5);
    static JobRequest resDownload(const QString& chid, const QString& resPath);

    static constexpr const char* kRecordsLinkTag = "MakePage_Link";
};
