#pragma once

#include "foundation/net/PostResult.h"
#include "foundation/net/ServiceReply.h"

#include <QString>

// A reply to an iOS channel action. Besides a transport failure there are
// three outcomes: success (code 0 with "code", "data" and "msg" all there), a
// reply that lacks one of them or is no JSON object at all (the service's
// "missing fields" case), and a code of the service.
class IosActionReply
{
public:
    IosActionReply(const PostResult& post, const QString& tag);

    bool isTransportFailure() const { return m_reply.isTransportFailure(); }
    bool isMissingFields() const { return m_missing; }
    bool isSuccess() const { return !m_missing && m_reply.isSuccess(); }
    // The service's code as text ("1030"); empty unless the reply was complete.
    QString code() const { return m_missing ? QString() : m_reply.code(); }
    bool hasCode(int code) const { return !m_missing && m_reply.code() == QString::number(code); }
    // What to show for a refusal: the transport's error text, or "msg" (the
    // code when "msg" is empty).
    QString message() const;

    const ServiceReply& reply() const { return m_reply; }

private:
    ServiceReply m_reply;
    bool m_missing = false;
};
