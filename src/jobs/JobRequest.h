#pragma once

#include "foundation/net/PostResult.h"

#include <QMap>
#include <QString>

#include <atomic>

// One request of a job script as the blocking post sends it: the request map
// (every value text, in the envelope keyed by its "chid") and the tag that
// names the operation in the log and in error texts. The tag never travels.
//
//     const JobRequest request = TrialScript::getState(chid, md5);
//     const ServiceReply reply(request.post(g_urlSdkTrial), request.tag);
struct JobRequest {
    QMap<QString, QString> map;
    QString tag;

    // Http::Post of the map to `url`, encrypted, with the tag; `limitMs`
    // (> 0) ends the wait that long after the request was sent; `stop`
    // (any thread) aborts it.
    PostResult post(const QString& url, int limitMs = 0, const std::atomic<bool>* stop = nullptr) const;
};
