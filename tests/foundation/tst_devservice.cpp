// The local stand-in service itself: multipart uploads, fault injection and
// the journal that the other tests rely on.

#include "foundation/LoginValues.h"
#include "foundation/net/Http.h"
#include "foundation/net/HttpUtil.h"
#include "foundation/net/ServiceReply.h"
#include "support/DevService.h"
#include "support/FileModes.h"
#include "support/HeldRequest.h"
#include "support/Patience.h"
#include "support/TestRsaKey.h"
#include "support/UploadedFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <utility>

// Starts one DevService for the whole run, sends it real HTTP requests, and checks both the
// answers and the journal entries they leave. The shared instance and the demo account's id and
// key paths are kept in members; before each test and data row, init() restores the global key
// path and empties journal and faults, so journal indexes start from zero. Database rows stay from
// test to test, so the tests insert under different channel numbers. Ordinary calls go through
// Http::Post and pieces through a multipart helper; a network manager or a bare socket serves
// where headers, timing or the close matter. Two tests start a service of their own, for a single
// worker or a changed PATH.
class tst_devservice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void multipartUploadIsOpened();
    void journalledBodyOpensWithTheStateKey();
    void faultsCountDownAndMatchByKey();
    void heldRequestKeepsNoWorker();
    void accountsAndChannelsChooseTheKey();
    void bothDemoAccountsAreSeeded();
    void sqlBatchIsOneTransaction();
    void statementsNeedTheStateFoldersKey_data();
    void statementsNeedTheStateFoldersKey();
    void unknownActionsAndPathsAnswerClearly();
    void onlyADropEndsAReplyByTheClose_data();
    void onlyADropEndsAReplyByTheClose();
    void piecesJoinInPlaceAndTheMergeChecksTheWhole_data();
    void piecesJoinInPlaceAndTheMergeChecksTheWhole();
    void pausePipeStaysOutOfTheStateFolder();

private:
    QByteArray postMultipart(const QString& url, const QByteArray& envelopeText, const QByteArray& file);

    std::unique_ptr<DevService> m_service;
    // Copied once after the start. Its id goes into requests in decimal as "chid", and its private
    // key file opens what was encrypted with the public one.
    DevService::Account m_demo;
};

void tst_devservice::initTestCase()
{
    // The tests use m_service without checking it again. That holds because QtTest runs no test
    // function once initTestCase() has failed.
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    m_demo = m_service->demoAccount();
    QCOMPARE(m_demo.name, QStringLiteral("demo"));
    QVERIFY(!m_demo.password.isEmpty());
}

void tst_devservice::init()
{
    // Requests are encrypted with the key this global names. accountsAndChannelsChooseTheKey()
    // points it at another account, so it is set again before each test, also after one that
    // returned early on a failed check.
    g_pubkeyPath = m_demo.publicKeyPath;
    // Tests read entry 0 and compare the journal's size, so nothing from an earlier test may be
    // left in it.
    m_service->clearJournal();
    // A fault set without a count, such as the "*" one in faultsCountDownAndMatchByKey(), would
    // otherwise go on answering in later tests.
    QVERIFY(m_service->clearFaults());
}

// A piece post as the upload sends it: the file part, then the "data" part.
QByteArray tst_devservice::postMultipart(const QString& url, const QByteArray& envelopeText, const QByteArray& file)
{
    auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart filePart;
    filePart.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/ipa"));
    // The two spaces before filename go out as written, and the service must still read the name
    // as game.apk_3. The name is the same whatever bytes are posted, so a piece's place cannot
    // come from it; that is in the "chunk" value of the envelope.
    filePart.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QByteArrayLiteral("form-data; name=\"file\";  filename=\"game.apk_3\""));
    filePart.setBody(file);
    QHttpPart dataPart;
    dataPart.setHeader(QNetworkRequest::ContentDispositionHeader, QByteArrayLiteral("form-data; name=\"data\""));
    dataPart.setBody(envelopeText);
    // The order of these calls is the order on the wire. multipartUploadIsOpened() expects "file"
    // at index 0 of the journalled parts and "data" at index 1.
    multi->append(filePart);
    multi->append(dataPart);

    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.post(QNetworkRequest(QUrl(url)), multi);
    // post() does not take ownership of the multipart object, which has to live until the upload
    // has been sent. As a child of the reply it is deleted together with it.
    multi->setParent(reply);
    QEventLoop loop;
    // Connecting after post() misses nothing: finished() is delivered from the event loop, and
    // that first runs in exec() below.
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Only the body goes back, without HTTP status or network error. Callers judge it through
    // ServiceReply, where a refusal is part of the body.
    const QByteArray body = reply->readAll();
    // exec() has returned, so no signal of the reply is still being handled and it can be deleted
    // at once. This also frees the multipart object, and it happens before the manager goes out of
    // scope.
    delete reply;
    return body;
}

void tst_devservice::multipartUploadIsOpened()
{
    QMap<QString, QString> map {{QStringLiteral("part"), QStringLiteral("3")},
                                {QStringLiteral("chunk"), QStringLiteral("2")},
                                {QStringLiteral("chunks"), QStringLiteral("4")},
                                {QStringLiteral("chid"), QString::number(m_demo.id)}};
    bool ok = false;
    const QByteArray text = http::encryptedForm(map, QString::number(m_demo.id), &ok);
    QVERIFY(ok);
    QByteArray file(300000, '\0');
    for (int i = 0; i < file.size(); ++i)
        file[i] = char((i * 7919) & 0xff); // binary, with CR LF and "--" inside
    // Four bytes replace four, so the size stays 300000. A multipart boundary line begins with
    // this same sequence, so a parser that looked for it without comparing the rest of the
    // boundary would cut the file at byte 1000.
    file.replace(1000, 4, "\r\n--");

    const QByteArray reply = postMultipart(m_service->url(QStringLiteral("uploadfile.php")), text, file);
    QVERIFY(ServiceReply::fromBody(reply, QString()).isRefused()); // no piece action yet

    // The reply was a refusal and the entry is there all the same: the journal holds what arrived,
    // whatever the answer was. init() emptied it, so index 0 is this upload.
    const QJsonObject entry = m_service->journal().value(0);
    QCOMPARE(entry.value("form").toString(), QStringLiteral("multipart"));
    QCOMPARE(entry.value("action").toString(), QStringLiteral("piece"));
    // The raw body of a multipart entry is the text of the "data" part alone. The file part is
    // described under "file" by name, type, size and MD5.
    QCOMPARE(entry.value("raw_body").toString(), QString::fromLatin1(text));
    QCOMPARE(entry.value("map").toObject().value("chunk").toString(), QStringLiteral("2"));
    QCOMPARE(entry.value("account").toInt(), m_demo.id);
    const QJsonObject filePart = entry.value("file").toObject();
    QCOMPARE(filePart.value("name").toString(), QStringLiteral("file"));
    QCOMPARE(filePart.value("filename").toString(), QStringLiteral("game.apk_3"));
    QCOMPARE(filePart.value("content_type").toString(), QStringLiteral("application/ipa"));
    QCOMPARE(filePart.value("size").toInt(), file.size());
    // Size and MD5 together show that the part was cut exactly at its boundary. One CR LF too many
    // or too few at its end would change both.
    QCOMPARE(filePart.value("md5").toString(),
             QString::fromLatin1(QCryptographicHash::hash(file, QCryptographicHash::Md5).toHex()));
    const QJsonArray parts = entry.value("parts").toArray();
    QCOMPARE(parts.size(), 2);
    QCOMPARE(parts.at(0).toObject().value("name").toString(), QStringLiteral("file"));
    QCOMPARE(parts.at(1).toObject().value("name").toString(), QStringLiteral("data"));
}

void tst_devservice::journalledBodyOpensWithTheStateKey()
{
    QMap<QString, QString> map {{QStringLiteral("action"), QStringLiteral("advanced")},
                                {QStringLiteral("chid"), QString::number(m_demo.id)}};
    // The result is not looked at, since the test is about the journal entry: whoever holds the
    // account's private key can get the request back from it.
    Http::Post(m_service->url(QStringLiteral("mvota.php")), map, QStringLiteral("Advanced"), false);
    const QJsonObject entry = m_service->journal().value(0);
    const QByteArray raw = entry.value("raw_body").toString().toLatin1();
    // Five characters stand in front of the base64 text and have to go before decoding. What is
    // left decodes to a JSON object whose "encdata" is an array of encrypted pieces.
    const QJsonObject envelope = QJsonDocument::fromJson(QByteArray::fromBase64(raw.mid(5))).object();
    // Each piece is decrypted by itself, and the joined plain texts form one base64 string. It is
    // decoded after the loop, because a piece may end inside a group of four characters and would
    // not decode properly alone.
    QByteArray text;
    for (const QJsonValue& piece : envelope.value("encdata").toArray())
        text += TestRsaKey::decryptWithFile(m_demo.privateKeyPath, piece.toString().toLatin1());
    QCOMPARE(QByteArray::fromBase64(text), http::requestJson(map));
}

void tst_devservice::faultsCountDownAndMatchByKey()
{
    const QString url = m_service->url(QStringLiteral("mvbasic.php"));
    QMap<QString, QString> map {{QStringLiteral("action"), QStringLiteral("addtester")},
                                {QStringLiteral("chid"), QString::number(m_demo.id)}};
    // The key is script and action joined by a colon, and "times" says how many requests the fault
    // answers. Posts one and two use it up, so the third falls through to the next matching fault.
    QVERIFY(m_service->setFault(QStringLiteral("mvbasic.php:addtester"),
                                QJsonObject {{"status", 503}, {"times", 2}}));
    // This one matches everything and carries no count. It is set while the fault for addtester
    // still has uses left, and the more exact key must win until those are gone.
    QVERIFY(m_service->setFault(QStringLiteral("*"), QJsonObject {{"reply", "everything else"}}));

    QCOMPARE(Http::Post(url, map, QStringLiteral("Add_TestUser"), false).errorCode,
             int(QNetworkReply::ServiceUnavailableError));
    QCOMPARE(Http::Post(url, map, QStringLiteral("Add_TestUser"), false).errorCode,
             int(QNetworkReply::ServiceUnavailableError));
    // Used up: the catch-all answers now.
    PostResult third = Http::Post(url, map, QStringLiteral("Add_TestUser"), false);
    // A "reply" fault replaces the body and leaves the HTTP status a success, unlike "status",
    // which reaches the client as a network error.
    QCOMPARE(third.errorCode, 0);
    QCOMPARE(third.body, QByteArrayLiteral("everything else"));
    // Requests answered by a fault are journalled like others: two with 503 and one from the
    // catch-all make three. It also shows that the client did not repeat the failed ones by
    // itself.
    QCOMPARE(m_service->journal().size(), 3);

    QVERIFY(m_service->clearFaults());
    // With the faults gone the real script answers. It refuses this incomplete request in the
    // body, so the HTTP side still reports no error.
    third = Http::Post(url, map, QStringLiteral("Add_TestUser"), false);
    QCOMPARE(third.errorCode, 0);
    QVERIFY(ServiceReply(third, QString()).isRefused());
}

// The stand-in's one worker serves a request sent while another is held; the
// held one goes on when released, once, with the rest of its fault.
void tst_devservice::heldRequestKeepsNoWorker()
{
    DevService single(1);
    QVERIFY2(single.isRunning(), qPrintable(single.errorString()));
    // Files below "files" in the state folder are served under /files/, so writing them here is
    // enough to have something to fetch.
    const QString files = single.statePath() + QStringLiteral("/files/");
    QVERIFY(QDir().mkpath(files));
    const QByteArray heldBytes(70000, 'h');
    for (const auto& [name, bytes] : {std::pair {"held.bin", heldBytes}, std::pair {"beside.txt", QByteArray("beside")}}) {
        // The QFile is closed at the end of each turn of the loop, which puts the bytes on disk
        // before the first request asks for them.
        QFile file(files + QLatin1String(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }
    const QUrl heldUrl(single.baseUrl() + QStringLiteral("/files/held.bin"));
    QNetworkAccessManager manager;
    // Holds one request for held.bin. The status 503 is the rest of the fault, and it takes effect
    // when the request is released.
    HeldRequest held(single, QStringLiteral("files"), QStringLiteral("held.bin"), 1, QJsonObject {{"status", 503}});
    QVERIFY(held.isSet());

    // The replies are also children of the manager. Declared after it, they are destroyed first;
    // the other way round the manager would delete them and these pointers would delete them
    // again.
    std::unique_ptr<QNetworkReply> first(manager.get(QNetworkRequest(heldUrl)));
    // The second request may go out once the first is known to be held. Sent earlier, it could be
    // served before the hold began and would prove nothing.
    QTRY_COMPARE(held.arrived(), 1);
    std::unique_ptr<QNetworkReply> beside(
        manager.get(QNetworkRequest(QUrl(single.baseUrl() + QStringLiteral("/files/beside.txt")))));
    // If the held request kept the one worker, this reply would not finish before release() and
    // the wait would run out.
    QTRY_VERIFY(beside->isFinished());
    QCOMPARE(beside->error(), QNetworkReply::NoError);
    QCOMPARE(beside->readAll(), QByteArrayLiteral("beside"));
    QVERIFY(!first->isFinished());

    held.release();
    QTRY_VERIFY(first->isFinished());
    QCOMPARE(first->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 503);
    // Still one: going on after the release does not count as a second arrival.
    QCOMPARE(held.arrived(), 1);

    // Its one time was used up: the file comes whole now.
    std::unique_ptr<QNetworkReply> again(manager.get(QNetworkRequest(heldUrl)));
    QTRY_VERIFY(again->isFinished());
    QCOMPARE(again->error(), QNetworkReply::NoError);
    QCOMPARE(again->readAll(), heldBytes);
    // arrived() also counts a request that came after the hold was used up, so it tells how often
    // the file was asked for, not how often it was held.
    QCOMPARE(held.arrived(), 2);
}

void tst_devservice::accountsAndChannelsChooseTheKey()
{
    const DevService::Account other = m_service->addAccount(QStringLiteral("other@ahk"), QStringLiteral("pw"));
    QVERIFY(other.id > 0 && other.id != m_demo.id);
    // Makes channel 912345 belong to the new account. A writing statement answers one object with
    // its row count, so "changes" is 1 when the row went in.
    QCOMPARE(m_service->sql(QStringLiteral("INSERT INTO channels (chid, account_id) VALUES (?, ?)"),
                            {QStringLiteral("912345"), QString::number(other.id)})
                 .at(0)
                 .toObject()
                 .value("changes")
                 .toInt(),
             1);
    QCOMPARE(m_service->sql(QStringLiteral("SELECT name FROM accounts WHERE id = ?"), {QString::number(other.id)})
                 .at(0)
                 .toObject()
                 .value("name")
                 .toString(),
             QStringLiteral("other@ahk"));

    // The request names the channel and not the account's id, so the service has to find the owner
    // through the channels table before it knows which private key opens the envelope.
    g_pubkeyPath = other.publicKeyPath;
    const QMap<QString, QString> map {{QStringLiteral("action"), QStringLiteral("advanced")},
                                      {QStringLiteral("chid"), QStringLiteral("912345")}};
    Http::Post(m_service->url(QStringLiteral("mvota.php")), map, QStringLiteral("Advanced"), false);
    // The demo account's key does not open the other account's envelope.
    g_pubkeyPath = m_demo.publicKeyPath;
    // Same chid, other key. The service holds the demo account's private key too, so trying one
    // key after another would open this envelope; the refusal shows that the chid alone chooses
    // the key.
    Http::Post(m_service->url(QStringLiteral("mvota.php")), map, QStringLiteral("Advanced"), false);

    const QList<QJsonObject> journal = m_service->journal();
    QCOMPARE(journal.size(), 2);
    QCOMPARE(journal.at(0).value("account").toInt(), other.id);
    QCOMPARE(journal.at(0).value("map").toObject().value("chid").toString(), QStringLiteral("912345"));
    // isNull() is true for a JSON null but false for a key that is absent. The entry of an
    // unreadable envelope must therefore carry "map" explicitly as null, next to its "error".
    QVERIFY(journal.at(1).value("map").isNull());
    QVERIFY(journal.at(1).value("error").toString().contains(QLatin1String("does not decrypt")));
}

void tst_devservice::bothDemoAccountsAreSeeded()
{
    const DevService::Account ios = m_service->iosDemoAccount();
    QVERIFY(ios.id > 0 && ios.id != m_demo.id);
    QCOMPARE(ios.name, QStringLiteral("demo-ios"));
    const QJsonObject row = m_service->sql(QStringLiteral("SELECT plat, mhot, subpack, compress FROM accounts WHERE id = ?"),
                                           {QString::number(ios.id)})
                                .at(0)
                                .toObject();
    // The values come back as strings, so the flag is compared with "1" and not with a number;
    // toInt() on a JSON string would give 0.
    QCOMPARE(row.value("plat").toString(), QStringLiteral("i"));
    QCOMPARE(row.value("subpack").toString(), QStringLiteral("1"));
    // Every area's demo data went in once: a second init seeds nothing twice.
    const int seeded = m_service->sql(QStringLiteral("SELECT COUNT(*) AS n FROM seeded")).at(0).toObject().value("n").toInt();
    // The service has run its seeding once by the time it answers, so this is the repeat. An area
    // seeded again under a new row would raise the count taken above.
    m_service->admin({QStringLiteral("init")});
    QCOMPARE(m_service->sql(QStringLiteral("SELECT COUNT(*) AS n FROM seeded")).at(0).toObject().value("n").toInt(), seeded);
}

void tst_devservice::sqlBatchIsOneTransaction()
{
    // One answer per statement, in order, each as sql() gives it; a later
    // statement sees what an earlier one wrote.
    const QJsonArray answers = m_service->sqlBatch({
        {QStringLiteral("INSERT INTO channels (chid, account_id, name) VALUES (?, ?, ?)"),
         {QStringLiteral("912346"), QString::number(m_demo.id), QStringLiteral("批量渠道")}},
        {QStringLiteral("SELECT name FROM channels WHERE chid = ?"), {QStringLiteral("912346")}},
        {QStringLiteral("UPDATE channels SET name = 'x' WHERE chid = 0"), {}},
    });
    // A write answers an object with its row count and a select an array of rows, so the middle
    // answer is an array inside the array. An UPDATE that matches no row counts 0 and is not a
    // failure. The Chinese name must survive the way in as a parameter and the way out as JSON.
    QCOMPARE(answers, (QJsonArray {QJsonObject {{"changes", 1}}, QJsonArray {QJsonObject {{"name", "批量渠道"}}},
                                   QJsonObject {{"changes", 0}}}));

    // A statement that fails undoes the ones before it, and the batch answers nothing.
    QVERIFY(m_service
                ->sqlBatch({{QStringLiteral("DELETE FROM channels WHERE chid = 912346"), {}},
                            {QStringLiteral("SELECT nothing FROM no_such_table"), {}}})
                .isEmpty());
    // The DELETE came first and was valid, so without the rollback the row would be gone here.
    QCOMPARE(m_service->sql(QStringLiteral("SELECT name FROM channels WHERE chid = 912346")),
             (QJsonArray {QJsonObject {{"name", "批量渠道"}}}));
    // An empty batch answers the same empty array as a failed one. Emptiness means failure only to
    // a caller that sent at least one statement.
    QCOMPARE(m_service->sqlBatch({}), QJsonArray());
}

void tst_devservice::statementsNeedTheStateFoldersKey_data()
{
    QTest::addColumn<QByteArray>("key"); // the header's value; empty: no header
    QTest::addColumn<int>("status");
    // QtTest calls this after initTestCase() and before init(), so the shared service is already
    // running and its key file can be read.
    QFile file(m_service->statePath() + QStringLiteral("/admin.key"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray key = file.readAll().trimmed();
    // The rows below are made from the real key: a short or empty one would turn "another key" and
    // "the key cut short" into rows without a key.
    QVERIFY(key.size() >= 32);
    QTest::newRow("the state folder's key") << key << 200;
    QTest::newRow("no key") << QByteArray() << 403;
    // As long as the real key, so the length cannot be what gives it away.
    QTest::newRow("another key") << QByteArray(key.size(), '0') << 403;
    // All but the last character is right. A comparison that stops at the end of the shorter key
    // would let this pass.
    QTest::newRow("the key cut short") << key.left(key.size() - 1) << 403;
}

void tst_devservice::statementsNeedTheStateFoldersKey()
{
    // What sql() sends, with the key given here; only the owner of the state
    // folder may change it. Nothing of it is journalled.
    QFETCH(QByteArray, key);
    QFETCH(int, status);
    QCOMPARE(fileMode(m_service->statePath() + QStringLiteral("/admin.key")), 0600);
    // The table outlives a data row. The row with the right key inserts this channel, and the rows
    // after it expect to count 0.
    m_service->sql(QStringLiteral("DELETE FROM channels WHERE chid = 912347"));
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(m_service->baseUrl() + QStringLiteral("/__devservice/admin")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // An empty key sends no header at all, which is a different case from a header with a wrong
    // value.
    if (!key.isEmpty())
        request.setRawHeader("X-Devservice-Admin", key);
    const QByteArray body = QJsonDocument(QJsonObject {
        {"command", "sql"},
        {"sql", "INSERT INTO channels (chid, account_id, name) VALUES (912347, ?, 'admin')"},
        {"params", QJsonArray {QString::number(m_demo.id)}}}).toJson(QJsonDocument::Compact);
    QNetworkReply* reply = manager.post(request, body);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop is the timer's context, so a timer still pending when this function returns is
    // dropped with it. Whether the reply or the time ended the loop is settled by isFinished()
    // below.
    QTimer::singleShot(kPatienceMs, &loop, &QEventLoop::quit);
    loop.exec();
    QVERIFY(reply->isFinished());
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    const QJsonDocument answer = QJsonDocument::fromJson(reply->readAll());
    reply->deleteLater();
    if (status == 200)
        QCOMPARE(answer.object(), (QJsonObject {{"changes", 1}}));
    else
        QVERIFY(answer.object().contains("error"));
    // The status alone does not show that a refused statement was not run, so the table is asked,
    // through sql() with the real key.
    QCOMPARE(m_service->sql(QStringLiteral("SELECT COUNT(*) AS n FROM channels WHERE chid = 912347"))
                 .at(0).toObject().value("n").toInt(),
             status == 200 ? 1 : 0);
    // The statements from sql() and the one posted here leave no entry, so a test can use the
    // database without upsetting its count of journalled requests.
    QVERIFY(m_service->journal().isEmpty());
}

void tst_devservice::unknownActionsAndPathsAnswerClearly()
{
    const PostResult unknown = Http::Post(m_service->url(QStringLiteral("sdktrial.php")),
                                          QMap<QString, QString> {{QStringLiteral("action"), QStringLiteral("nope")},
                                                                  {QStringLiteral("chid"), QString::number(m_demo.id)}},
                                          QStringLiteral("T"), false);
    const ServiceReply reply(unknown, QStringLiteral("T"));
    QVERIFY(reply.isRefused());
    // The message must name the action that was not known, so that a wrong call can be recognised
    // from the reply alone.
    QVERIFY(reply.message().contains(QLatin1String("nope")));

    const PostResult missing = Http::PostBytes(m_service->url(QStringLiteral("nosuch.php")), "data=", QStringLiteral("T"));
    // An unknown script is an HTTP error. An unknown action or an unreadable body, as above and
    // below, is a successful answer with a refusal inside.
    QCOMPARE(missing.errorCode, int(QNetworkReply::ContentNotFoundError));
    const PostResult garbage = Http::PostBytes(m_service->url(QStringLiteral("mvota.php")), "data=%%%", QStringLiteral("T"));
    QCOMPARE(garbage.errorCode, 0);
    QVERIFY(ServiceReply(garbage, QStringLiteral("T")).isRefused());
    // The garbage post was the latest request, so the last entry is its own. It is journalled
    // although nothing could be read from it.
    QVERIFY(m_service->journal().last().contains("error"));
}

void tst_devservice::onlyADropEndsAReplyByTheClose_data()
{
    QTest::addColumn<QString>("key");     // of the fault; none when empty
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("whole");      // with its length, all of it before the close

    // The GET requests stop after the request line; the test adds the Host line and the empty line
    // that ends the head.
    const QByteArray file = "GET /files/whole/a.bin HTTP/1.1\r\n";
    const QByteArray missing = "GET /files/whole/none.bin HTTP/1.1\r\n";
    const QByteArray elsewhere = "GET /nothing/here HTTP/1.1\r\n";
    // Complete with its body, the five bytes "data=". There is no envelope in it and so no action
    // to match, which is why the faults for it use "*" in place of one.
    const QByteArray script = "POST /mvbasic.php HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                              "Content-Length: 5\r\n\r\ndata=";
    QTest::newRow("a file") << "" << QJsonObject() << file << 200 << true;
    QTest::newRow("a file answered with a status") << "files:whole/a.bin" << QJsonObject {{"status", 503}} << file << 503
                                                   << true;
    QTest::newRow("a file not there") << "" << QJsonObject() << missing << 404 << true;
    QTest::newRow("a path nothing serves") << "" << QJsonObject() << elsewhere << 404 << true;
    QTest::newRow("a script answered with a status") << "mvbasic.php:*" << QJsonObject {{"status", 503}} << script << 503
                                                     << true;
    QTest::newRow("a script's reply") << "mvbasic.php:*" << QJsonObject {{"reply", "everything"}} << script << 200
                                      << true;
    // Whole means that the length is right, not that the content makes sense: a body that cannot
    // be parsed still arrives complete.
    QTest::newRow("a script's body that is no JSON") << "mvbasic.php:*" << QJsonObject {{"malformed", "<html>"}}
                                                     << script << 200 << true;
    // A dropped reply starts like a good one, with status 200, and shows the loss only in its
    // body. That is why the status column cannot tell these rows from the others.
    QTest::newRow("a file dropped") << "files:whole/a.bin" << QJsonObject {{"drop", true}} << file << 200 << false;
    QTest::newRow("a script dropped") << "mvbasic.php:*" << QJsonObject {{"drop", true}} << script << 200 << false;
    QTest::newRow("a script dropped, no length") << "mvbasic.php:*" << QJsonObject {{"drop", "close"}} << script << 200
                                                 << false;
    QTest::newRow("a script dropped, chunked") << "mvbasic.php:*" << QJsonObject {{"drop", "chunked"}} << script << 200
                                               << false;
    // Nothing is missing from this reply, yet the client learns that it is over only from the
    // close. It therefore counts as not whole, like the dropped ones.
    QTest::newRow("a script's reply without its length")
        << "mvbasic.php:*" << QJsonObject {{"reply", "everything"}, {"no_length", true}} << script << 200 << false;
}

// A reply that only the close ends (or cuts off) makes the client's network
// layer send the request again now and then, on a new connection. Every
// reply the stand-in means whole announces its length, and the journal marks
// the request whose reply a fault ended by the close: a test counts the
// journal's lines as the console's requests, and merges a copy only after
// such a mark.
void tst_devservice::onlyADropEndsAReplyByTheClose()
{
    QFETCH(QString, key);
    QFETCH(QJsonObject, fault);
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(bool, whole);

    const QByteArray content(100000, 'x');
    QVERIFY(QDir().mkpath(m_service->statePath() + "/files/whole"));
    QFile stored(m_service->statePath() + "/files/whole/a.bin");
    QVERIFY(stored.open(QIODevice::WriteOnly) && stored.write(content) == content.size());
    // Closing writes out what is still buffered, so the service finds all 100000 bytes.
    stored.close();
    if (!key.isEmpty())
        QVERIFY(m_service->setFault(key, fault));

    const QUrl base(m_service->baseUrl());
    // A bare socket shows the bytes and the close as they come. It also sends the request exactly
    // once, which the journal count at the end depends on.
    QTcpSocket socket;
    socket.connectToHost(base.host(), quint16(base.port()));
    QVERIFY(socket.waitForConnected(kPatienceMs));
    // The Host line goes in right after the request line. For "GET /files/whole/a.bin HTTP/1.1"
    // the CR LF is at 31, so headEnd is 33, the whole text, and an empty line is added. For the
    // script headEnd is 28, and the rest follows from there with its own empty line and body.
    const int headEnd = request.indexOf("\r\n") + 2;
    socket.write(request.left(headEnd) + "Host: " + base.authority().toLatin1() + "\r\n"
                 + (request.contains("\r\n\r\n") ? request.mid(headEnd) : "\r\n"));
    QByteArray received;
    QDeadlineTimer deadline(kPatienceMs);
    // Ends when the service closes the connection, which it has to do without being asked, or when
    // the patience runs out. The short wait lets both be looked at about ten times a second.
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(100);
        received += socket.readAll();
    }
    // Bytes can still be in the socket's buffer when the change of state ends the loop.
    received += socket.readAll();
    const int split = received.indexOf("\r\n\r\n");
    QVERIFY2(split > 0, received.constData());
    // Splitting at LF leaves a CR at the end of the lines; trimmed() removes it from the length
    // below.
    const QList<QByteArray> head = received.left(split).split('\n');
    const QByteArray body = received.mid(split + 4);
    QVERIFY2(head.first().startsWith("HTTP/1.1 " + QByteArray::number(status) + " "), head.first().constData());
    QByteArray length;
    for (const QByteArray& line : head) {
        // Header names may come in any case, so the line is lowered for the comparison. The 15
        // used to cut it is the number of characters in "content-length:".
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed();
    }
    if (whole) {
        QVERIFY2(!length.isEmpty(), received.left(split).constData());
        QCOMPARE(length.toLongLong(), qint64(body.size()));
    } else {
        // Either no length was announced, or more was announced than came. An equal length would
        // mean a whole reply.
        QVERIFY2(length.isEmpty() || length.toLongLong() > body.size(), received.left(split).constData());
    }
    // Only the scripts and the files are journalled.
    const QList<QJsonObject> lines = m_service->journal();
    QCOMPARE(lines.size(), request.contains("/nothing/") ? 0 : 1);
    for (const QJsonObject& line : lines) {
        QCOMPARE(line.value("ended_by_close").toBool(), !whole);
        // toBool() gives false for a key that is absent as well as for one set to false. This
        // second check demands that a whole reply's entry does not have the key at all.
        QCOMPARE(line.contains("ended_by_close"), !whole);
    }
}

// Builds main() on QCoreApplication, so the run needs no display. The functions defined below
// still belong to the run: QtTest takes the slots in the order of their declaration, not of their
// definition.
QTEST_GUILESS_MAIN(tst_devservice)
#include "tst_devservice.moc"

void tst_devservice::piecesJoinInPlaceAndTheMergeChecksTheWhole_data()
{
    QTest::addColumn<QList<int>>("order");
    QTest::addColumn<int>("corrupted"); // piece whose posted bytes differ, or -1
    QTest::addColumn<QString>("mergeCode");

    QTest::newRow("in order") << QList<int> {0, 1, 2} << -1 << QStringLiteral("0");
    // The short last piece comes first, so the file has to take bytes at its end before the places
    // in front of them are filled.
    QTest::newRow("last first") << QList<int> {2, 0, 1} << -1 << QStringLiteral("0");
    QTest::newRow("reversed") << QList<int> {2, 1, 0} << -1 << QStringLiteral("0");
    QTest::newRow("a piece with a changed byte") << QList<int> {1, 2, 0} << 1 << QStringLiteral("5");
}

// Pieces land in their places whatever order they come in; a piece check
// takes a landed piece's MD5 when asked; the merge hashes the joined file.
void tst_devservice::piecesJoinInPlaceAndTheMergeChecksTheWhole()
{
    QFETCH(QList<int>, order);
    QFETCH(int, corrupted);
    QFETCH(QString, mergeCode);

    const qint64 pieceSize = 5120000;
    // 10240100 bytes, which makes two full pieces and a third of 100.
    QByteArray file(int(2 * pieceSize + 100), Qt::Uninitialized);
    // The product alone repeats every 256 bytes, and 5120000 is a multiple of 256, so pieces 0 and
    // 1 would be equal and a swap would go unseen. The quotient shifts them apart: byte 0 is 0,
    // while byte 5120000 is 1249 & 0xff, which is 225.
    for (int i = 0; i < file.size(); ++i)
        file[i] = char((i * 131 + i / 4099) & 0xff);
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(file, QCryptographicHash::Md5).toHex());
    const QString chid = QString::number(m_demo.id);
    // The piece posts carry no name, only the chid, MD5, time and size it is made of; the check
    // and the merge do send it. So both sides must join the same values in the same order, and the
    // "1" here has to equal the "time" sent below.
    const QString name = QString::fromLatin1(
        QCryptographicHash::hash((chid + md5 + QStringLiteral("1") + QString::number(file.size())).toUtf8(),
                                 QCryptographicHash::Md5)
            .toHex());
    const QString url = m_service->url(QStringLiteral("uploadfile.php"));
    // mid() stops at the end of the data, so index 2 starts at 10240000 and gives the remaining
    // 100 bytes.
    auto pieceBytes = [&](int index) { return file.mid(int(index * pieceSize), int(pieceSize)); };
    // Asks whether a piece has landed and returns the reply's code, "1" for yes and "0" for no.
    // chunkSize is the size of this very piece, 100 for the last one.
    auto check = [&](int index, const QString& blockMd5) {
        const QMap<QString, QString> map {{QStringLiteral("part"), QStringLiteral("3")},
                                          {QStringLiteral("status"), QStringLiteral("chunkCheck")},
                                          {QStringLiteral("name"), name},
                                          {QStringLiteral("chunkSize"), QString::number(pieceBytes(index).size())},
                                          {QStringLiteral("chunkIndex"), QString::number(index)},
                                          {QStringLiteral("time"), QStringLiteral("1")},
                                          {QStringLiteral("md5"), md5},
                                          {QStringLiteral("blckmd5"), blockMd5},
                                          {QStringLiteral("chid"), chid}};
        return ServiceReply::fromBody(Http::Post(url, map, QStringLiteral("Check"), false).body, QString()).code();
    };

    for (int index : order) {
        QByteArray bytes = pieceBytes(index);
        // Position 77 exists even in the piece of 100 bytes. XOR with a value other than zero is
        // sure to change the byte, and the length stays, so a check by size alone cannot notice.
        // The bytes are a copy, and file keeps the right content.
        if (index == corrupted)
            bytes[77] = char(bytes.at(77) ^ 0x5a);
        const QMap<QString, QString> map {{QStringLiteral("part"), QStringLiteral("3")},
                                          {QStringLiteral("size"), QString::number(file.size())},
                                          {QStringLiteral("chunks"), QStringLiteral("3")},
                                          {QStringLiteral("chunk"), QString::number(index)},
                                          {QStringLiteral("md5"), md5},
                                          {QStringLiteral("time"), QStringLiteral("1")},
                                          {QStringLiteral("chid"), chid}};
        bool ok = false;
        const QByteArray text = http::encryptedForm(map, chid, &ok);
        QVERIFY(ok);
        const ServiceReply reply = ServiceReply::fromBody(postMultipart(url, text, bytes), QString());
        // The piece with the changed byte is accepted as well; the difference comes out later, in
        // a check with its MD5 or in the merge.
        QVERIFY2(reply.isSuccess(), qPrintable(reply.message()));
    }

    for (int index = 0; index < 3; ++index) {
        // Taken from the unchanged file and not from what was posted. In the last data row the
        // answers are therefore "1", "0", "1".
        const QString own =
            QString::fromLatin1(QCryptographicHash::hash(pieceBytes(index), QCryptographicHash::Md5).toHex());
        QCOMPARE(check(index, own), index == corrupted ? QStringLiteral("0") : QStringLiteral("1"));
        QCOMPARE(check(index, QString()), QStringLiteral("1")); // no MD5 asked: its size is enough
    }

    const QMap<QString, QString> merge {{QStringLiteral("part"), QStringLiteral("3")},
                                        {QStringLiteral("status"), QStringLiteral("chunksMerge")},
                                        {QStringLiteral("size"), QString::number(file.size())},
                                        {QStringLiteral("chunks"), QStringLiteral("3")},
                                        {QStringLiteral("name"), name},
                                        {QStringLiteral("md5"), md5},
                                        {QStringLiteral("chid"), chid},
                                        {QStringLiteral("nosdk"), QStringLiteral("0")}};
    // The raw body is kept so that a failed comparison can show the whole reply.
    const QByteArray mergeReply = Http::Post(url, merge, QStringLiteral("Merge"), false).body;
    const ServiceReply merged = ServiceReply::fromBody(mergeReply, QString());
    QVERIFY2(merged.code() == mergeCode, mergeReply.constData());
    // A merge that succeeds names the stored file. Its MD5 is taken from the service's storage, so
    // the joined file itself is compared and not just the merge's word for it.
    if (mergeCode == QLatin1String("0"))
        QCOMPARE(uploadedfiles::storedMd5(*m_service, merged.dataObject().value(QStringLiteral("fileid")).toString()),
                 md5);
}

// The run script pauses on a pipe of its own. A state folder on a file system
// that takes no pipes (FAT, many network shares) must not end the service
// once it has said where it answers: the pipe goes to a private folder of the
// temporary directory, gone before the service answers. Here mkfifo refuses,
// as such a file system does, a pipe in any folder that holds the service's
// database, and notes every pipe it was asked for.
void tst_devservice::pausePipeStaysOutOfTheStateFolder()
{
    QTemporaryDir tools;
    QVERIFY(tools.isValid());
    const QString realMkfifo = QStandardPaths::findExecutable(QStringLiteral("mkfifo"));
    QVERIFY(!realMkfifo.isEmpty());
    const QString asked = tools.filePath(QStringLiteral("asked"));
    QFile standIn(tools.filePath(QStringLiteral("mkfifo")));
    QVERIFY(standIn.open(QIODevice::WriteOnly));
    // The empty loop leaves the last argument in target, which is the pipe's path after any
    // options. The path is noted before the refusal, so a refused pipe is on record too. Both
    // paths are filled in by one arg() call, so a percent sign in the first is not taken for a
    // place marker.
    standIn.write(QStringLiteral("#!/bin/sh\n"
                                 "for target; do :; done\n"
                                 "printf '%s\\n' \"$target\" >>'%1'\n"
                                 "if [ -e \"$(dirname -- \"$target\")/service.sqlite\" ]; then\n"
                                 "  echo \"mkfifo: cannot create fifo '$target': Operation not permitted\" >&2\n"
                                 "  exit 1\n"
                                 "fi\n"
                                 "exec '%2' \"$@\"\n")
                      .arg(asked, realMkfifo)
                      .toUtf8());
    // Linux does not run a file that is still open for writing, and the text has to be out of the
    // buffer as well.
    standIn.close();
    QVERIFY(standIn.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(tools.path()) + ':' + path);
    DevService service;
    qputenv("PATH", path);
    QVERIFY2(service.isRunning(), qPrintable(service.errorString()));
    // It asks for its pipe once it has said where it answers, at the latest.
    QTRY_VERIFY(QFileInfo::exists(asked));
    QFile askedFile(asked);
    QVERIFY(askedFile.open(QIODevice::ReadOnly));
    // One for each start (another program may have taken a port first).
    const QStringList pipes = QString::fromLocal8Bit(askedFile.readAll()).split('\n', Qt::SkipEmptyParts);
    QVERIFY(!pipes.isEmpty());
    // Follows the usual shell rule that an empty TMPDIR counts as unset.
    const QString temporary =
        qEnvironmentVariableIsEmpty("TMPDIR") ? QStringLiteral("/tmp") : qEnvironmentVariable("TMPDIR");
    for (const QString& pipe : pipes) {
        // The folder that holds the pipe. For /tmp/devservice-pause.ab/pipe its absolutePath() is
        // the parent, /tmp, and its fileName() is devservice-pause.ab.
        const QFileInfo folder(QFileInfo(pipe).absolutePath());
        QVERIFY2(folder.absoluteFilePath() != QFileInfo(service.statePath()).absoluteFilePath(),
                 qPrintable("a pipe in the state folder: " + pipe));
        // Both sides are cleaned because TMPDIR may end in a slash or hold a doubled one.
        QCOMPARE(QDir::cleanPath(folder.absolutePath()), QDir::cleanPath(temporary));
        QVERIFY2(folder.fileName().startsWith(QStringLiteral("devservice-pause.")), qPrintable(pipe));
        // Gone with its pipe once the pipe is open.
        QVERIFY2(!folder.exists(), qPrintable(folder.absoluteFilePath()));
    }
    // A statement that touches no table shows that the service still answers after the pipe was
    // set up, and not just that its process was started.
    QCOMPARE(service.sql(QStringLiteral("SELECT 1 AS one")), (QJsonArray {QJsonObject {{"one", 1}}}));
    QVERIFY(service.isRunning());
}
