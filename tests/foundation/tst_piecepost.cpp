// The direct piece post against a scripted local server: what goes on the
// wire, and how every kind of reply and failure is judged.

#include "foundation/net/PiecePost.h"
#include "support/Patience.h"
#include "support/Rescue.h"
#include "support/ScriptedServer.h"
#include "support/TempWorkDir.h"

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <functional>

namespace {

// The bytes and the flag are captured by value because the responder runs after this function has
// returned. With close set, disconnectFromHost still sends what is waiting to be written before it
// ends the connection. Without it the connection stays open, so the client must find the end of
// the reply from its headers.
ScriptedServer::Respond replyWith(const QByteArray& raw, bool close = true)
{
    return [raw, close](QTcpSocket* socket, const QByteArray&, const QByteArray&) {
        socket->write(raw);
        socket->flush();
        if (close)
            socket->disconnectFromHost();
    };
}

// Keeps the request's socket without answering, until answer() (from any
// thread) sends a whole reply on it.
class HeldAnswer
{
public:
    // The responder keeps a pointer to this object, so the HeldAnswer must outlive the server that
    // calls it. whenHeld runs after the socket is stored, so anything it sets off already finds a
    // socket to answer on.
    ScriptedServer::Respond respond(std::function<void()> whenHeld = {})
    {
        return [this, whenHeld](QTcpSocket* socket, const QByteArray&, const QByteArray&) {
            m_socket = socket;
            if (whenHeld)
                whenHeld();
        };
    }
    // A socket may be used only in its own thread, so the write is queued to the thread the server
    // object lives in. If no request has come yet, or its socket is gone, nothing is sent.
    void answer(QObject* server)
    {
        QMetaObject::invokeMethod(server, [this] {
            if (m_socket)
                m_socket->write("HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n{\"code\":0}\n");
        }, Qt::QueuedConnection);
    }

private:
    // Turns null by itself when the socket is deleted, which the check in answer() relies on.
    QPointer<QTcpSocket> m_socket;
};

// The first part names a file and leaves its inline bytes empty; the second carries its bytes
// inline and has an empty path. The two spaces before filename matter: multipartOnTheWire compares
// the header byte for byte.
QList<PiecePost::Part> twoParts(const QString& filePath)
{
    return {{{"Content-Type: application/ipa", "Content-Disposition: form-data; name=\"file\";  filename=\"p.bin\""},
             QByteArray(),
             filePath},
            {{"Content-Disposition: form-data; name=\"data\""}, QByteArray("ZW52ZWxvcGU="), QString()}};
}

} // namespace

class tst_piecepost : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void multipartOnTheWire();
    void replies_data();
    void replies();
    void silentServerTimesOut();
    void stopAbortsAtOnce();
    void refusedConnectionAndUnreadableFile();
    void formPost();
    void onlyPlainHttpWithoutProxy();

private:
    TempWorkDir m_work;
    QString m_file;
    QByteArray m_content;
};

void tst_piecepost::initTestCase()
{
    // Each run of 256 bytes is shifted by one against the run before it: byte 0 is 0, and byte 256
    // is 1792 + 1, which is 1 in the low eight bits. A block of that size sent twice or out of
    // place therefore shows up in the comparison. The pattern repeats after 65536 bytes.
    for (int i = 0; i < 300000; ++i)
        m_content += char(i * 7 + i / 256);
    QVERIFY(m_work.writeFile(QStringLiteral("p.bin"), m_content));
    m_file = m_work.filePath(QStringLiteral("p.bin"));
}

void tst_piecepost::multipartOnTheWire()
{
    ScriptedServer server(replyWith("HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n{\"code\":0}\n"));
    QList<QPair<qint64, qint64>> steps;
    const ReplyWaiter::Result result =
        PiecePost::post(server.url(), twoParts(m_file), QStringLiteral("Upload"), 30000, nullptr,
                        [&steps](qint64 sent, qint64 total) { steps.append({sent, total}); });
    QCOMPARE(result.errorCode, 0);
    QCOMPARE(result.body, QByteArray("{\"code\":0}\n"));

    const QByteArray head = server.requests.first();
    QVERIFY(head.startsWith("POST /upload.php?x=1 HTTP/1.1\r\n"));
    QVERIFY(head.contains(QByteArray("\r\nHost: 127.0.0.1:") + QByteArray::number(server.url().port())));
    // The boundary is chosen by the sender, so it is read back from the head. The searched text is
    // 10 characters long, so the value starts at at + 10 and runs to the next quote.
    const int at = head.indexOf("boundary=\"");
    QVERIFY(at > 0);
    const QByteArray boundary = head.mid(at + 10, head.indexOf('"', at + 10) - at - 10);
    QVERIFY(boundary.startsWith("boundary_.oOo._"));
    // Each part is a delimiter line, its headers, a blank line and its content. The line break
    // before the next delimiter belongs to the delimiter, not to the content, and the last
    // delimiter ends in two more dashes.
    const QByteArray expected = "--" + boundary
        + "\r\nContent-Type: application/ipa\r\nContent-Disposition: form-data; name=\"file\";  "
          "filename=\"p.bin\"\r\n\r\n"
        + m_content + "\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=\"data\"\r\n\r\nZW52ZWxvcGU=\r\n--"
        + boundary + "--\r\n";
    QVERIFY(server.bodies.first() == expected);
    // The announced length covers the whole multipart body, with delimiters and part headers, not
    // just the file.
    QVERIFY(head.contains("\r\nContent-Length: " + QByteArray::number(expected.size())));

    // Progress ends with everything sent.
    QVERIFY(!steps.isEmpty());
    QCOMPARE(steps.last().first, steps.last().second);
    // Equal neighbours are allowed; a step back is not.
    for (int i = 1; i < steps.size(); ++i)
        QVERIFY(steps.at(i).first >= steps.at(i - 1).first);
}

void tst_piecepost::replies_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("close");
    QTest::addColumn<int>("error");
    QTest::addColumn<QByteArray>("body");

    // The connection stays open, so the post must stop after the 3 announced bytes and drop EXTRA.
    QTest::newRow("length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcEXTRA") << false << 0
                            << QByteArray("abc");
    // Chunks of 4 and 6 bytes join into the 10-byte body. The chunk extension and the trailer must
    // not end up in it.
    QTest::newRow("chunked") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                           "4;ext=1\r\n{\"co\r\n6\r\nde\":0}\r\n0\r\nX-Trailer: 1\r\n\r\n")
                             << false << 0 << QByteArray("{\"code\":0}");
    // With neither a length nor chunks, the close marks the end of the body, so here it is a
    // success.
    QTest::newRow("until close") << QByteArray("HTTP/1.0 200 OK\r\n\r\nall of it") << true << 0
                                 << QByteArray("all of it");
    QTest::newRow("interim 100 first")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok") << false << 0
        << QByteArray("ok");
    // An HTTP error still hands back the body the server sent with it.
    QTest::newRow("bad gateway") << QByteArray("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 4\r\n\r\noops") << false
                                 << int(QNetworkReply::UnknownServerError) << QByteArray("oops");
    QTest::newRow("not found") << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n") << false
                               << int(QNetworkReply::ContentNotFoundError) << QByteArray();
    // The same close is a failure here, because 1048576 bytes were announced and 8 came. Those 8
    // are kept in the result.
    QTest::newRow("cut short") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1048576\r\n\r\n{\"code\":") << true
                               << int(QNetworkReply::RemoteHostClosedError) << QByteArray("{\"code\":");
    QTest::newRow("closed without a reply") << QByteArray() << true << int(QNetworkReply::RemoteHostClosedError)
                                            << QByteArray();
    QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << true << int(QNetworkReply::ProtocolFailure)
                              << QByteArray();
}

void tst_piecepost::replies()
{
    QFETCH(QByteArray, raw);
    QFETCH(bool, close);
    QFETCH(int, error);
    QFETCH(QByteArray, body);
    ScriptedServer server(replyWith(raw, close));
    const ReplyWaiter::Result result = PiecePost::post(server.url(), twoParts(m_file), QStringLiteral("Upload"), 30000, nullptr);
    QCOMPARE(result.errorCode, error);
    QCOMPARE(result.body, body);
    // The error text opens with the label that was passed to post().
    if (error != 0)
        QVERIFY(result.errorText.startsWith(QStringLiteral("请求功能:\tUpload")));
}

void tst_piecepost::silentServerTimesOut()
{
    // Locals are destroyed in reverse order: first the rescue, then the server, then the held
    // answer. That keeps what the rescue and the responder refer to alive for as long as they can
    // run.
    HeldAnswer held;
    ScriptedServer server(held.respond());
    // Only the limit, or this rescue that answers at last, ends the post.
    Rescue rescue(kPatienceMs, [&held, &server] { held.answer(&server); });
    QElapsedTimer clock;
    clock.start();
    const ReplyWaiter::Result result = PiecePost::post(server.url(), twoParts(m_file), QStringLiteral("Upload"), 700, nullptr);
    QVERIFY2(!rescue.fired(), "the limit did not end the post while the server held its answer");
    QCOMPARE(result.errorCode, int(QNetworkReply::TimeoutError));
    // The bound lies below the 700 ms limit because a coarse timer may fire a little early, yet a
    // post that gave up at once would still fail here.
    QVERIFY(clock.elapsed() >= 600);
}

void tst_piecepost::stopAbortsAtOnce()
{
    // The stop comes while the server holds its answer, and the limit is far:
    // only the stop, or this rescue that answers at last, ends the post.
    std::atomic<bool> stop {false};
    HeldAnswer held;
    // Setting the flag from the responder makes the stop arrive while the post is waiting for its
    // reply, not before the request was sent.
    ScriptedServer server(held.respond([&stop] { stop = true; }));
    Rescue rescue(kPatienceMs, [&held, &server] { held.answer(&server); });
    const ReplyWaiter::Result result = PiecePost::post(server.url(), twoParts(m_file), QStringLiteral("Upload"), 600000, &stop);
    QVERIFY2(!rescue.fired(), "the stop did not end the post while the server held its answer");
    QCOMPARE(result.errorCode, int(QNetworkReply::OperationCanceledError));
    QVERIFY(result.stopped);
    // The stopped post must not be sent a second time.
    QCOMPARE(server.requests.size(), 1);
}

void tst_piecepost::refusedConnectionAndUnreadableFile()
{
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    // The port is read before close(), since a server that is not listening reports port 0. Once
    // closed, nothing listens there and the connection is refused.
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/x").arg(closed.serverPort()));
    closed.close();
    ReplyWaiter::Result result = PiecePost::post(url, twoParts(m_file), QStringLiteral("Upload"), 30000, nullptr);
    QCOMPARE(result.errorCode, int(QNetworkReply::ConnectionRefusedError));

    ScriptedServer server(replyWith("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
    result = PiecePost::post(server.url(), twoParts(m_work.filePath(QStringLiteral("none.bin"))),
                             QStringLiteral("Upload"), 30000, nullptr);
    QCOMPARE(result.errorCode, int(QNetworkReply::UnknownContentError));
    // Nothing went out: the server hears the next post as its first.
    result = PiecePost::post(server.url(), twoParts(m_file), QStringLiteral("Upload"), 30000, nullptr);
    QCOMPARE(result.errorCode, 0);
    QCOMPARE(server.requests.size(), 1);
}

void tst_piecepost::formPost()
{
    ScriptedServer server(replyWith("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{\"code\":1}"));
    const ReplyWaiter::Result result =
        PiecePost::postForm(server.url(QStringLiteral("/u.php")), "data=YWJj+/=", QStringLiteral("Check"), 30000, nullptr);
    QCOMPARE(result.errorCode, 0);
    QCOMPARE(result.body, QByteArray("{\"code\":1}"));
    QVERIFY(server.requests.first().contains("\r\nContent-Type: application/x-www-form-urlencoded"));
    // The form body goes out exactly as given: plus, slash and equals sign are not
    // percent-encoded, although the content type is the urlencoded one.
    QCOMPARE(server.bodies.first(), QByteArray("data=YWJj+/="));
}

void tst_piecepost::onlyPlainHttpWithoutProxy()
{
    QVERIFY(PiecePost::canPost(QUrl(QStringLiteral("http://127.0.0.1:8080/uploadfile.php"))));
    QVERIFY(!PiecePost::canPost(QUrl(QStringLiteral("https://example.com/uploadfile.php"))));
    // A relative address has no scheme, so it does not count as plain http.
    QVERIFY(!PiecePost::canPost(QUrl(QStringLiteral("uploadfile.php"))));
    // The application proxy applies to the whole process, so it is set back to NoProxy below. The
    // last check also shows that canPost looks at the current proxy on each call.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 3128));
    QVERIFY(!PiecePost::canPost(QUrl(QStringLiteral("http://127.0.0.1:8080/uploadfile.php"))));
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    QVERIFY(PiecePost::canPost(QUrl(QStringLiteral("http://127.0.0.1:8080/uploadfile.php"))));
}

// No widgets are used, so the test runs without a display.
QTEST_GUILESS_MAIN(tst_piecepost)
#include "tst_piecepost.moc"
