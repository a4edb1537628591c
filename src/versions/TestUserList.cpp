/*
 * Turns a decoded tester list reply into rows and page numbers, and builds the parameter maps for
 * listing, deleting and switching testers. read gathers everything in locals and stores it only
 * after the whole reply has passed, so a refused reply leaves the page held before untouched. The
 * request builders and jumpRefusal are static and use nothing of that page.
 */
#include "versions/TestUserList.h"

#include "foundation/Helpers.h"

#include <QJsonArray>
#include <QJsonValue>

namespace {

QString textOf(const QJsonObject& object, const char* key)
{
    // A missing key, or a value that is not text, gives an empty string, so it does not make read
    // refuse the row.
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

// A page number sent as text or as a number.
bool pageNumber(const QJsonValue& value, int* number)
{
    // Text is trimmed and read in base 10: " 3 " gives 3, while "" or "3a" fails and leaves
    // *number as it was.
    if (value.isString()) {
        bool ok = false;
        const int parsed = value.toString().trimmed().toInt(&ok, 10);
        if (ok)
            *number = parsed;
        return ok;
    }
    return jsonIntNumber(value, number);
}

} // namespace

bool TestUserList::read(const QJsonObject& data, QString* error)
{
    const QJsonValue list = data.value(QLatin1String("list"));
    const QJsonObject pagebar = data.value(QLatin1String("pagebar")).toObject();
    int pageCode = 0;
    int totalPages = 0;
    // The range tests come last because they read what the two pageNumber calls store. Zero passes
    // for both numbers; a negative one refuses the reply.
    if (!list.isArray() || !pageNumber(pagebar.value(QLatin1String("pagecode")), &pageCode)
        || !pageNumber(pagebar.value(QLatin1String("totalpage")), &totalPages) || pageCode < 0 || totalPages < 0) {
        *error = QStringLiteral("测试用户列表的回复无法读取");
        return false;
    }
    QList<TestUserRow> rows;
    for (const QJsonValue& entry : list.toArray()) {
        if (!entry.isObject()) {
            *error = QStringLiteral("测试用户列表的回复无法读取");
            return false;
        }
        const QJsonObject tester = entry.toObject();
        TestUserRow row;
        row.imei = textOf(tester, "imei");
        row.ip = textOf(tester, "ip");
        row.remarks = textOf(tester, "remarks");
        // Only a status that comes out as the text "0" means off; "1" or another text leaves the
        // tester on.
        row.switchedOn = jsonValueToString(tester.value(QLatin1String("status"))) != QLatin1String("0");
        rows.append(row);
    }
    m_rows = rows;
    m_pageCode = QString::number(pageCode);
    m_totalPages = totalPages;
    return true;
}

QString TestUserList::pageLabel() const
{
    return QStringLiteral("%1/%2页").arg(m_pageCode).arg(m_totalPages);
}

QMap<QString, QString> TestUserList::listRequest(int mainChid, const QString& pageCode)
{
    return {
        {QStringLiteral("action"), QStringLiteral("testerlist")},
        {QStringLiteral("chid"), QString::number(mainChid)},
        {QStringLiteral("pagesize"), QString::number(kPageSize)},
        {QStringLiteral("pagecode"), pageCode},
    };
}

QMap<QString, QString> TestUserList::deleteRequest(int mainChid, const QStringList& members)
{
    // The names travel as one text: "a" and "b" become "a+b".
    return {
        {QStringLiteral("action"), QStringLiteral("deltester")},
        {QStringLiteral("chid"), QString::number(mainChid)},
        {QStringLiteral("members"), members.join(QLatin1Char('+'))},
    };
}

QMap<QString, QString> TestUserList::switchRequest(int mainChid, const TestUserRow& row)
{
    QMap<QString, QString> request {
        {QStringLiteral("action"), QStringLiteral("distester")},
        {QStringLiteral("chid"), QString::number(mainChid)},
    };
    // The row knows which of the two it is; a device id with dots in it is
    // still a device id.
    if (row.byIp()) {
        request.insert(QStringLiteral("ip"), row.ip);
        request.insert(QStringLiteral("type"), QStringLiteral("2"));
    } else {
        request.insert(QStringLiteral("meid"), row.device());
        request.insert(QStringLiteral("type"), QStringLiteral("1"));
    }
    return request;
}

QString TestUserList::jumpRefusal(int page, int totalPages)
{
    // With 5 pages, page 6 gets the notice naming 5, and page 5 gets an empty text.
    if (page > totalPages)
        return QStringLiteral("%1%2%3").arg(QStringLiteral("当前总页数为:")).arg(totalPages).arg(QStringLiteral("页"));
    return QString();
}
