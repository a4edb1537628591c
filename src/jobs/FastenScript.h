#pragma once

#include "jobs/JobRequest.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The requests of the hardening job script (sdkfasten.php, g_urlSdkFasten
// and g_urlSdkFasten2). Most go through the blocking post as maps; the
// hardening page's state query and the records page's list and deletion are
// JSON objects with the channel id, page and page size as JSON numbers,
// posted as form bodies (form()).
class FastenScript
{
public:
    // The hardening page registers the job of an uploaded package.
    static JobRequest saveFasten(const QString& chid, const QString& fid);
    // The linkage page starts a chain: `option` the steps after hardening.
    static JobRequest saveFastenChained(const QString& chid, const QString& fid, const QString& option);
    // The linkage poller's state query.
    static JobRequest getState(const QString& chid, const QString& md5);
    // Further steps ordered from the records page ("Fasten_Link").
    static JobRequest linkage(const QString& chid, const QString& md5, const QString& option);
    // The same from the linkage page ("LinkAge", with "tool").
    static JobRequest linkageChained(const QString& chid, const QString& md5, const QString& option);
    // The job made again, from the records page.
    static JobRequest redoFasten(const QString& chid, const QString& md5, const QString& option);

    // The hardening page's state query.
    static QJsonObject stateQuery(int chid, const QString& md5);
    // The records page's list and deletion.
    static QJsonObject listQuery(int chid, int pagecode, int pagesize);
    static QJsonObject deleteQuery(int chid, const QString& md5);

    // "data=" + the envelope of `request` keyed by the channel id; empty when
    // it cannot be encrypted.
    static QByteArray form(const QJsonObject& request, int chid);
};
