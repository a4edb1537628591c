/*
 * Sends a report request and sorts what comes back into one outcome. post waits for the transfer
 * and hands its result to fromPost, which tests in turn for a request not sent, a failed transfer,
 * an unreadable body and missing members before it looks at the code. The accessors then read the
 * stored object leniently: a member of the wrong type gives an empty or zero value, not an error.
 */
#include "reports/ReportReply.h"

#include "foundation/net/FormPost.h"

#include <QJsonDocument>
#include <QJsonParseError>

ReportReply ReportReply::post(const QString& url, const QJsonObject& request, int chid, const QString& tag)
{
    return fromPost(FormPost::post(url, request, QString::number(chid), tag, kLimitMs));
}

ReportReply ReportReply::fromPost(const PostResult& post)
{
    ReportReply reply;
    if (post.errorCode == PostResult::EnvelopeFailed) {
        reply.m_outcome = Outcome::NotSent;
        reply.m_message = post.errorText;
        return reply;
    }
    if (!post.ok()) {
        reply.m_outcome = Outcome::NetworkFailure;
        reply.m_message = FormPost::failureNotice(post);
        return reply;
    }

    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(post.body, &error);
    // An array such as [1] parses without an error, hence the second test and a text of its own.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        reply.m_outcome = Outcome::Unreadable;
        reply.m_parseError = error.error != QJsonParseError::NoError ? error.errorString()
                                                                     : QStringLiteral("not a JSON object");
        return reply;
    }
    reply.m_object = document.object();
    // Only presence counts: "data": null passes, and the accessors below read it as empty.
    if (!reply.m_object.contains(QLatin1String("code")) || !reply.m_object.contains(QLatin1String("msg"))
        || !reply.m_object.contains(QLatin1String("data"))) {
        reply.m_outcome = Outcome::Incomplete;
        return reply;
    }

    // Only 0 or "0" is a success: a code sent as any other text is the
    // service refusing, whatever it says.
    const QJsonValue code = reply.m_object.value(QLatin1String("code"));
    const bool success = (code.isDouble() && code.toDouble() == 0.0) || (code.isString() && code.toString() == QLatin1String("0"));
    reply.m_message = reply.m_object.value(QLatin1String("msg")).toVariant().toString();
    reply.m_outcome = success ? Outcome::Success : Outcome::Refused;
    // Without a text, notice() would be empty and a refusal would look like a success to a page
    // that tests only that. Code 5 with an empty msg gives "请求失败（5）".
    if (!success && reply.m_message.isEmpty())
        reply.m_message = QStringLiteral("请求失败（%1）").arg(code.toVariant().toString());
    return reply;
}

QString ReportReply::notice() const
{
    switch (m_outcome) {
    case Outcome::NetworkFailure:
    case Outcome::NotSent:
    case Outcome::Refused:
        return m_message;
    case Outcome::Success:
    case Outcome::Unreadable:
    case Outcome::Incomplete:
        break;
    }
    return QString();
}

QJsonArray ReportReply::list() const
{
    return data().toObject().value(QLatin1String("list")).toArray();
}

int ReportReply::pagebarTotalPage() const
{
    const QJsonValue total = data().toObject().value(QLatin1String("pagebar")).toObject().value(QLatin1String("totalpage"));
    // The range is checked before the cast, because converting a double that int cannot hold is
    // undefined. A fraction is cut: 2.7 gives 2.
    if (!total.isDouble() || total.toDouble() < 0 || total.toDouble() > 1e9)
        return 0;
    return int(total.toDouble());
}

int ReportReply::pagesOfTotal(int pageSize) const
{
    const QJsonValue total = data().toObject().value(QLatin1String("total"));
    if (!total.isString() || pageSize <= 0)
        return 0;
    const QString digits = total.toString();
    bool ok = !digits.isEmpty();
    // toLongLong alone would also accept a sign or surrounding spaces, such as "+5".
    for (const QChar c : digits)
        ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const qlonglong count = ok ? digits.toLongLong(&ok) : 0;
    if (!ok || count <= 0 || count > 1000000000LL)
        return 0;
    // Rounds up: 41 rows at 20 a page give 60 / 20 = 3 pages, 40 rows give 59 / 20 = 2.
    return int((count + pageSize - 1) / pageSize);
}

QString ReportReply::text(const QJsonObject& row, const QString& key)
{
    const QJsonValue value = row.value(key);
    return value.isString() ? value.toString() : QString();
}
