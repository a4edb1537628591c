#pragma once

#include "foundation/net/PostResult.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// A list reply of the channel list ("channellist", "mainverlist",
// "subverlist"), read once for every level: a transport success, a JSON
// object and "code" 0 or "0" make a success; anything else is a failure
// with the text to show. data.list holds the rows, data.total the row count
// and data.pagebar.totalpage the page count, each as a text or a number.
class ChListReply
{
public:
    // Cancelled: the post was given up because its wait was ended (the
    // console is ending); nothing to show.
    enum class Failure { None, TimedOut, Cancelled, Transport, Unreadable, Refused };

    // `post` as FormPost answers it; `tag` names the request in messages.
    static ChListReply read(const PostResult& post, const QString& tag);

    bool ok() const { return m_failure == Failure::None; }
    Failure failure() const { return m_failure; }
    // What to show for a failure: "网络请求超时!" for a time-out, the
    // transport's text, the service's "msg" or why the reply is unreadable;
    // empty for a cancelled post.
    QString message() const { return m_message; }

    QJsonArray list() const { return m_list; }
    // data.total; 0 when missing.
    int total() const { return m_total; }
    // data.pagebar.totalpage as decimal text; empty unless ok().
    QString totalPages() const { return m_totalPages; }

private:
    Failure m_failure = Failure::Unreadable;
    QString m_message;
    QJsonArray m_list;
    int m_total = 0;
    QString m_totalPages;
};

namespace chlist {

// A flag the service sends as a number or as text: true for 1 and "1".
bool flagIsSet(const QJsonValue& value);
// A text member as it is, a whole number as its digits, anything else empty.
QString memberText(const QJsonObject& object, const QString& key);

} // namespace chlist
