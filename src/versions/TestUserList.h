#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// One test user of the list: a phone known by its IP address or by its IMEI/MEID.
struct TestUserRow {
    QString imei;
    QString ip;
    QString remarks;
    bool switchedOn = true;

    // What the list shows and the requests name: the IMEI when there is one,
    // else the IP address.
    QString device() const { return imei.isEmpty() ? ip : imei; }
    // Known by its IP address (sent as "ip", type "2") rather than its device id.
    bool byIp() const { return imei.isEmpty() && !ip.isEmpty(); }
};

// One page of the account's test users as "testerlist" answers it, and the
// requests of the test-user page (all to mvbasic.php).
class TestUserList
{
public:
    static constexpr int kPageSize = 17;

    // Reads the "data" of a successful "testerlist" reply: data.list and
    // data.pagebar {"pagecode", "totalpage"}. False, with `error` set, when the
    // reply lacks them or they are not what a list is.
    bool read(const QJsonObject& data, QString* error);

    const QList<TestUserRow>& rows() const { return m_rows; }
    // The page the service answered ("pagecode", as text) and its page count.
    QString pageCode() const { return m_pageCode; }
    int totalPages() const { return m_totalPages; }
    // "%1/%2页".
    QString pageLabel() const;

    static QMap<QString, QString> listRequest(int mainChid, const QString& pageCode);
    // "deltester" for the test users named in `members` (device() texts).
    static QMap<QString, QString> deleteRequest(int mainChid, const QStringList& members);
    // "distester": the service turns the test user's switch over.
    static QMap<QString, QString> switchRequest(int mainChid, const TestUserRow& row);
    // The notice for a page number beyond the last page, empty when `page` may be loaded.
    static QString jumpRefusal(int page, int totalPages);

private:
    QList<TestUserRow> m_rows;
    QString m_pageCode;
    int m_totalPages = 0;
};
