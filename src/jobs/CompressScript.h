#pragma once

#include "jobs/JobRequest.h"

#include <QString>

// The requests of the Unity and Cocos compression job scripts
// (sdkcomanunity.php, sdkcomancosos.php). The state query is the
// small-package script's (TrialScript::getState).
class CompressScript
{
public:
    // The compression page registers the job of an uploaded package; the
    // page's configuration names the action, which is also the tag.
    static JobRequest save(const QString& chid, const QString& fid, const QString& action);
    // 20 records a page.
    static JobRequest getList(const QString& chid, int pagecode);
    static JobRequest delCompress(const QString& chid, const QString& md5);
    static JobRequest redoCompress(const QString& chid, const QString& md5);
};
