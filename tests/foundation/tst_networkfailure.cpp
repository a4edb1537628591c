// How the console words a failed request, on every road that shows one: the
// blocking post, the piece post, the batch page's whole-file upload and a
// download, against the stand-in. The
// text is Chinese, names the HTTP status where the server answered with one,
// and never hands on the network layer's English sentence.

#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "foundation/net/Http.h"
#include "foundation/net/HttpBatchUploader.h"
#include "foundation/net/NetworkFailure.h"
#include "foundation/net/NetworkSettings.h"
#include "foundation/net/PiecePost.h"
#include "support/DevService.h"
#include "support/HeldRequest.h"
#include "support/TempWorkDir.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <memory>

namespace {

// The wait that the time-out rows shorten; the held request never answers.
constexpr int kShortLimitMs = 300;
// The other rows end by the failure itself, however busy the machine.
constexpr int kLongLimitMs = 120000;

// Some CJK character: a sentence a Chinese user reads, not an English one.
bool hasChinese(const QString& text)
{
    // The range is U+4E00 to U+9FFF. Chinese punctuation such as "。" (U+3002) lies outside it, so
    // an English sentence with a Chinese full stop does not pass.
    return text.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]")));
}

// The part of a post's failure text that says what went wrong.
QString messageLine(const QString& text)
{
    // The label is six characters long, counting the colon and the tab, hence the 6 below. With
    // the tag "Upload" and the message "X" the label starts at 14, the message at 20 and the end
    // mark at 21, so mid(20, 1) gives "X". If either mark is missing the result is empty, which
    // then fails hasChinese.
    const int start = text.indexOf(QStringLiteral("错误信息:\t"));
    const int end = text.indexOf(QStringLiteral("\n\n错误代码:"));
    return start < 0 || end < start ? QString() : text.mid(start + 6, end - start - 6);
}

} // namespace

// One service runs for the whole class, while faults and the post limit are reset around each data
// row. run() reduces the four roads to the same code and text, so a single test function can judge
// them all.
class tst_networkfailure : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void failuresAreWordedInChinese_data();
    void failuresAreWordedInChinese();
    void statusWording_data();
    void statusWording();

private:
    // A code of 0 means that no failure was seen, which no row expects.
    struct Shown {
        int code = 0;
        QString text;
    };
    Shown run(const QString& road, const QString& url, int limitMs);
    QString roadUrl(const QString& road) const;

    std::unique_ptr<DevService> m_service;
    TempWorkDir m_work;
    // The local file that both the piece post and the whole-file upload send.
    QString m_piece;
};

void tst_networkfailure::initTestCase()
{
    // Started here and not in a constructor, because a failed QVERIFY2 in initTestCase stops the
    // run before the first test.
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    g_pubkeyPath = m_service->demoAccount().publicKeyPath;
    const QString files = m_service->statePath() + QStringLiteral("/files");
    QVERIFY(QDir().mkpath(files));
    QVERIFY(m_work.writeFile(QStringLiteral("files/payload.bin"), QByteArray(4096, 'p')));
    // The copy under the service's state path is what the download road asks for. QFile::copy does
    // not overwrite, so the target must not exist yet.
    QVERIFY(QFile::copy(m_work.filePath(QStringLiteral("files/payload.bin")), files + QStringLiteral("/payload.bin")));
    m_piece = m_work.filePath(QStringLiteral("files/payload.bin"));
}

void tst_networkfailure::init()
{
    // Runs before each data row. Without it, a fault set on uploadfile.php for one row would still
    // answer the next one.
    QVERIFY(m_service->clearFaults());
    m_service->clearJournal();
}

void tst_networkfailure::cleanup()
{
    // Runs after each row, failed ones included, so the 300 ms limit of a time-out row does not
    // carry over.
    setPostTimeoutMs(0);
}

// These paths have to agree with the script names chosen in failuresAreWordedInChinese; otherwise
// the fault is set on one address while the road asks for another.
QString tst_networkfailure::roadUrl(const QString& road) const
{
    if (road == QLatin1String("post"))
        return m_service->url(QStringLiteral("mvota.php"));
    if (road == QLatin1String("piece") || road == QLatin1String("whole"))
        return m_service->url(QStringLiteral("uploadfile.php"));
    return m_service->url(QStringLiteral("files/payload.bin"));
}

// Only the piece post and the download receive limitMs as an argument. The blocking post and the
// whole-file upload depend on the caller having called setPostTimeoutMs with the same limit
// beforehand.
tst_networkfailure::Shown tst_networkfailure::run(const QString& road, const QString& url, int limitMs)
{
    Shown shown;
    if (road == QLatin1String("post")) {
        const PostResult result = Http::Post(
            url, {{QStringLiteral("action"), QStringLiteral("x")}, {QStringLiteral("chid"), QStringLiteral("80001")}},
            QStringLiteral("Get_List"), false);
        shown.code = result.errorCode;
        shown.text = result.errorText;
    } else if (road == QLatin1String("piece")) {
        // A part carries its content either as bytes or as a file path, with the other left empty:
        // the first sends m_piece, the second a short text.
        const QList<PiecePost::Part> parts {
            {{"Content-Type: application/ipa", "Content-Disposition: form-data; name=\"file\";  filename=\"p.bin\""},
             QByteArray(),
             m_piece},
            {{"Content-Disposition: form-data; name=\"data\""}, QByteArray("ZW52ZWxvcGU="), QString()}};
        const ReplyWaiter::Result result =
            PiecePost::post(QUrl(url), parts, QStringLiteral("Upload"), limitMs, nullptr);
        shown.code = result.errorCode;
        shown.text = result.errorText;
    } else if (road == QLatin1String("whole")) {
        // The batch page's upload goes to the upload script whatever its own address.
        const QString saved = g_urlUploadFile;
        g_urlUploadFile = url;
        HttpBatchUploader uploader(m_service->url(QStringLiteral("mvtool.php")));
        // The spy is connected before the lambda, yet both run within the same emission, so shown
        // is filled by the time wait() returns. wait() notices signals emitted while it runs, so
        // finished has to come from the event loop and not from within upload().
        QSignalSpy finished(&uploader, &HttpBatchUploader::finished);
        // The reply lives only while the signal is handled.
        QObject::connect(&uploader, &HttpBatchUploader::finished, &uploader, [&shown](QNetworkReply* reply) {
            shown.code = reply->error();
            shown.text = reply->errorString();
        });
        uploader.upload(m_piece, QStringLiteral("md5"), 80001, QStringLiteral("渠道"), 0);
        // The address goes back while the request may still be running, so upload() must have
        // taken it before returning.
        g_urlUploadFile = saved;
        // The wait is 120 s longer than the limit (300 + 120000 ms for a time-out row), which
        // leaves the uploader room to end the request by its own limit and report it. The -1
        // matches no row's code.
        if (!finished.wait(limitMs + kLongLimitMs))
            shown.code = -1;
    } else {
        Http http(true, nullptr);
        const bool ok = http.DownLoad(url, m_work.filePath(QStringLiteral("download.bin")), 0, limitMs);
        // The code is asked for after a failure only; a download that succeeds counts as 0 and so
        // fails the row.
        shown.code = ok ? 0 : http.downloadErrorCode();
        shown.text = http.downloadErrorString();
    }
    return shown;
}

// Four roads times four failures make 16 rows, and the unknown host adds one for the download.
void tst_networkfailure::failuresAreWordedInChinese_data()
{
    QTest::addColumn<QString>("road");    // "post", "piece", "whole" (file upload) or "download"
    QTest::addColumn<QString>("failure"); // "500", "502", "refused", "timeout", "no host"
    QTest::addColumn<int>("code");
    // The message; "%1" stands for the server's " 127.0.0.1:port".
    QTest::addColumn<QString>("message");
    // What follows the code on the line "错误代码:" of a post's text.
    QTest::addColumn<QString>("besideCode");

    const QString internal = QStringLiteral("服务器内部出错（HTTP 500 Internal Server Error）。");
    const QString gateway =
        QStringLiteral("服务器网关出错（HTTP 502 Bad Gateway）。");
    // The stand-in's error body carries a "msg": the posts name it beside the status.
    const QString internalSaid = QStringLiteral("服务器内部出错（HTTP 500 Internal Server Error）：injected HTTP error");
    const QString gatewaySaid = QStringLiteral("服务器网关出错（HTTP 502 Bad Gateway）：injected HTTP error");
    const QString refused = QStringLiteral("无法连接服务器%1：对方拒绝了连接。请确认服务器地址正确、服务正在运行。");
    // The 0.3 seconds are kShortLimitMs written out, as in the download's time-out text below;
    // changing the constant means changing both.
    const QString silent = QStringLiteral("服务器在 0.3 秒内没有回应，请求已中止。");

    for (const QString& road :
         {QStringLiteral("post"), QStringLiteral("piece"), QStringLiteral("whole"), QStringLiteral("download")}) {
        // True for the whole-file upload as well. The download differs in three ways: no server
        // message, no HTTP note beside the code, and a time-out text of its own.
        const bool post = road != QLatin1String("download");
        QTest::addRow("%s, HTTP 500", qPrintable(road))
            << road << "500" << int(QNetworkReply::InternalServerError) << (post ? internalSaid : internal)
            << (post ? QStringLiteral("（服务器返回 HTTP 500）") : QString());
        // Qt has no error value of its own for 502 and reports UnknownServerError, so the gateway
        // wording can come only from the HTTP status.
        QTest::addRow("%s, HTTP 502", qPrintable(road))
            << road << "502" << int(QNetworkReply::UnknownServerError) << (post ? gatewaySaid : gateway)
            << (post ? QStringLiteral("（服务器返回 HTTP 502）") : QString());
        QTest::addRow("%s, connection refused", qPrintable(road))
            << road << "refused" << int(QNetworkReply::ConnectionRefusedError) << refused << QString();
        QTest::addRow("%s, time-out", qPrintable(road))
            << road << "timeout" << int(QNetworkReply::TimeoutError)
            << (post ? silent : QStringLiteral("下载在 0.3 秒内没有完成，已中止。")) << QString();
    }
    // The .invalid top-level domain is reserved and never registered, so the lookup does not
    // depend on some real host being absent.
    QTest::newRow("download, no such host")
        << "download" << "no host" << int(QNetworkReply::HostNotFoundError)
        << QStringLiteral("找不到服务器 no-such-host.invalid，请检查网络连接和 DNS 设置。") << QString();
}

void tst_networkfailure::failuresAreWordedInChinese()
{
    QFETCH(QString, road);
    QFETCH(QString, failure);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QString, besideCode);

    QString url = roadUrl(road);
    // Declared outside the branch because the request must stay held until run() has returned;
    // inside it, the hold would end before the request is made.
    std::unique_ptr<HeldRequest> held;
    QTcpServer closed;
    const QString script = road == QLatin1String("post") ? QStringLiteral("mvota.php")
        : road == QLatin1String("download")              ? QStringLiteral("files")
                                                         : QStringLiteral("uploadfile.php");
    if (failure == QLatin1String("500") || failure == QLatin1String("502")) {
        QVERIFY(m_service->setFault(script + QStringLiteral(":*"), QJsonObject {{"status", failure.toInt()}}));
    } else if (failure == QLatin1String("refused")) {
        // A port that was free a moment ago: nothing listens there.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        QUrl dead(url);
        dead.setPort(port);
        url = dead.toString();
        message = message.arg(QStringLiteral(" 127.0.0.1:%1").arg(port));
    } else if (failure == QLatin1String("timeout")) {
        held = std::make_unique<HeldRequest>(*m_service, script, QStringLiteral("*"));
        QVERIFY(held->isSet());
    } else {
        // Any failure name not matched above ends up here, so a misspelt one in the table would be
        // run as an unknown host.
        url = QStringLiteral("http://no-such-host.invalid/files/payload.bin");
    }

    const int limitMs = failure == QLatin1String("timeout") ? kShortLimitMs : kLongLimitMs;
    // Set for all roads, though the piece post and the download also get the limit directly. It
    // must come before run(), which sends the request.
    setPostTimeoutMs(limitMs);
    const Shown shown = run(road, url, limitMs);

    QCOMPARE(shown.code, code);
    if (road == QLatin1String("download")) {
        QCOMPARE(shown.text, message);
    } else {
        const QString tag = road == QLatin1String("post") ? QStringLiteral("Get_List") : QStringLiteral("Upload");
        // All four values go into one arg call, which replaces in a single pass, so a "%1" inside
        // a message would be left as it is. The code is Qt's number and not the HTTP status: the
        // 500 row ends in "401（服务器返回 HTTP 500）".
        QCOMPARE(shown.text, QStringLiteral("请求功能:\t%1\n\n错误信息:\t%2\n\n错误代码:\t%3%4")
                                 .arg(tag, message, QString::number(code), besideCode));
    }
    // Whatever the road: the user reads Chinese, not Qt's English sentence.
    const QString said = road == QLatin1String("download") ? shown.text : messageLine(shown.text);
    // For the posts only the message part is looked at. The labels around it are Chinese
    // themselves and would let an English message pass.
    QVERIFY2(hasChinese(said), qPrintable(shown.text));
    // Both phrases belong to the sentence Qt builds for an HTTP error, "Error transferring ... -
    // server replied: ...".
    QVERIFY2(!shown.text.contains(QStringLiteral("Error transferring")), qPrintable(shown.text));
    QVERIFY2(!shown.text.contains(QStringLiteral("server replied")), qPrintable(shown.text));
    if (failure == QLatin1String("500"))
        QVERIFY(shown.text.contains(QStringLiteral("HTTP 500")));
}

void tst_networkfailure::statusWording_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("body"); // the reply's body

    // The server's "msg", where its body carries one, follows the status.
    QTest::newRow("status with the server's message")
        << int(QNetworkReply::InternalServerError) << 500 << "Internal Server Error"
        << QStringLiteral("服务器内部出错（HTTP 500 Internal Server Error）：分片合并失败")
        << QByteArray(R"({"code":1,"msg":"分片合并失败","data":""})");
    QTest::newRow("body that is not JSON") << int(QNetworkReply::InternalServerError) << 500 << "Internal Server Error"
                                           << QStringLiteral("服务器内部出错（HTTP 500 Internal Server Error）。")
                                           << QByteArray("<html>Internal Server Error</html>");
    // A message of blanks counts as none, so the text ends after the status. With an empty reason
    // nothing follows the 503 inside the brackets.
    QTest::newRow("empty message") << int(QNetworkReply::ServiceUnavailableError) << 503 << ""
                                   << QStringLiteral("服务器暂时不可用，请稍后再试（HTTP 503）。")
                                   << QByteArray(R"({"code":503,"msg":"  "})");
    // The 7 is a JSON number and not a string, so it is left out rather than converted.
    QTest::newRow("message that is not text") << int(QNetworkReply::InternalServerError) << 500 << ""
                                              << QStringLiteral("服务器内部出错（HTTP 500）。")
                                              << QByteArray(R"({"code":500,"msg":7})");
    // The JSON escapes decode to a real line break, which collapses with the space after it into
    // one blank. "a b " is 4 characters and 196 x's follow, so the message is cut at 200 before
    // the "…".
    QTest::newRow("message over lines, long")
        << int(QNetworkReply::UnknownServerError) << 502 << "Bad Gateway"
        << QStringLiteral("服务器网关出错（HTTP 502 Bad Gateway）：a b %1…").arg(QString(196, QLatin1Char('x')))
        << QByteArray("{\"msg\":\"a\\r\\n b ") + QByteArray(300, 'x') + QByteArray("\"}");
    // A failure of the connection is worded by its kind, whatever the body says.
    QTest::newRow("connection closed, body with a message")
        << int(QNetworkReply::RemoteHostClosedError) << 500 << "Internal Server Error"
        << QStringLiteral("服务器在答复完成之前关闭了连接。") << QByteArray(R"({"msg":"half"})");

    QTest::newRow("not found") << int(QNetworkReply::ContentNotFoundError) << 404 << "Not Found"
                               << QStringLiteral("服务器上找不到请求的地址（HTTP 404 Not Found）。") << QByteArray();
    QTest::newRow("no reason phrase") << int(QNetworkReply::ServiceUnavailableError) << 503 << ""
                                      << QStringLiteral("服务器暂时不可用，请稍后再试（HTTP 503）。") << QByteArray();
    // There is no wording for 451 itself, so the general one for refused requests is used, still
    // with number and reason.
    QTest::newRow("unlisted 4xx") << int(QNetworkReply::UnknownContentError) << 451 << "Unavailable"
                                  << QStringLiteral("服务器拒绝了请求（HTTP 451 Unavailable）。") << QByteArray();
    // The server's own words stay on one line and short.
    QTest::newRow("reason over lines") << int(QNetworkReply::UnknownServerError) << 599 << "bad\r\n  thing"
                                       << QStringLiteral("服务器出错（HTTP 599 bad thing）。") << QByteArray();
    // A reason is cut sooner than a message: 80 of the 200 characters remain, then "…".
    QTest::newRow("long reason") << int(QNetworkReply::UnknownServerError) << 520 << QString(200, QLatin1Char('x'))
                                 << QStringLiteral("服务器出错（HTTP 520 %1…）。").arg(QString(80, QLatin1Char('x'))) << QByteArray();
    // A failure of the connection is worded by its kind, whatever status came before.
    QTest::newRow("closed after a status") << int(QNetworkReply::RemoteHostClosedError) << 500 << "Internal Server Error"
                                           << QStringLiteral("服务器在答复完成之前关闭了连接。") << QByteArray();
    // The handshake fails before any HTTP answer, so the status is 0 and the text names none.
    QTest::newRow("TLS") << int(QNetworkReply::SslHandshakeFailedError) << 0 << ""
                         << QStringLiteral("无法与服务器建立安全连接（TLS 握手失败），请检查系统时间和证书设置。") << QByteArray();
}

void tst_networkfailure::statusWording()
{
    QFETCH(int, error);
    QFETCH(int, status);
    QFETCH(QString, reason);
    QFETCH(QString, text);
    QFETCH(QByteArray, body);
    // The URL is empty, so no row here can expect a host name in its text; those wordings are
    // covered by the refused and unknown-host rows of the other table.
    QCOMPARE(NetworkFailure::describe(QNetworkReply::NetworkError(error), status, reason, QUrl(), body), text);
}

QTEST_MAIN(tst_networkfailure)
#include "tst_networkfailure.moc"
