// How the statistics and crash pages read their replies and what they derive
// from them: the success rule and the notice of every failure (the post's
// failures against the stand-in service, the rest without one), the page
// counts, the row texts, the crash pages' date check, kind texts and filter
// lists, and the trend chart's data and script.

#include "foundation/net/FormPost.h"
#include "reports/CrashLogRequest.h"
#include "reports/HtmlStatistic.h"
#include "reports/ReportReply.h"
#include "support/DevService.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QtTest>

#include <memory>

// Checks how a service reply is judged and what is derived from its data. Most tests build a
// PostResult or a JSON value by hand and pass it to ReportReply, CrashLogRequest or HtmlStatistic;
// postFailures() alone sends real posts, to a local service with a fault set. A reply is first
// sorted into an outcome, the outcome decides the notice, and page counts and row texts are read
// from the data. Values of the wrong JSON type are expected to read as empty or 0 and not to be
// converted.
Q_DECLARE_METATYPE(ReportReply::Outcome)

namespace {

// Sets the body alone. The error fields keep their defaults, which fromPost() has to take as a
// finished transfer.
PostResult bodyOf(const QByteArray& body)
{
    PostResult post;
    post.body = body;
    return post;
}

// Turns the data into bytes and back through fromPost(), so that the value is parsed just like one
// received from the service.
ReportReply replyWithData(const QJsonValue& data)
{
    const QJsonObject object {{"code", 0}, {"msg", "success"}, {"data", data}};
    return ReportReply::fromPost(bodyOf(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

} // namespace

// There is no init() here, so nothing is tidied between rows. postFailures(), which changes the
// service and the post's limit, restores them itself.
class tst_reportreply : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void outcome_data();
    void outcome();
    void transportFailures();
    void postFailures_data();
    void postFailures();

    void channelPages_data();
    void channelPages();
    void pagebarPages_data();
    void pagebarPages();
    void rowTexts();

    void crashDateRange_data();
    void crashDateRange();
    void crashTypeText_data();
    void crashTypeText();
    void filterListsOfferEachValueOnce();

    void chartDataKeepsTheDaysInOrder();
    void fetchDataScriptIsTheIndentedObject();

private:
    // Destroyed after the service, being declared ahead of it; cleanupTestCase() resets the two in
    // the same order.
    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
};

void tst_reportreply::initTestCase()
{
    m_work = std::make_unique<TempWorkDir>();
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    QVERIFY(signInForTest(*m_service, {{"plat", "a"}, {"main_chid", "80001"}}));
}

void tst_reportreply::cleanupTestCase()
{
    m_service.reset();
    m_work.reset();
}

// Success needs code, msg and data to be present and the code to be 0 or "0". Another code is a
// refusal, an absent field makes the reply incomplete, and a body that is no JSON object is
// unreadable.
void tst_reportreply::outcome_data()
{
    QTest::addColumn<QByteArray>("body");
    // The enum can serve as a column type because it is declared as a meta type at the top.
    QTest::addColumn<ReportReply::Outcome>("outcome");
    QTest::addColumn<QString>("message");

    using O = ReportReply::Outcome;
    QTest::newRow("code 0") << QByteArray(R"({"code":0,"msg":"ok","data":{}})") << O::Success << "ok";
    QTest::newRow("code \"0\"") << QByteArray(R"({"code":"0","msg":"ok","data":""})") << O::Success << "ok";
    // JSON has a single number type, so 0.0 equals 0. The data may be an object, a text or an
    // array without changing the outcome.
    QTest::newRow("code 0.0") << QByteArray(R"({"code":0.0,"msg":"","data":[]})") << O::Success << "";
    QTest::newRow("code 1") << QByteArray(R"({"code":1,"msg":"无权限","data":""})") << O::Refused << "无权限";
    // A code sent as text is the service refusing, whatever the text says.
    QTest::newRow("code \"1\"") << QByteArray(R"({"code":"1","msg":"参数错误","data":""})") << O::Refused << "参数错误";
    QTest::newRow("code \"abc\"") << QByteArray(R"({"code":"abc","msg":"出错了","data":""})") << O::Refused << "出错了";
    QTest::newRow("code \"\"") << QByteArray(R"({"code":"","msg":"空","data":""})") << O::Refused << "空";
    QTest::newRow("code true") << QByteArray(R"({"code":true,"msg":"真","data":""})") << O::Refused << "真";
    // The code is present but null, which is a refusal and not an incomplete reply. With no msg to
    // show, the notice is made from the code, which gives nothing between the brackets.
    QTest::newRow("code null") << QByteArray(R"({"code":null,"msg":"","data":""})") << O::Refused << "请求失败（）";
    // An empty msg is replaced by a text with the code in it, so the user does not get an empty
    // box: code 7 gives "请求失败（7）".
    QTest::newRow("refused without msg") << QByteArray(R"({"code":7,"msg":"","data":""})") << O::Refused
                                         << "请求失败（7）";
    // The msg "ok" is in the body, yet the message stays empty: an incomplete reply passes nothing
    // on.
    QTest::newRow("no code") << QByteArray(R"({"msg":"ok","data":{}})") << O::Incomplete << "";
    QTest::newRow("no msg") << QByteArray(R"({"code":0,"data":{}})") << O::Incomplete << "";
    QTest::newRow("no data") << QByteArray(R"({"code":0,"msg":"ok"})") << O::Incomplete << "";
    QTest::newRow("html") << QByteArray("<html>502</html>") << O::Unreadable << "";
    // Valid JSON, but the outermost value has to be an object.
    QTest::newRow("array") << QByteArray(R"([{"code":0}])") << O::Unreadable << "";
    QTest::newRow("empty") << QByteArray() << O::Unreadable << "";
}

// Feeds each body to fromPost() and checks outcome, message and notice together, since the notice
// follows from the other two.
void tst_reportreply::outcome()
{
    QFETCH(QByteArray, body);
    QFETCH(ReportReply::Outcome, outcome);
    QFETCH(QString, message);
    const ReportReply reply = ReportReply::fromPost(bodyOf(body));
    QCOMPARE(reply.outcome(), outcome);
    QCOMPARE(reply.isSuccess(), outcome == ReportReply::Outcome::Success);
    // The parser's text for an unreadable body is not fixed here, just that there is one.
    if (outcome == ReportReply::Outcome::Unreadable)
        QVERIFY(!reply.parseError().isEmpty());
    else
        QCOMPARE(reply.message(), message);
    // Only a refusal is told; a reply that cannot be read fails silently.
    QCOMPARE(reply.notice(), outcome == ReportReply::Outcome::Refused ? message : QString());
}

// Builds failed posts by hand, without a body. The error code decides between a fixed notice,
// silence and the error's own text.
void tst_reportreply::transportFailures()
{
    PostResult timedOut;
    timedOut.errorCode = QNetworkReply::TimeoutError;
    timedOut.errorText = "timed out";
    QCOMPARE(ReportReply::fromPost(timedOut).outcome(), ReportReply::Outcome::NetworkFailure);
    // A timeout has its own fixed notice; the errorText "timed out" is not shown.
    QCOMPARE(ReportReply::fromPost(timedOut).notice(), QStringLiteral("网络请求超时!"));

    // Given up because the console is ending: no box.
    PostResult cancelled;
    cancelled.errorCode = QNetworkReply::OperationCanceledError;
    cancelled.errorText = "cancelled";
    QCOMPARE(ReportReply::fromPost(cancelled).outcome(), ReportReply::Outcome::NetworkFailure);
    QCOMPARE(ReportReply::fromPost(cancelled).notice(), QString());

    // EnvelopeFailed comes from PostResult and not from Qt's network errors. It stands for a post
    // that was not sent, so the outcome differs from a network failure and the cause is shown as
    // it is.
    PostResult unsent;
    unsent.errorCode = PostResult::EnvelopeFailed;
    unsent.errorText = "no key";
    const ReportReply reply = ReportReply::fromPost(unsent);
    QCOMPARE(reply.outcome(), ReportReply::Outcome::NotSent);
    QCOMPARE(reply.message(), QStringLiteral("no key"));
    QCOMPARE(reply.notice(), QStringLiteral("no key"));
}

// The pages' shared post against the stand-in: what each failure reads as,
// and the notice the pages show for it.
void tst_reportreply::postFailures_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<ReportReply::Outcome>("outcome");
    QTest::addColumn<QString>("notice");

    using O = ReportReply::Outcome;
    // A complete data object, so that in the rows using it the outcome depends on code and msg
    // alone.
    const QJsonObject data {{"list", QJsonArray()}, {"total", "1"}};
    auto reply = [](const QJsonObject& body) { return QJsonObject {{"reply", body}}; };
    // The name of the gate has to match the one that postFailures() opens, or the request would
    // stay held.
    QTest::newRow("no answer within the limit") << QJsonObject {{"wait_for", "report-post"}} << O::NetworkFailure
                                                << "网络请求超时!";
    // Any other failed transfer tells its own cause (a part of the text).
    const QString cutOff = QStringLiteral("连接在回复传完之前被关闭");
    QTest::newRow("HTTP error") << QJsonObject {{"status", 502}} << O::NetworkFailure << "Bad Gateway";
    // The same break in three forms of transfer: with a stated length, without one, and chunked.
    // Each must be noticed and give the same notice, and not be read as a short but finished
    // reply.
    QTest::newRow("cut off, short of its length") << QJsonObject {{"drop", true}} << O::NetworkFailure << cutOff;
    QTest::newRow("cut off, no length") << QJsonObject {{"drop", "close"}} << O::NetworkFailure << cutOff;
    QTest::newRow("cut off, chunked") << QJsonObject {{"drop", "chunked"}} << O::NetworkFailure << cutOff;
    QTest::newRow("refused") << reply({{"code", 3}, {"msg", "测试消息"}, {"data", data}}) << O::Refused << "测试消息";
    QTest::newRow("code as text") << reply({{"code", "1"}, {"msg", "测试消息"}, {"data", data}}) << O::Refused
                                  << "测试消息";
    QTest::newRow("not JSON") << QJsonObject {{"malformed", "<html>oops</html>"}} << O::Unreadable << "";
    QTest::newRow("no data") << reply({{"code", 0}, {"msg", "ok"}}) << O::Incomplete << "";
    QTest::newRow("no msg") << reply({{"code", 0}, {"data", data}}) << O::Incomplete << "";
    // Success gives no notice, even though the reply has a msg.
    QTest::newRow("answered") << reply({{"code", "0"}, {"msg", "ok"}, {"data", data}}) << O::Success << "";
}

// Sets a fault for one action, posts that action through ReportReply::post() and compares what
// comes back. The fault is tied to all_data, so the posted action must stay the same.
void tst_reportreply::postFailures()
{
    QFETCH(QJsonObject, fault);
    QFETCH(ReportReply::Outcome, outcome);
    QFETCH(QString, notice);

    QVERIFY(m_service->setFault("statistics.php:all_data", fault));
    // A held request waits out a short limit; it is let go afterwards.
    const bool held = fault.contains("wait_for");
    if (held)
        FormPost::setLimitOverride(300);
    // A failing QCOMPARE returns from the function at once. The guard still runs then, so the
    // short limit, the closed gate and the fault do not reach the next row.
    const auto restore = qScopeGuard([this, held] {
        FormPost::setLimitOverride(0);
        // Lets the held request finish. By now the post has already given up on it.
        if (held)
            m_service->openGate("report-post");
        m_service->clearFaults();
    });
    const ReportReply reply =
        ReportReply::post(m_service->url("statistics.php"), QJsonObject {{"action", "all_data"}}, 80001, "All_Data");
    QCOMPARE(reply.outcome(), outcome);
    // contains() is true for an empty text, so an expected silence needs an exact comparison.
    if (notice.isEmpty())
        QCOMPARE(reply.notice(), QString());
    else
        QVERIFY2(reply.notice().contains(notice), qPrintable(reply.notice()));
}

// With 20 rows a page the count is rounded up: 41 rows fill two pages and start a third, 40 fill
// exactly two. The total must be text made of digits; the number 41, "4a" and "-20" give 0.
void tst_reportreply::channelPages_data()
{
    QTest::addColumn<QJsonValue>("total");
    QTest::addColumn<int>("pages");
    QTest::newRow("41") << QJsonValue("41") << 3;
    QTest::newRow("40") << QJsonValue("40") << 2;
    QTest::newRow("1") << QJsonValue("1") << 1;
    QTest::newRow("0") << QJsonValue("0") << 0;
    QTest::newRow("number 41") << QJsonValue(41) << 0;
    QTest::newRow("not digits") << QJsonValue("4a") << 0;
    QTest::newRow("negative") << QJsonValue("-20") << 0;
    QTest::newRow("empty") << QJsonValue("") << 0;
    // Undefined marks the row in which the field is to be left out altogether.
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 0;
}

void tst_reportreply::channelPages()
{
    QFETCH(QJsonValue, total);
    QFETCH(int, pages);
    QJsonObject data {{"list", QJsonArray()}};
    // Adds the field when the row has a value for it, so that the last row tests data without a
    // total.
    if (!total.isUndefined())
        data.insert("total", total);
    QCOMPARE(replyWithData(data).pagesOfTotal(20), pages);
}

// The opposite rule to the total above: totalpage has to be a number and is taken as it stands,
// while "7" gives 0. A negative count gives 0 as well.
void tst_reportreply::pagebarPages_data()
{
    QTest::addColumn<QJsonValue>("pagebar");
    QTest::addColumn<int>("pages");
    QTest::newRow("7") << QJsonValue(QJsonObject {{"totalpage", 7}}) << 7;
    QTest::newRow("0") << QJsonValue(QJsonObject {{"totalpage", 0}}) << 0;
    QTest::newRow("text") << QJsonValue(QJsonObject {{"totalpage", "7"}}) << 0;
    QTest::newRow("negative") << QJsonValue(QJsonObject {{"totalpage", -3}}) << 0;
    QTest::newRow("no totalpage") << QJsonValue(QJsonObject {}) << 0;
    QTest::newRow("pagebar not an object") << QJsonValue(5) << 0;
}

void tst_reportreply::pagebarPages()
{
    QFETCH(QJsonValue, pagebar);
    QFETCH(int, pages);
    QCOMPARE(replyWithData(QJsonObject {{"list", QJsonArray()}, {"pagebar", pagebar}}).pagebarTotalPage(), pages);
}

// text() returns strings and nothing else: the number 12, null and an absent key give an empty
// string, which is what a table cell then shows.
void tst_reportreply::rowTexts()
{
    const QJsonObject row {{"cpmeta", "mv_01"}, {"usercnt", 12}, {"lusercnt", QJsonValue::Null}};
    QCOMPARE(ReportReply::text(row, "cpmeta"), QStringLiteral("mv_01"));
    QCOMPARE(ReportReply::text(row, "usercnt"), QString());
    QCOMPARE(ReportReply::text(row, "lusercnt"), QString());
    QCOMPARE(ReportReply::text(row, "missing"), QString());

    const ReportReply list = replyWithData(QJsonObject {{"list", QJsonArray {row, row}}});
    QCOMPARE(list.list().size(), 2);
    // Data that is itself an array, or a list that is a text, gives no rows and no failure, so
    // callers can loop over list() without a check.
    QVERIFY(replyWithData(QJsonArray {row}).list().isEmpty());
    QVERIFY(replyWithData(QJsonObject {{"list", "x"}}).list().isEmpty());
}

// The start must be strictly before the end. The rows across a month and a year make sure that the
// whole date is compared and not the day alone.
void tst_reportreply::crashDateRange_data()
{
    QTest::addColumn<QString>("sdate");
    QTest::addColumn<QString>("edate");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("same day") << "2024-03-05" << "2024-03-05" << false;
    QTest::newRow("reversed") << "2024-03-06" << "2024-03-05" << false;
    QTest::newRow("next day") << "2024-03-05" << "2024-03-06" << true;
    QTest::newRow("across years") << "2023-12-31" << "2024-01-01" << true;
    QTest::newRow("across months reversed") << "2024-02-01" << "2024-01-31" << false;
}

// The dates become numbers by dropping the dashes: "2023-12-31" is 20231231 and "2024-01-01" is
// 20240101, so the order of the numbers is the order of the days.
void tst_reportreply::crashDateRange()
{
    QFETCH(QString, sdate);
    QFETCH(QString, edate);
    QFETCH(bool, accepted);
    QCOMPARE(CrashLogRequest::isRangeAccepted(sdate, edate), accepted);
    // Works on a copy, since remove() changes the string it is called on.
    const qint64 joined = QString(sdate).remove('-').toLongLong();
    QCOMPARE(CrashLogRequest::dateNumber(sdate), joined);
}

void tst_reportreply::crashTypeText_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << "0" << "Java";
    QTest::newRow("1") << "1" << "Native";
    QTest::newRow("2") << "2" << "其他";
    QTest::newRow("empty") << "" << "其他";
    // The mapping goes one way: the text shown for "0" is not itself a known code.
    QTest::newRow("Java") << "Java" << "其他";
}

void tst_reportreply::crashTypeText()
{
    QFETCH(QString, type);
    QFETCH(QString, text);
    QCOMPARE(CrashLogRequest::typeText(type), text);
}

// ALL comes first, then each value at its first appearance. Of the seven values, the second MI 9,
// the empty text, the number 5 and the ALL sent by the service are dropped, which leaves four
// entries.
void tst_reportreply::filterListsOfferEachValueOnce()
{
    const QJsonArray values {"MI 9", "vivo X27", "MI 9", "", 5, "ALL", "OPPO R17"};
    QCOMPARE(CrashLogRequest::filterItems(values), (QStringList {"ALL", "MI 9", "vivo X27", "OPPO R17"}));
    QCOMPARE(CrashLogRequest::filterItems({}), QStringList {"ALL"});

    // A list filled again keeps the value chosen when it is still offered.
    QComboBox box;
    // The entry "stale" is not among the values and has to disappear with the first refill.
    box.addItems({"ALL", "stale"});
    CrashLogRequest::refill(&box, values);
    // Filling twice must leave 4 entries; lists that were appended to would grow.
    CrashLogRequest::refill(&box, values);
    QCOMPARE(box.count(), 4);
    box.setCurrentText("vivo X27");
    CrashLogRequest::refill(&box, values);
    QCOMPARE(box.currentText(), QStringLiteral("vivo X27"));
    // vivo X27 is no longer offered, so the choice falls back to ALL, with MI 9 as the second
    // entry.
    CrashLogRequest::refill(&box, QJsonArray {"MI 9"});
    QCOMPARE(box.currentText(), QStringLiteral("ALL"));
    QCOMPARE(box.count(), 2);
}

// Turns a list of days into three parallel arrays in which the same position means the same day.
void tst_reportreply::chartDataKeepsTheDaysInOrder()
{
    const QJsonArray days {
        QJsonObject {{"ddate", "2024-03-01"}, {"dload_new", "10"}, {"dload_total", "110"}},
        QJsonObject {{"ddate", "2024-03-02"}, {"dload_new", 12}, {"dload_total", "122"}},
        QJsonObject {{"ddate", "2024-03-03"}, {"dload_new", "9"}},
    };
    const QJsonObject chart = HtmlStatistic::chartDataFromDays(days);
    QCOMPARE(chart.value("cate").toArray(), (QJsonArray {"2024-03-01", "2024-03-02", "2024-03-03"}));
    // The second day has the number 12 and not a text, so it gives an empty string. It keeps its
    // place, or the value of the third day would move to the second.
    QCOMPARE(chart.value("adduser").toArray(), (QJsonArray {"10", "", "9"}));
    QCOMPARE(chart.value("alluser").toArray(), (QJsonArray {"110", "122", ""}));

    const QJsonObject empty = HtmlStatistic::chartDataFromDays({});
    // Without days the three keys are still there, with empty arrays where the chart looks for
    // them. keys() returns them sorted, whatever order they were inserted in.
    QCOMPARE(empty.keys(), (QStringList {"adduser", "alluser", "cate"}));
    QVERIFY(empty.value("cate").toArray().isEmpty());
}

// The script is a call of fetchData() with the chart object as its argument, written as indented
// JSON. The comparison is exact, line breaks included.
void tst_reportreply::fetchDataScriptIsTheIndentedObject()
{
    const QJsonObject chart {{"cate", QJsonArray {"2024-03-01"}}, {"adduser", QJsonArray {"1"}},
                             {"alluser", QJsonArray {"2"}}};
    QCOMPARE(HtmlStatistic::fetchDataScript(chart),
             QStringLiteral("fetchData(%1)").arg(QString::fromUtf8(QJsonDocument(chart).toJson(QJsonDocument::Indented))));

    // Line separators inside a text would end the script's string early.
    const QString odd = HtmlStatistic::fetchDataScript(QJsonObject {{"cate", QJsonArray {QString(QChar(0x2028))}}});
    QVERIFY(!odd.contains(QChar(0x2028)));
    // The separator must survive as the six characters of its escape, so that the script still
    // yields the same text.
    QVERIFY(odd.contains("\\u2028"));
}

// The tests with a QComboBox need a widget application, which QTEST_MAIN creates when Qt Widgets
// is in use.
QTEST_MAIN(tst_reportreply)
#include "tst_reportreply.moc"
