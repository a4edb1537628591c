#pragma once

#include "foundation/net/PostResult.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// A reply of statistics.php or crashlog.php as the statistics and crash pages
// read it: a JSON object that must hold "code", "msg" and "data", where only
// a "code" of 0 or "0" is a success. The pages post their own requests
// (`post`): JSON numbers kept, the form content type and an absolute limit of
// 15 s, because each of them blocks its page while it waits.
//
//     const ReportReply reply = ReportReply::post(g_urlCrashLog, request, m_mainChid, "Get_CrashList");
//     if (!reply.notice().isEmpty()) ... a box under "提示"
class ReportReply
{
public:
    enum class Outcome {
        Success,
        NotSent,        // the request could not be encrypted; message() says why
        NetworkFailure, // transport error, a reply cut off, or the limit's abort
        Unreadable,     // the body is not a JSON object; parseError() says why
        Incomplete,     // "code", "msg" or "data" is missing
        Refused,        // "code" is anything but 0 or "0"; message() is "msg"
    };

    static constexpr int kLimitMs = 15000;

    // Posts `request` ("data=" + the envelope keyed by `chid`) to `url`.
    static ReportReply post(const QString& url, const QJsonObject& request, int chid, const QString& tag);
    static ReportReply fromPost(const PostResult& post);

    Outcome outcome() const { return m_outcome; }
    bool isSuccess() const { return m_outcome == Outcome::Success; }
    // Nothing came back whole (not sent, a transport failure, a reply cut
    // off): the page keeps the rows it shows.
    bool isTransferFailure() const
    {
        return m_outcome == Outcome::NotSent || m_outcome == Outcome::NetworkFailure;
    }
    // What to show: "网络请求超时!" when the limit ended the wait, the
    // transport's own text for any other failure of the transfer, "msg" of a refusal.
    QString message() const { return m_message; }
    QString parseError() const { return m_parseError; }
    // What the pages tell the user: message() for a failed transfer, a request
    // not sent or refused; empty for a success and for a reply that cannot be
    // read, which fails without a notice.
    QString notice() const;

    QJsonValue data() const { return m_object.value(QLatin1String("data")); }
    // "data"'s "list" (empty unless "data" is an object holding an array there).
    QJsonArray list() const;
    // "data"'s "pagebar"'s "totalpage" when it is a JSON number, else 0.
    int pagebarTotalPage() const;
    // "data"'s "total" read as a text of decimal digits (anything else: 0),
    // divided by `pageSize` and rounded up.
    int pagesOfTotal(int pageSize) const;

    // A row member that the pages show: a JSON string as it is, anything else
    // (numbers included) the empty text.
    static QString text(const QJsonObject& row, const QString& key);

private:
    Outcome m_outcome = Outcome::NetworkFailure;
    QJsonObject m_object;
    QString m_message;
    QString m_parseError;
};
