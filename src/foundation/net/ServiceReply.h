#pragma once

#include "foundation/net/PostResult.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The service's reply read by the common rules: a transport failure first,
// then a JSON object whose "code" (text or number) "0" means success, "msg"
// the text to show otherwise, and "data" the payload.
//
// A body that is not a JSON object, or an object without "code", is a
// failure with a message of its own, never a success with empty data.
//
//     const ServiceReply reply(Http::Post(g_urlMvota, map, "Advanced", false), "Advanced");
//     if (!reply.isSuccess()) { show reply.message(); return; }
class ServiceReply
{
public:
    ServiceReply() = default;
    // `tag` names the operation in the messages of unreadable replies.
    ServiceReply(const PostResult& post, const QString& tag);
    static ServiceReply fromBody(const QByteArray& body, const QString& tag);

    bool isSuccess() const { return m_state == State::Success; }
    // The transport failed (PostResult code not 0); message() is its text.
    bool isTransportFailure() const { return m_state == State::TransportFailure; }
    // The body is not a JSON object, or its "code" is missing or neither a
    // text nor a whole number within 64 bits.
    bool isMalformed() const { return m_state == State::Malformed; }
    // The service answered with a code other than "0".
    bool isRefused() const { return m_state == State::Refused; }
    // A transport failure of a post given up before its reply: its wait
    // returned because the console is ending. Nothing went wrong that the
    // user should be told of.
    bool isCancelled() const;

    // "code" as text (jsonValueToString); empty unless the reply was readable.
    QString code() const { return m_code; }
    // What to show when isSuccess() is false: the transport's error text, the
    // reply's "msg" (with the code when "msg" is empty), or the malformed-reply text.
    QString message() const { return m_message; }

    const QJsonObject& object() const { return m_object; }
    QJsonValue data() const { return m_object.value(QLatin1String("data")); }
    // "data" when it is an object; empty otherwise.
    QJsonObject dataObject() const { return data().toObject(); }
    // "data" when it is a text that holds a JSON object (some actions send
    // their payload that way); empty otherwise.
    QJsonObject dataTextObject() const;

    const PostResult& post() const { return m_post; }

private:
    enum class State { Empty, Success, TransportFailure, Malformed, Refused };

    void readBody(const QString& tag);

    State m_state = State::Empty;
    PostResult m_post;
    QJsonObject m_object;
    QString m_code;
    QString m_message;
};
