#pragma once

#include <QString>

// What the operator typed into the add-test-user dialog, sorted out: a test
// phone's IPv4 address (sent as "ip", type "2") or its device id (sent as
// "meid", type "1"). An entry of four dot-separated parts is meant as an IP
// address and must be a valid one; an empty entry is refused.
class TestUserEntry
{
public:
    enum Kind { Invalid, Ip, DeviceId };

    static TestUserEntry fromText(const QString& text);
    // Four decimal parts of 0 to 255 (one to three digits each), nothing else.
    static bool isIpv4(const QString& text);

    Kind kind() const { return m_kind; }
    bool isValid() const { return m_kind != Invalid; }
    // The entry without surrounding blanks.
    QString value() const { return m_value; }
    // The request's "type": "2" for an IP address, "1" for a device id.
    QString type() const;
    // The request key of the entry: "ip" or "meid".
    QString key() const;
    // Why an invalid entry cannot be sent, for the operator.
    QString error() const { return m_error; }

private:
    Kind m_kind = Invalid;
    QString m_value;
    QString m_error;
};
