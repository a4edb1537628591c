// The blocking form post against the local stand-in service.

#include "foundation/Helpers.h"
#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "foundation/net/Http.h"
#include "foundation/net/HttpUtil.h"
#include "foundation/net/NetworkSettings.h"
#include "foundation/net/ServiceReply.h"
#include "support/DevService.h"
#include "support/HeldRequest.h"
#include "support/LogCapture.h"
#include "support/ScriptedServer.h"
#include "support/TempWorkDir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <memory>

using StringMap = QMap<QString, QString>;
Q_DECLARE_METATYPE(StringMap)

class tst_http : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void encryptedPostArrivesIdentical_data();
    void encryptedPostArrivesIdentical();
    void plainPostNeedsNoKey();
    void selfUpdateBodyArrivesIdentical();
    void alternateSetIsServedUnderNet();
    void mapWithoutChidIsRefusedByTheService();
    void successStillCarriesAnErrorText();
    void unresolvableHostGivesTheDnsText();
    void httpErrorStatusAndDroppedConnectionAreTransportFailures();

    void truncatedReplyIsATransportFailure();
    void unencryptablePostIsNotSent_data();
    void unencryptablePostIsNotSent();
    void replyConventions_data();
    void replyConventions();
    void malformedReplyIsAFailure();
    void silentServerTimesOut();
    void limitEndsTheWaitWhateverTheTraffic();
    void timeoutIsASetting();

    void logLinesOfASigningPost();
    void secretMembersAreMaskedInTheLog();
    void logNeverHoldsTheRequest();
    void postsFromManyThreadsAtOnce();

private:
    StringMap demoMap(const QString& action) const;

    std::unique_ptr<DevService> m_service;
    DevService::Account m_demo;
};

void tst_http::initTestCase()
{
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    m_demo = m_service->demoAccount();
    QVERIFY(m_demo.id > 0);
    QVERIFY(QFile::exists(m_demo.publicKeyPath));
}

void tst_http::init()
{
    g_pubkeyPath = m_demo.publicKeyPath;
    m_service->clearJournal();
    QVERIFY(m_service->clearFaults());
}

void tst_http::cleanup()
{
    setPostTimeoutMs(0);
}

StringMap tst_http::demoMap(const QString& action) const
{
    StringMap map;
    map.insert(QStringLiteral("action"), action);
    map.insert(QStringLiteral("chid"), QString::number(m_demo.id));
    return map;
}

void tst_http::encryptedPostArrivesIdentical_data()
{
    QTest::addColumn<StringMap>("extra");
    QTest::newRow("short") << StringMap {};
    QTest::newRow("Chinese, quotes and base64 signs")
        << StringMap {{QStringLiteral("title"), QStringLiteral("版本 \"一\" +/= \\ 更新")},
                      {QStringLiteral("empty"), QString()}};
    QTest::newRow("many pieces") << StringMap {{QStringLiteral("list"), QString(3000, QLatin1Char('z'))}};
}

void tst_http::encryptedPostArrivesIdentical()
{
    QFETCH(StringMap, extra);
    StringMap map = demoMap(QStringLiteral("configure"));
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        map.insert(it.key(), it.value());

    const PostResult result = Http::Post(m_service->url(QStringLiteral("mvota.php")), map, QStringLiteral("Single_Edit"), false);
    QCOMPARE(result.errorCode, 0);

    const QList<QJsonObject> journal = m_service->journal();
    QCOMPARE(journal.size(), 1);
    const QJsonObject entry = journal.first();
    QCOMPARE(entry.value("form").toString(), QStringLiteral("encrypted"));
    QCOMPARE(entry.value("content_type").toString(), QStringLiteral("application/x-www-form-urlencoded"));
    QCOMPARE(entry.value("envelope_chid").toString(), QString::number(m_demo.id));
    QCOMPARE(entry.value("account").toInt(), m_demo.id);
    QVERIFY2(!entry.contains("error"), qPrintable(entry.value("error").toString()));
    QCOMPARE(entry.value("map").toObject(), QJsonObject::fromVariantMap([&] {
                 QVariantMap v;
                 for (auto it = map.cbegin(); it != map.cend(); ++it)
                     v.insert(it.key(), it.value());
                 return v;
             }()));
    const QString raw = entry.value("raw_body").toString();
    QVERIFY(raw.startsWith(QLatin1String("data=")));
    QVERIFY(!raw.contains(QLatin1Char('%'))); // sent unescaped
}

void tst_http::plainPostNeedsNoKey()
{
    g_pubkeyPath = QStringLiteral("/nonexistent/key.pem");
    StringMap map {{QStringLiteral("action"), QStringLiteral("login")},
                   {QStringLiteral("acc"), QStringLiteral("demo")},
                   {QStringLiteral("ver"), QStringLiteral("215")}};
    const PostResult result = Http::Post(m_service->url(QStringLiteral("login.php")), map, QStringLiteral("Loggin"), true);
    QCOMPARE(result.errorCode, 0);
    const QJsonObject entry = m_service->journal().value(0);
    QCOMPARE(entry.value("form").toString(), QStringLiteral("plain"));
    QCOMPARE(entry.value("raw_body").toString(), QString::fromLatin1("data=" + http::plainForm(map)));
    QVERIFY(!entry.value("raw_body").toString().contains(QLatin1String("encdata")));
    QCOMPARE(entry.value("map").toObject().value("acc").toString(), QStringLiteral("demo"));
}

void tst_http::selfUpdateBodyArrivesIdentical()
{
    // A request whose base64 holds "+", so that the escape matters.
    QJsonObject request;
    for (int i = 0;; ++i) {
        request.insert(QStringLiteral("action"), QStringLiteral("wexlorupdate"));
        request.insert(QStringLiteral("script_md5"), QString::number(i) + QStringLiteral("~>"));
        if (jsonToBytes(request).toBase64().contains('+'))
            break;
    }
    const QByteArray body = http::formBody(http::selfUpdateForm(request));
    QVERIFY(body.contains("%2B"));
    const PostResult result = Http::PostBytes(m_service->url(QStringLiteral("mvtool.php")), body, QStringLiteral("Tool_Update"));
    QCOMPARE(result.errorCode, 0);
    const QJsonObject entry = m_service->journal().value(0);
    QCOMPARE(entry.value("form").toString(), QStringLiteral("self-update"));
    QCOMPARE(entry.value("raw_body").toString(), QString::fromLatin1(body));
    QCOMPARE(entry.value("map").toObject(), request);
}

void tst_http::alternateSetIsServedUnderNet()
{
    const PostResult result = Http::Post(m_service->alternateBaseUrl() + QStringLiteral("/mvbasic.php"),
                                         demoMap(QStringLiteral("notifyctrl")), QStringLiteral("NotifyCtrl"), false);
    QCOMPARE(result.errorCode, 0);
    const QJsonObject entry = m_service->journal().value(0);
    QCOMPARE(entry.value("script").toString(), QStringLiteral("mvbasic.php"));
    QCOMPARE(entry.value("path").toString(), QStringLiteral("/net/mvbasic.php"));
    QCOMPARE(entry.value("action").toString(), QStringLiteral("notifyctrl"));
}

void tst_http::mapWithoutChidIsRefusedByTheService()
{
    const StringMap map {{QStringLiteral("action"), QStringLiteral("advanced")}};
    const PostResult result = Http::Post(m_service->url(QStringLiteral("mvota.php")), map, QStringLiteral("Advanced"), false);
    QCOMPARE(result.errorCode, 0);
    const QJsonObject entry = m_service->journal().value(0);
    QCOMPARE(entry.value("envelope_chid").toString(), QString());
    QVERIFY(entry.value("error").toString().contains(QLatin1String("no account")));
    const ServiceReply reply(result, QStringLiteral("Advanced"));
    QVERIFY(reply.isRefused());
    QVERIFY(!reply.message().isEmpty());
}

void tst_http::successStillCarriesAnErrorText()
{
    const PostResult result = Http::Post(m_service->url(QStringLiteral("mvota.php")), demoMap(QStringLiteral("x")),
                                         QStringLiteral("Get_List"), false);
    QCOMPARE(result.errorCode, 0);
    QVERIFY(result.errorText.startsWith(QStringLiteral("请求功能:\tGet_List\n\n错误信息:\t")));
    QVERIFY(result.errorText.endsWith(QStringLiteral("\n\n错误代码:\t0")));
}

void tst_http::unresolvableHostGivesTheDnsText()
{
    const PostResult result = Http::Post(QStringLiteral("http://no-such-host.invalid/login.php"),
                                         StringMap {{QStringLiteral("action"), QStringLiteral("login")}},
                                         QStringLiteral("Loggin"), true);
    QCOMPARE(result.errorCode, int(QNetworkReply::HostNotFoundError));
    QCOMPARE(result.errorText, QStringLiteral("DNS解析异常，请检查本地网络DNS服务器工作是否正常。"));
}

void tst_http::httpErrorStatusAndDroppedConnectionAreTransportFailures()
{
    QVERIFY(m_service->setFault(QStringLiteral("mvota.php:status"), QJsonObject {{"status", 502}}));
    PostResult result = Http::Post(m_service->url(QStringLiteral("mvota.php")), demoMap(QStringLiteral("status")),
                                   QStringLiteral("Tag"), false);
    QCOMPARE(result.errorCode, int(QNetworkReply::UnknownServerError));
    QVERIFY(result.errorText.contains(QStringLiteral("请求功能:\tTag")));
    QVERIFY(ServiceReply(result, QStringLiteral("Tag")).isTransportFailure());

    QVERIFY(m_service->setFault(QStringLiteral("mvota.php:drop"), QJsonObject {{"drop", true}}));
    result = Http::Post(m_service->url(QStringLiteral("mvota.php")), demoMap(QStringLiteral("drop")),
                        QStringLiteral("Tag"), false);
    QVERIFY2(result.errorCode != 0, result.body.constData());
    QVERIFY(!ServiceReply(result, QStringLiteral("Tag")).isSuccess());
}

void tst_http::truncatedReplyIsATransportFailure()
{
    // The stand-in announces a long reply, sends a few bytes and closes. Under
    // load the network layer sometimes reports such a reply as complete, so
    // several threads post many times.
    QVERIFY(m_service->setFault(QStringLiteral("mvota.php:*"), QJsonObject {{"drop", true}}));
    const QString url = m_service->url(QStringLiteral("mvota.php"));
    QAtomicInt successes;
    QList<QThread*> threads;
    for (int t = 0; t < 4; ++t) {
        threads << QThread::create([&successes, url] {
            for (int i = 0; i < 40; ++i) {
                const PostResult result = Http::PostBytes(url, "data=eyJhY3Rpb24iOiJ4In0=", QStringLiteral("Tag"));
                if (result.ok() || ServiceReply(result, QStringLiteral("Tag")).isSuccess())
                    successes.fetchAndAddRelaxed(1);
            }
        });
        threads.last()->start();
    }
    for (QThread* thread : threads) {
        QVERIFY(thread->wait(120000));
        delete thread;
    }
    QCOMPARE(successes.loadRelaxed(), 0);
}

void tst_http::unencryptablePostIsNotSent_data()
{
    QTest::addColumn<QByteArray>("keyFileContent"); // empty: no file
    QTest::newRow("no key file") << QByteArray();
    QTest::newRow("unreadable key") << QByteArrayLiteral("-----BEGIN PUBLIC KEY-----\nnot a key\n-----END PUBLIC KEY-----\n");
}

void tst_http::unencryptablePostIsNotSent()
{
    QFETCH(QByteArray, keyFileContent);
    TempWorkDir dir;
    g_pubkeyPath = dir.filePath(QStringLiteral("data/signcfg/key_pem/80001_key.pem"));
    if (!keyFileContent.isEmpty())
        QVERIFY(dir.writeFile(QStringLiteral("data/signcfg/key_pem/80001_key.pem"), keyFileContent));

    LogCapture log;
    const PostResult result = Http::Post(m_service->url(QStringLiteral("mvota.php")), demoMap(QStringLiteral("advanced")),
                                         QStringLiteral("Advanced"), false);
    QCOMPARE(result.errorCode, int(PostResult::EnvelopeFailed));
    QVERIFY(!result.ok());
    QVERIFY(result.body.isEmpty());
    QVERIFY(result.errorText.contains(QStringLiteral("请求功能:\tAdvanced")));
    QVERIFY(result.errorText.contains(QStringLiteral("公钥")));
    QVERIFY(log.contains(QStringLiteral("Error_message:")));
    QVERIFY(!log.contains(QStringLiteral("581 ")));
    QCOMPARE(m_service->journal().size(), 0);

    const ServiceReply reply(result, QStringLiteral("Advanced"));
    QVERIFY(reply.isTransportFailure());
    QCOMPARE(reply.message(), result.errorText);
}

void tst_http::replyConventions_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("code number 0") << QByteArray(R"({"code":0,"msg":"ok","data":{"a":1}})") << "success" << "0" << "";
    QTest::newRow("code text 0") << QByteArray(R"({"code":"0","msg":"ok","data":[]})") << "success" << "0" << "";
    QTest::newRow("refused with msg") << QByteArray(R"({"code":"5","msg":"渠道不存在","data":""})") << "refused" << "5" << "渠道不存在";
    QTest::newRow("refused, number, no msg") << QByteArray(R"({"code":380})") << "refused" << "380" << "*";
    QTest::newRow("not JSON") << QByteArray("<html>502 Bad Gateway</html>") << "malformed" << "" << "*";
    QTest::newRow("empty body") << QByteArray() << "malformed" << "" << "*";
    QTest::newRow("JSON array") << QByteArray(R"([{"code":0}])") << "malformed" << "" << "*";
    QTest::newRow("object without code") << QByteArray(R"({"msg":"x","data":{}})") << "malformed" << "" << "*";
    QTest::newRow("code with a fraction") << QByteArray(R"({"code":0.5,"msg":"","data":""})") << "malformed" << "" << "*";
    QTest::newRow("code null") << QByteArray(R"({"code":null,"msg":"","data":""})") << "malformed" << "" << "*";
    QTest::newRow("code beyond 64 bits") << QByteArray(R"({"code":1e19,"msg":"","data":""})") << "malformed" << "" << "*";
    QTest::newRow("code far beyond") << QByteArray(R"({"code":-1e300,"msg":"","data":""})") << "malformed" << "" << "*";
    QTest::newRow("code beyond 32 bits") << QByteArray(R"({"code":5000000000,"msg":"x","data":""})") << "refused"
                                         << "5000000000" << "x";
}

void tst_http::replyConventions()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, state);
    QFETCH(QString, code);
    QFETCH(QString, message);
    const ServiceReply reply = ServiceReply::fromBody(body, QStringLiteral("Get_List"));
    QCOMPARE(reply.isSuccess(), state == QLatin1String("success"));
    QCOMPARE(reply.isRefused(), state == QLatin1String("refused"));
    QCOMPARE(reply.isMalformed(), state == QLatin1String("malformed"));
    QCOMPARE(reply.code(), code);
    if (message == QLatin1String("*")) {
        QVERIFY(!reply.message().isEmpty());
        if (reply.isMalformed())
            QVERIFY(reply.message().contains(QStringLiteral("Get_List")));
    } else {
        QCOMPARE(reply.message(), message);
    }
}

void tst_http::malformedReplyIsAFailure()
{
    QVERIFY(m_service->setFault(QStringLiteral("mvota.php:advanced"),
                                QJsonObject {{"malformed", "<html><body>upstream error</body></html>"}}));
    const PostResult result = Http::Post(m_service->url(QStringLiteral("mvota.php")), demoMap(QStringLiteral("advanced")),
                                         QStringLiteral("Advanced"), false);
    QCOMPARE(result.errorCode, 0);
    const ServiceReply reply(result, QStringLiteral("Advanced"));
    QVERIFY(!reply.isSuccess());
    QVERIFY(reply.isMalformed());
    QVERIFY(reply.dataObject().isEmpty());

    QVERIFY(m_service->setFault(QStringLiteral("mvota.php:advanced"),
                                QJsonObject {{"reply", QJsonObject {{"code", 0}, {"msg", ""}, {"data", "{\"k\":\"v\"}"}}}}));
    const ServiceReply good(Http::Post(m_service->url(QStringLiteral("mvota.php")), demoMap(QStringLiteral("advanced")),
                                       QStringLiteral("Advanced"), false),
                            QStringLiteral("Advanced"));
    QVERIFY(good.isSuccess());
    QCOMPARE(good.dataTextObject().value("k").toString(), QStringLiteral("v"));
}

void tst_http::silentServerTimesOut()
{
    // The answer is held until the test has seen the post end: only the
    // limit can end it.
    setPostTimeoutMs(1500);
    HeldRequest silent(*m_service, QStringLiteral("mvota.php"), QStringLiteral("slow"), 1);
    QVERIFY(silent.isSet());
    const PostResult result = Http::Post(m_service->url(QStringLiteral("mvota.php")), demoMap(QStringLiteral("slow")),
                                         QStringLiteral("UpdateVer"), false);
    QCOMPARE(result.errorCode, int(QNetworkReply::TimeoutError));
    QVERIFY(result.errorText.startsWith(QStringLiteral("请求功能:\tUpdateVer\n\n错误信息:\t")));
    QVERIFY(ServiceReply(result, QStringLiteral("UpdateVer")).isTransportFailure());

    silent.release();

    // A slow answer inside the limit is not cut off: it is held for a second
    // once it has arrived.
    setPostTimeoutMs(20000);
    HeldRequest slowly(*m_service, QStringLiteral("mvota.php"), QStringLiteral("slow"), 1,
                       {{"reply", QJsonObject {{"code", 0}, {"msg", ""}, {"data", ""}}}});
    QVERIFY(slowly.isSet());
    slowly.whenArrived([&slowly] { QTimer::singleShot(1000, &slowly, [&slowly] { slowly.release(); }); }, false);
    const PostResult slow = Http::Post(m_service->url(QStringLiteral("mvota.php")), demoMap(QStringLiteral("slow")),
                                       QStringLiteral("UpdateVer"), false);
    QCOMPARE(slow.errorCode, 0);
    QVERIFY(ServiceReply(slow, QString()).isSuccess());
}

// A caller that other work waits behind gives its post a limit of its own,
// counted from the start: a reply that trickles in, which the silence limit
// never ends, ends there as one that never comes. (The server stops dripping
// after ten seconds, so that a wait that traffic restarts ends as well.)
void tst_http::limitEndsTheWaitWhateverTheTraffic()
{
    setPostTimeoutMs(2000);
    QTimer drip;
    int dripped = 0;
    ScriptedServer server([&drip, &dripped](QTcpSocket* socket, const QByteArray&, const QByteArray&) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n");
        QObject::connect(&drip, &QTimer::timeout, socket, [&drip, &dripped, socket] {
            socket->write(" ");
            if (++dripped == 200)
                drip.stop();
        });
        drip.start(50);
    });
    const PostResult result = Http::Post(server.url(QStringLiteral("/sdktrial.php")).toString(),
                                         demoMap(QStringLiteral("getState")), QStringLiteral("GetState"), false, 600);
    const bool stillDripping = drip.isActive();
    drip.stop();
    QVERIFY2(dripped > 0, "the server sent nothing after the head: the limit was not put to the test");
    QVERIFY2(stillDripping, "the post waited until the reply stopped coming in");
    QCOMPARE(result.errorCode, int(QNetworkReply::TimeoutError));
    QCOMPARE(result.errorText,
             QStringLiteral("请求功能:\tGetState\n\n错误信息:\t服务器没有在 0.6 秒内答复，请求已中止。\n\n错误代码:\t4"));
    QVERIFY(ServiceReply(result, QStringLiteral("GetState")).isTransportFailure());
}

void tst_http::timeoutIsASetting()
{
    TempWorkDir dir;
    QVERIFY(m_service->writeConsoleIni(dir.path(), 4321));
    loadServerSettings(consoleSettingsPath());
    QCOMPARE(postTimeoutMs(), 4321);
    QCOMPARE(serverBases().apiAlternate, m_service->alternateBaseUrl());
    QCOMPARE(g_urlMvtool, m_service->url(QStringLiteral("mvtool.php")));

    QVERIFY(m_service->writeConsoleIni(dir.path()));
    QVERIFY(dir.writeFile(QStringLiteral("data/console.ini"), "[servers]\napi_default=http://x\n"));
    loadServerSettings(consoleSettingsPath());
    QCOMPARE(postTimeoutMs(), kDefaultPostTimeoutMs);
}

void tst_http::logLinesOfASigningPost()
{
    const QByteArray secretReply = R"({"code":0,"msg":"","data":{"pem":"-----BEGIN PRIVATE KEY-----SIGNSECRET"}})";
    QVERIFY(m_service->setFault(QStringLiteral("mvtool.php:*"), QJsonObject {{"reply", QString::fromLatin1(secretReply)}}));
    const QString url = m_service->url(QStringLiteral("mvtool.php"));

    LogCapture log;
    const PostResult result = Http::Post(url, demoMap(QStringLiteral("getSign")), QStringLiteral("Get_Pem"), false);
    QCOMPARE(result.errorCode, 0);
    QCOMPARE(result.body, secretReply);

    QStringList lines;
    for (const QString& message : log.messages())
        lines << message.mid(1, message.size() - 2); // as the debug log writes them
    const QRegularExpression stamp(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] "));
    QCOMPARE(lines.size(), 7);
    QVERIFY(lines.at(0).startsWith(QStringLiteral("563 std::tuple<QByteArray,QString,int> Http::Post(")));
    QCOMPARE(lines.at(1), QStringLiteral("563 Post end"));
    QCOMPARE(lines.at(2), url + QStringLiteral(" Get_Pem"));
    QVERIFY(lines.at(3).startsWith(QStringLiteral("581 std::tuple<QByteArray,QString,int> Http::Post(")));
    QVERIFY(stamp.match(lines.at(4)).hasMatch());
    QCOMPARE(lines.at(4).mid(11), QStringLiteral("FUNCTION:\tGet_Pem"));
    QCOMPARE(lines.at(5).left(11), lines.at(4).left(11));
    QCOMPARE(lines.at(5).mid(11), QStringLiteral("URL:\t") + url);
    QCOMPARE(lines.at(6), QStringLiteral("581 end ") + result.errorText + QStringLiteral(" 0"));
    // No "RECIVE_DATA" line, and the last line leaves the reply out.
    QVERIFY(!log.contains(QStringLiteral("SIGNSECRET")));
    QVERIFY(!log.contains(QStringLiteral("RECIVE_DATA")));
}

void tst_http::secretMembersAreMaskedInTheLog()
{
    // A reply of any operation that carries a secret member: the line shows
    // the rest of the reply, the secret masked.
    const QByteArray reply =
        R"({"code":0,"msg":"","data":{"gameinfo":{"mvsecid":"sec-1","seckey":"SECKEYVALUE"},"list":[{"keypwd":"P1"}]}})";
    QVERIFY(m_service->setFault(QStringLiteral("mvbasic.php:*"), QJsonObject {{"reply", QString::fromLatin1(reply)}}));
    LogCapture log;
    const PostResult result = Http::Post(m_service->url(QStringLiteral("mvbasic.php")),
                                         demoMap(QStringLiteral("basicinfo")), QStringLiteral("Get_BasicInfo"), false);
    QCOMPARE(result.body, reply);
    QVERIFY(log.contains(QStringLiteral("RECIVE_DATA")));
    QVERIFY(log.contains(QStringLiteral("\"mvsecid\":\"sec-1\"")));
    QVERIFY(log.contains(QStringLiteral("\"seckey\":\"***\"")));
    QVERIFY(!log.contains(QStringLiteral("SECKEYVALUE")));
    QVERIFY(!log.contains(QStringLiteral("P1\"")));
}

void tst_http::logNeverHoldsTheRequest()
{
    StringMap map = demoMap(QStringLiteral("login"));
    map.insert(QStringLiteral("pwd"), QStringLiteral("PASSWORDHASH0123"));
    QVERIFY(m_service->setFault(QStringLiteral("mvota.php:login"),
                                QJsonObject {{"reply", QJsonObject {{"code", 0}, {"msg", "REPLYMARK"}, {"data", ""}}}}));
    LogCapture log;
    Http::Post(m_service->url(QStringLiteral("mvota.php")), map, QStringLiteral("Loggin"), true);
    Http::Post(m_service->url(QStringLiteral("mvota.php")), map, QStringLiteral("Loggin"), false);
    // An ordinary tag logs its reply (lines 7 and 9) but never the request.
    QVERIFY(log.contains(QStringLiteral("RECIVE_DATA:\n{\"code\":0,")));
    QVERIFY(log.contains(QStringLiteral("581 end {\"code\":0,")));
    QVERIFY(log.contains(QStringLiteral("REPLYMARK")));
    QVERIFY(!log.contains(QStringLiteral("PASSWORDHASH0123")));
    QVERIFY(!log.contains(QString::fromLatin1(http::plainForm(map))));
    QVERIFY(!log.contains(QStringLiteral("data=")));
    QVERIFY(!log.contains(QStringLiteral("encdata")));
}

void tst_http::postsFromManyThreadsAtOnce()
{
    // The upload consumers post from their own threads, side by side: a
    // server that answers none of the five posts before all five have
    // arrived answers them all. Posts that came one after the other would
    // end at their limit instead.
    setPostTimeoutMs(30000);
    const QByteArray body = R"({"code":0,"msg":"","data":""})";
    const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    QList<QPointer<QTcpSocket>> held;
    ScriptedServer server([&held, &answer](QTcpSocket* socket, const QByteArray&, const QByteArray&) {
        held << socket;
        if (held.size() < 5)
            return;
        for (const QPointer<QTcpSocket>& waiting : qAsConst(held)) {
            if (waiting) {
                waiting->write(answer);
                waiting->disconnectFromHost();
            }
        }
    });
    const QString url = server.url(QStringLiteral("/uploadfile.php")).toString();
    QList<QThread*> threads;
    QVector<int> codes(5, -100);
    for (int i = 0; i < 5; ++i) {
        StringMap map = demoMap(QStringLiteral("piece%1").arg(i));
        threads << QThread::create([&codes, i, url, map] {
            codes[i] = Http::Post(url, map, QStringLiteral("Check"), false).errorCode;
        });
        threads.last()->start();
    }
    // The server lives in this thread: its loop runs while the posts wait.
    const bool ended = QTest::qWaitFor(
        [&threads] { return std::all_of(threads.cbegin(), threads.cend(), [](QThread* t) { return t->isFinished(); }); },
        60000);
    for (QThread* thread : threads) {
        thread->wait();
        delete thread;
    }
    QVERIFY(ended);
    QCOMPARE(server.requests.size(), 5);
    QCOMPARE(codes, QVector<int>(5, 0));
}

QTEST_GUILESS_MAIN(tst_http)
#include "tst_http.moc"
