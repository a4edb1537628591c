#pragma once

// What the tests of the iOS pages share: the iOS account's secid as the home
// page learns it.

#include "foundation/ServerUrls.h"
#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"

#include <QJsonObject>

namespace iostest {

// The account's secid from "basicinfo", as the admin home page reads it
// into the login value "secid" (on which the IPA checks rely).
inline QString accountSecid(const QString& chid)
{
    const ServiceReply reply(Http::Post(g_urlMvbasic, {{"action", "basicinfo"}, {"chid", chid}}, "Basic_Info", false),
                             "Basic_Info");
    QJsonObject data = reply.dataObject();
    if (data.isEmpty())
        data = reply.dataTextObject();
    return data.value("gameinfo").toObject().value("mvsecid").toString();
}

} // namespace iostest
