// Replies that the connection cuts off: whatever marked the end of the body
// (a length, chunks, or only the close), every request path that reads a
// reply body reports a cut-off reply as the same transfer failure, never as
// the part that arrived.

#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "foundation/net/FormPost.h"
#include "foundation/net/Http.h"
#include "foundation/net/HttpBatchUploader.h"
#include "foundation/net/HttpClient.h"
#include "foundation/net/HttpUtil.h"
#include "foundation/net/PiecePost.h"
#include "foundation/net/ReplyEnd.h"
#include "foundation/net/RequestHttp.h"
#include "support/DevService.h"
#include "support/TempWorkDir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QtTest>

#include <memory>

namespace {

// What a request path made of the reply.
struct Seen {
    // Stays 0 when nothing answered at all as well, so a test that expects 0 must also look at the
    // body.
    int code = 0;     // 0: taken as a whole reply
    QString text;     // the failure's text
    // Stays empty for request_http, whose answer is a list of texts without the reply's body.
    QByteArray body;  // the body handed on with it
};

// Looked for inside the failure's text, not compared with the whole of it, so a request path may
// put its own words around it.
const QString kCutOffText = QStringLiteral("连接在回复传完之前被关闭");

} // namespace

// Runs one check over several request paths by naming the path in a data row and letting request()
// bring each outcome into the same Seen. The service, the account and the uploaded file are made
// once and shared by all rows. A row changes only the service's faults, which init() clears before
// the next one.
class tst_replyend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void bodyEndingInsideJson_data();
    void bodyEndingInsideJson();
    void cutOffReplyIsATransferFailure_data();
    void cutOffReplyIsATransferFailure();
    void wholeReplyWithoutALengthIsTaken_data();
    void wholeReplyWithoutALengthIsTaken();

private:
    // Sends one request over the named path and blocks until it has an outcome. A name that no
    // branch knows ends up at HttpBatchUploader, so a new path needs its own branch as well as its
    // data rows.
    Seen request(const QString& path);
    QString chid() const { return QString::number(m_demo.id); }

    std::unique_ptr<DevService> m_service;
    DevService::Account m_demo;
    std::unique_ptr<TempWorkDir> m_work;
};

void tst_replyend::initTestCase()
{
    qRegisterMetaType<QNetworkReply*>();
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    m_demo = m_service->demoAccount();
    m_work = std::make_unique<TempWorkDir>();
    // Must not be empty: HttpBatchUploader refuses an empty file before sending anything, and then
    // no reply could be cut off.
    QVERIFY(m_work->writeFile("upload.apk", QByteArray(20000, 'a')));
}

void tst_replyend::init()
{
    g_pubkeyPath = m_demo.publicKeyPath;
    g_urlUploadFile = m_service->url(QStringLiteral("uploadfile.php"));
    // init() runs before each data row, so a fault set for "*" by one row cannot reach the next
    // row's request.
    QVERIFY(m_service->clearFaults());
}

void tst_replyend::bodyEndingInsideJson_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("cut");

    QTest::newRow("inside an object") << QByteArray("{\"code\":") << true;
    QTest::newRow("inside a number") << QByteArray("{\"code\":0") << true;
    // The closing brace belongs to the unfinished string, so it closes nothing.
    QTest::newRow("inside a string") << QByteArray("{\"code\":\"0\",\"msg\":\"a}") << true;
    // The bytes are {"msg":"\"}" and the string's value is a quote and a brace. Taking the escaped
    // quote for the string's end would make the brace close the object and the body look whole.
    QTest::newRow("escaped quote in a string") << QByteArray("{\"msg\":\"\\\"}\"") << true;
    QTest::newRow("inside a nested array") << QByteArray("  {\"data\":{\"list\":[{\"id\":1}") << true;
    QTest::newRow("inside an array") << QByteArray("[1,2") << true;
    // The three bytes of the mark have to be passed over before the opening brace is found;
    // otherwise the body would look like something other than JSON.
    QTest::newRow("after a byte order mark") << QByteArray("\xEF\xBB\xBF{\"code\"") << true;
    QTest::newRow("whole object") << QByteArray("{\"code\":0,\"msg\":\"}{\",\"data\":[]}") << false;
    QTest::newRow("whole object and a line end") << QByteArray("{\"code\":0}\r\n") << false;
    // The object closed at the first brace. What follows it is surplus, not a sign that something
    // is still to come.
    QTest::newRow("more after the object") << QByteArray("{\"code\":0}}") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("markup") << QByteArray("<html><body>502") << false;
    // Without an opening bracket nothing shows that more was due: 12 may be the front of 123, yet
    // it counts as not cut.
    QTest::newRow("bare number") << QByteArray("12") << false;
}

void tst_replyend::bodyEndingInsideJson()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, cut);
    QCOMPARE(ReplyEnd::endsInsideJson(body), cut);
}

Seen tst_replyend::request(const QString& path)
{
    const QString mvota = m_service->url(QStringLiteral("mvota.php"));
    const QMap<QString, QString> map {{QStringLiteral("action"), QStringLiteral("advanced")},
                                      {QStringLiteral("chid"), chid()}};
    Seen seen;
    if (path == QLatin1String("Http::Post")) {
        const PostResult result = Http::Post(mvota, map, QStringLiteral("Advanced"), false);
        seen = {result.errorCode, result.errorText, result.body};
    } else if (path == QLatin1String("FormPost")) {
        const PostResult result = FormPost::post(mvota, QJsonObject {{"action", "advanced"}, {"chid", m_demo.id}},
                                                 chid(), QStringLiteral("Advanced"), 15000);
        seen = {result.errorCode, result.errorText, result.body};
    } else if (path == QLatin1String("PiecePost")) {
        const ReplyWaiter::Result result =
            PiecePost::postForm(QUrl(mvota), http::formBody(http::encryptedForm(map, chid())),
                                QStringLiteral("Check"), 30000, nullptr);
        seen = {result.errorCode, result.errorText, result.body};
    } else if (path == QLatin1String("request_http")) {
        const QStringList answer = http::request_http(g_urlUploadFile, {{QStringLiteral("part"), QStringLiteral("21")}},
                                                      m_work->filePath(QStringLiteral("upload.apk")), chid());
        // Its status list carries the failure's text and no code.
        seen.code = answer.value(0) == QLatin1String("0") ? 0 : ReplyEnd::kCutOffCode;
        // The line above turns every failure into kCutOffCode, so on this path only the text tells
        // a cut-off from another failure. value() gives an empty string for a short list, which
        // then fails the test's check.
        seen.text = answer.value(1);
    } else {
        QPointer<QNetworkReply> reply;
        bool ended = false;
        // Everything is read from the reply while the signal is being handled, so nothing depends
        // on how long the reply lives afterwards. The lambda takes just the first argument; Qt
        // drops the tag and the type that HttpBatchUploader also sends. It holds references to
        // locals, which are declared before both senders and so outlive them.
        const auto take = [&seen, &ended](QNetworkReply* r) {
            seen = {int(r->error()), r->errorString(), r->readAll()};
            ended = true;
        };
        HttpClient client(mvota);
        HttpBatchUploader uploader(mvota);
        connect(&client, &HttpClient::finished, this, take);
        connect(&uploader, &HttpBatchUploader::finished, this, take);
        if (path == QLatin1String("HttpClient"))
            client.request(QString::fromLatin1(http::formBody(http::encryptedForm(map, chid()))), HTTP_MODE_POST);
        else
            uploader.upload(m_work->filePath(QStringLiteral("upload.apk")), QStringLiteral("tag"), m_demo.id,
                            QStringLiteral("渠道"), 1, QString());
        // The flag is looked at before any waiting, so a signal already emitted inside request()
        // or upload() is not missed. On a timeout the code stays 0, which the cut-off test
        // rejects, and the body stays empty, which the whole-reply test rejects.
        if (!QTest::qWaitFor([&ended] { return ended; }, 60000))
            seen.text = QStringLiteral("no answer");
    }
    return seen;
}

void tst_replyend::cutOffReplyIsATransferFailure_data()
{
    QTest::addColumn<QString>("path");
    // Handed to the service as the value of "drop": true, "close" or "chunked" picks how the end
    // of the body was announced before the connection goes.
    QTest::addColumn<QJsonValue>("framing");

    for (const char* path : {"Http::Post", "FormPost", "PiecePost", "request_http", "HttpClient", "HttpBatchUploader"}) {
        QTest::addRow("%s: short of its length", path) << QString::fromLatin1(path) << QJsonValue(true);
        QTest::addRow("%s: no length, ended by the close", path) << QString::fromLatin1(path) << QJsonValue("close");
        QTest::addRow("%s: chunks without the last", path) << QString::fromLatin1(path) << QJsonValue("chunked");
    }
}

void tst_replyend::cutOffReplyIsATransferFailure()
{
    QFETCH(QString, path);
    QFETCH(QJsonValue, framing);
    // Set for "*" because the paths do not share a script: the forms go to mvota.php, the files to
    // uploadfile.php.
    QVERIFY(m_service->setFault(QStringLiteral("*"), QJsonObject {{"drop", framing}}));

    const Seen seen = request(path);
    QCOMPARE(seen.code, ReplyEnd::kCutOffCode);
    QVERIFY2(seen.text.contains(kCutOffText), qPrintable(seen.text));
    // Only FormPost is held to handing on no body at all; for the other paths the code and the
    // text are what counts.
    if (path == QLatin1String("FormPost"))
        QVERIFY(seen.body.isEmpty());
}

void tst_replyend::wholeReplyWithoutALengthIsTaken_data()
{
    QTest::addColumn<QString>("path");
    // The two file uploads are left out: the fault below is set for mvota.php alone, and they post
    // to uploadfile.php.
    for (const char* path : {"Http::Post", "FormPost", "PiecePost", "HttpClient"})
        QTest::newRow(path) << QString::fromLatin1(path);
}

// A whole reply that only the close ends is a reply like any other.
void tst_replyend::wholeReplyWithoutALengthIsTaken()
{
    QFETCH(QString, path);
    const QJsonObject reply {{"code", "0"}, {"msg", "ok"}, {"data", QJsonObject {{"list", QJsonArray {1, 2}}}}};
    QVERIFY(m_service->setFault(QStringLiteral("mvota.php:*"), QJsonObject {{"reply", reply}, {"no_length", true}}));
    const Seen seen = request(path);
    QCOMPARE(seen.code, 0);
    // Needed beside the code, since 0 is also what a request without any answer leaves. Going
    // through QVariant reads "0" and 0 alike.
    QCOMPARE(QJsonDocument::fromJson(seen.body).object().value("code").toVariant().toString(), QStringLiteral("0"));
}

QTEST_MAIN(tst_replyend)
#include "tst_replyend.moc"
