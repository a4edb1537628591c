// The smaller request objects against the local stand-in service: the
// whole-file upload http::request_http, Http::PostFile, HttpClient,
// HttpBatchUploader and the relay QHttpUploader.

#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "foundation/net/Http.h"
#include "foundation/net/HttpBatchUploader.h"
#include "foundation/net/HttpClient.h"
#include "foundation/net/HttpSignUpLoader.h"
#include "foundation/net/HttpUtil.h"
#include "foundation/net/NetworkSettings.h"
#include "foundation/net/QHttpUploader.h"
#include "foundation/net/RequestHttp.h"
#include "foundation/transfer/UploadEnd.h"
#include "support/DevService.h"
#include "support/FileModes.h"
#include "support/HeldRequest.h"
#include "support/Patience.h"
#include "support/TempWorkDir.h"
#include "support/UploadedFiles.h"

#include <QJsonArray>
#include <QNetworkReply>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

using StringMap = QMap<QString, QString>;

// Sends real requests to the local service and checks both sides: what the caller got back, and
// what the service wrote in its journal about script, form, parts and stored file. Where a request
// must be refused before it is sent, the proof is an empty journal. init() gives each test and
// each data row a fresh directory, an empty journal and no faults, so the tests may run in any
// order and may read the journal's first entry as their own.
class tst_requests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void wholeFileUpload_data();
    void wholeFileUpload();
    void wholeFileAnswers_data();
    void wholeFileAnswers();
    void wholeFileThatCannotBeOpened();

    void postFileDirectly();
    void postFileWaitsAsLongAsTheMerge();
    void postFileThatCannotBeSentIsNoDrop_data();
    void postFileThatCannotBeSentIsNoDrop();

    void clientGetsKeepTheirBase();
    void clientPost();

    void batchUpload();
    void batchUploadForm_data();
    void batchUploadForm();
    void batchUploadOfAMissingFile();
    void batchUploadRefusesAFileItCannotSend_data();
    void batchUploadRefusesAFileItCannotSend();

    void uploaderRelaysUnderFixedTags();

private:
    // The account's id as text, the form in which both the request map and the envelope carry it.
    QString chid() const { return QString::number(m_demo.id); }
    QString path(const QString& name, const QByteArray& content);

    std::unique_ptr<DevService> m_service;
    DevService::Account m_demo;
    // Replaced by init() for every test and data row, so paths taken from it hold for the running
    // row only.
    std::unique_ptr<TempWorkDir> m_work;
};

void tst_requests::initTestCase()
{
    // QSignalSpy keeps signal arguments as QVariant, and the tests take the replies out again with
    // value<QNetworkReply*>(), so the type has to be known by run time.
    qRegisterMetaType<QNetworkReply*>();
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    m_demo = m_service->demoAccount();
    QVERIFY(m_demo.id > 0);
}

void tst_requests::init()
{
    // Set anew each time because the "no account key" rows clear this global; without it the tests
    // after them could not encrypt a request.
    g_pubkeyPath = m_demo.publicKeyPath;
    g_urlUploadFile = m_service->url(QStringLiteral("uploadfile.php"));
    // A fresh directory also makes the names used for missing files certain to be missing,
    // whatever an earlier test wrote.
    m_work = std::make_unique<TempWorkDir>();
    // Many tests read journal().first() or count the entries, so an entry left by an earlier test
    // would be taken for theirs.
    m_service->clearJournal();
    QVERIFY(m_service->clearFaults());
}

// Puts a file of the given content into this row's directory and returns its full path, ready to
// be handed to an upload.
QString tst_requests::path(const QString& name, const QByteArray& content)
{
    m_work->writeFile(name, content);
    return m_work->filePath(name);
}

void tst_requests::wholeFileUpload_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("name");
    QTest::newRow("keystore") << QStringLiteral("10") << QStringLiteral("game.keystore");
    // A name with a space and Chinese characters, to show that it reaches the part's header as it
    // stands.
    QTest::newRow("IMEI list") << QStringLiteral("21") << QStringLiteral("IMEI 名单.txt");
}

void tst_requests::wholeFileUpload()
{
    QFETCH(QString, part);
    QFETCH(QString, name);
    QByteArray content;
    // Each line is 15 digits and a line end, 17 bytes, so the file has 340000 bytes. No two lines
    // are the same, so a piece lost, repeated or out of order changes the MD5.
    for (int i = 0; i < 20000; ++i)
        content += QByteArray::number(860000000000000LL + i) + "\r\n";
    const QString file = path(name, content);
    // The channel goes out twice: here inside the request map, and as the last argument of
    // request_http, which the journal shows as "envelope_chid".
    const StringMap map {{QStringLiteral("part"), part}, {QStringLiteral("chid"), chid()}};

    const QStringList answer = http::request_http(g_urlUploadFile, map, file, chid());
    // Checked before the items are read: at() must not be called past the end, and a failed
    // QCOMPARE leaves the function at once.
    QCOMPARE(answer.size(), 3);
    QCOMPARE(answer.at(0), QStringLiteral("0"));
    QCOMPARE(answer.at(2), part);
    // On success the second item is the id of the stored file. Comparing the MD5 of what the
    // service stored with that of the local file covers every byte on the way.
    QCOMPARE(uploadedfiles::storedMd5(*m_service, answer.at(1)), uploadedfiles::md5Of(file));
    QCOMPARE(uploadedfiles::record(*m_service, answer.at(1)).value("part").toString(), part);

    const QList<QJsonObject> journal = m_service->journal();
    QCOMPARE(journal.size(), 1);
    const QJsonObject entry = journal.first();
    QCOMPARE(entry.value("action").toString(), QStringLiteral("file"));
    QCOMPARE(entry.value("envelope_chid").toString(), chid());
    // The whole map is compared, so an extra key would fail too. The outer parentheses keep the
    // commas inside the braces from splitting the macro's arguments.
    QCOMPARE(entry.value("map").toObject(), (QJsonObject {{"part", part}, {"chid", chid()}}));
    const QJsonArray parts = entry.value("parts").toArray();
    QCOMPARE(parts.size(), 2);
    // The file comes first and the data after it, the reverse of HttpBatchUploader::upload; the
    // order is part of what is checked.
    QCOMPARE(parts.at(0).toObject().value("name").toString(), QStringLiteral("file"));
    QCOMPARE(parts.at(0).toObject().value("content_type").toString(), QStringLiteral("application/apk"));
    // The two spaces before filename are part of the expected header, and the name is neither
    // encoded nor escaped.
    QCOMPARE(parts.at(0).toObject().value("disposition").toString(),
             QStringLiteral("form-data; name=\"file\";  filename=\"%1\"").arg(name));
    QCOMPARE(parts.at(1).toObject().value("name").toString(), QStringLiteral("data"));
    // The data part has no content type of its own; a key absent from the journal reads as an
    // empty string.
    QCOMPARE(parts.at(1).toObject().value("content_type").toString(), QString());
}

void tst_requests::wholeFileAnswers_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QStringList>("expected"); // "*" in the second item: any non-empty text

    QTest::newRow("file id as text")
        << QJsonObject {{"reply", QJsonObject {{"code", 0}, {"msg", ""}, {"data", QJsonObject {{"fileid", "77"}, {"part", "21"}}}}}}
        << QStringList {"0", "77", "21"};
    // A numeric 77 must come out as the text "77", the same as in the row before, because the
    // answer is a list of strings.
    QTest::newRow("file id as a number")
        << QJsonObject {{"reply", QJsonObject {{"code", 0}, {"msg", ""}, {"data", QJsonObject {{"fileid", 77}, {"part", "21"}}}}}}
        << QStringList {"0", "77", "21"};
    // The service's own code 5 is not passed on: a refusal is told as "100" with the service's
    // message, and without a third item.
    QTest::newRow("refused") << QJsonObject {{"reply", QJsonObject {{"code", "5"}, {"msg", "x"}, {"data", ""}}}}
                             << QStringList {"100", "x"};
    QTest::newRow("HTTP error") << QJsonObject {{"status", 502}} << QStringList {"100", "*"};
    QTest::newRow("dropped connection") << QJsonObject {{"drop", true}} << QStringList {"100", "*"};
    // Here the transfer itself works and only the content is useless, yet the caller gets the same
    // "100" as for a failed transfer.
    QTest::newRow("reply without a code") << QJsonObject {{"malformed", "<html></html>"}} << QStringList {"100", "*"};
}

void tst_requests::wholeFileAnswers()
{
    QFETCH(QJsonObject, fault);
    QFETCH(QStringList, expected);
    QVERIFY(m_service->setFault(QStringLiteral("uploadfile.php:file"), fault));
    const QString file = path(QStringLiteral("imei.txt"), "860000000000001\r\n");
    const QStringList answer =
        http::request_http(g_urlUploadFile, {{QStringLiteral("part"), QStringLiteral("21")}}, file, chid());
    // For "*" the wording is left open, since it comes from the network layer or from the reading
    // of the reply. The row then fixes the number of items and the code, and asks only for some
    // text.
    if (expected.value(1) == QLatin1String("*")) {
        // A failure is never a success without a file id.
        QCOMPARE(answer.size(), 2);
        QCOMPARE(answer.at(0), expected.at(0));
        QVERIFY(!answer.at(1).isEmpty());
    } else {
        QCOMPARE(answer, expected);
    }
}

void tst_requests::wholeFileThatCannotBeOpened()
{
    const QStringList answer = http::request_http(g_urlUploadFile, {{QStringLiteral("part"), QStringLiteral("10")}},
                                                  m_work->filePath(QStringLiteral("missing.keystore")), chid());
    // "200" is the list's own code for a file that could not be opened, apart from the "100" of a
    // failed or refused request. It is not an HTTP status.
    QCOMPARE(answer, (QStringList {QStringLiteral("200"), QStringLiteral("文件打开失败")}));
    QVERIFY(m_service->journal().isEmpty());
}

void tst_requests::postFileDirectly()
{
    // The iOS pages post a whole IPA with PostFile.
    const QString file = path(QStringLiteral("game.ipa"), QByteArray(300000, 'i'));
    // One object makes all three posts below, and the spy is never cleared, so the expected counts
    // add up: 0, then 1, then 2.
    Http http(chid());
    QSignalSpy finished(&http, &Http::Signal_Finish);
    // The call blocks and returns the reply's body. The last argument is the number that
    // Signal_Finish hands back with a failure.
    const QByteArray body = http.PostFile(g_urlUploadFile, {{QStringLiteral("part"), QStringLiteral("13")}}, file, 4);
    const QString fileid = QJsonDocument::fromJson(body).object().value("data").toObject().value("fileid").toString();
    QCOMPARE(uploadedfiles::storedMd5(*m_service, fileid), uploadedfiles::md5Of(file));
    // A success is told by the returned body alone; the signal is for failures.
    QCOMPARE(finished.size(), 0);
    const QJsonObject entry = m_service->journal().first();
    // PostFile labels the file as an IPA, where request_http sends application/apk even for a
    // keystore or a list.
    QCOMPARE(entry.value("parts").toArray().at(0).toObject().value("content_type").toString(),
             QStringLiteral("application/ipa"));

    // A file that cannot be opened is not posted; the page hears of it.
    m_service->clearJournal();
    QVERIFY(http.PostFile(g_urlUploadFile, {{QStringLiteral("part"), QStringLiteral("13")}},
                          m_work->filePath(QStringLiteral("none.ipa")), 4)
                .isEmpty());
    QCOMPARE(finished.size(), 1);
    // Even without a request the page gets a reply object, one that carries the error, so it can
    // handle this case like a failed transfer.
    auto* reply = finished.first().at(1).value<QNetworkReply*>();
    QCOMPARE(finished.first().at(0).toInt(), 4);
    QVERIFY(reply->error() != QNetworkReply::NoError);
    QVERIFY(reply->errorString().contains(QStringLiteral("文件打开失败")));
    QVERIFY(m_service->journal().isEmpty());

    // A transport failure reaches the page as well.
    QVERIFY(m_service->setFault(QStringLiteral("uploadfile.php:file"), QJsonObject {{"status", 503}}));
    QVERIFY(http.PostFile(g_urlUploadFile, {{QStringLiteral("part"), QStringLiteral("13")}}, file, 4).size() >= 0);
    // Two in all: the file that could not be opened, and this 503.
    QCOMPARE(finished.size(), 2);
    QVERIFY(finished.last().at(1).value<QNetworkReply*>()->error() != QNetworkReply::NoError);
}

void tst_requests::postFileWaitsAsLongAsTheMerge()
{
    // A service that takes longer to answer a whole file than a piece may
    // take (the answer is held past the piece's limit): the post waits as the
    // merge does, not as a piece.
    setPieceTimeoutMs(1);
    // The two limits lie far apart on purpose: the answer is held for about 50 ms, well past the
    // piece's 1 ms and well within the 600000 ms for a post. If PostFile used the piece's limit,
    // it would give up before the release.
    setPostTimeoutMs(600000);
    const QString file = path(QStringLiteral("slow.ipa"), QByteArray(2000, 's'));
    HeldRequest merge(*m_service, QStringLiteral("uploadfile.php"), QStringLiteral("file"));
    QVERIFY(merge.isSet());
    // The timer starts when the request has arrived, not when it was sent, so the delay falls on
    // the answer. It fires only while PostFile goes on handling events in its wait. With merge as
    // its context, it is dropped if merge is destroyed first.
    merge.whenArrived([&merge] { QTimer::singleShot(50, &merge, [&merge] { merge.release(); }); }, false);
    Http http(chid());
    QSignalSpy finished(&http, &Http::Signal_Finish);
    const QByteArray body = http.PostFile(g_urlUploadFile, {{QStringLiteral("part"), QStringLiteral("13")}}, file, 2);
    // The limits do not belong to the Http object and would last into later tests. They are set
    // back before the result is checked, because a failed check leaves the function at once.
    setPieceTimeoutMs(0);
    setPostTimeoutMs(0);
    const QString fileid = QJsonDocument::fromJson(body).object().value("data").toObject().value("fileid").toString();
    QVERIFY2(!fileid.isEmpty(), body.constData());
    QCOMPARE(uploadedfiles::storedMd5(*m_service, fileid), uploadedfiles::md5Of(file));
    // No signal means that the wait was not ended as a failure on the way.
    QCOMPARE(finished.size(), 0);
}

void tst_requests::postFileThatCannotBeSentIsNoDrop_data()
{
    QTest::addColumn<bool>("join");       // the join of the pieces (PostMerge), else the whole file (PostFile)
    QTest::addColumn<QString>("cause");
    // Held as int because the column is compared with int(end.kind), which also prints readably
    // when a row fails.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message"); // %1: the file's path
    // Gone: no longer the file that was chosen.
    QTest::newRow("file gone") << false << "gone" << int(UploadEnd::FileRefused)
                               << "文件打开失败：%1（文件不存在）。修正后重新选择该文件即可。";
    // This machine's: every try fails alike until the user mends it.
    QTest::newRow("file unreadable") << false << "unreadable" << int(UploadEnd::LocalFailure)
                                     << "文件无法读取（没有读取权限），上传已停止。";
    QTest::newRow("no account key") << false << "no key" << int(UploadEnd::LocalFailure)
                                    << "请求加密失败：尚未取得账户公钥，请重新登录。";
    QTest::newRow("join: no account key") << true << "no key" << int(UploadEnd::LocalFailure)
                                          << "请求加密失败：尚未取得账户公钥，请重新登录。";
}

// What the iOS pages' whole-file post, or the join of a piece upload, could
// not send is told as the piece upload tells it, never as a drop that a
// later try could mend.
void tst_requests::postFileThatCannotBeSentIsNoDrop()
{
    QFETCH(bool, join);
    QFETCH(QString, cause);
    QFETCH(int, kind);
    QFETCH(QString, message);
    // Needed for the "unreadable" row: a user whom file modes do not bind would read the file
    // anyway, and the post would go out.
    FileModesObeyed obeyed;
    QVERIFY(obeyed.isActive());
    const QString file = path(QStringLiteral("game.ipa"), QByteArray(3000, 'i'));
    // The file is written first and spoiled afterwards, so the path itself is a good one. Any
    // other cause clears the key path, which init() sets again before the next row.
    if (cause == "gone")
        QVERIFY(QFile::remove(file));
    else if (cause == "unreadable")
        QVERIFY(QFile::setPermissions(file, QFileDevice::Permissions()));
    else
        g_pubkeyPath.clear();
    Http http(chid());
    QSignalSpy finished(&http, &Http::Signal_Finish);
    if (join) {
        // Describes the same file as one piece: 3000 bytes, 1 chunk, with its true MD5. The
        // missing key is then the only reason left to fail.
        const QMap<QString, QString> merge {
            {QStringLiteral("part"), QStringLiteral("3")},        {QStringLiteral("status"), QStringLiteral("chunksMerge")},
            {QStringLiteral("size"), QStringLiteral("3000")},     {QStringLiteral("chunks"), QStringLiteral("1")},
            {QStringLiteral("name"), QStringLiteral("n")},        {QStringLiteral("md5"), uploadedfiles::md5Of(file)},
            {QStringLiteral("chid"), chid()},                     {QStringLiteral("nosdk"), QStringLiteral("0")},
        };
        http.PostMerge(g_urlUploadFile, merge, file, 4);
    } else {
        QVERIFY(http.PostFile(g_urlUploadFile, {{QStringLiteral("part"), QStringLiteral("13")}}, file, 4).isEmpty());
    }
    // Exactly one report for each attempt, whether it was a join or a whole file, and with the
    // caller's number 4.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().at(0).toInt(), 4);
    // Reads kind and message back from the reply that the signal carried, the one channel by which
    // the page learns of the failure.
    const UploadEnd end = UploadEnd::read(finished.first().at(1).value<QNetworkReply*>());
    QCOMPARE(int(end.kind), kind);
    // Only the "file gone" text has a %1. For the others arg() changes nothing and Qt merely logs
    // a warning.
    QCOMPARE(end.message, message.arg(file));
    QVERIFY(!end.gaveUp);
    QVERIFY(m_service->journal().isEmpty());
}

void tst_requests::clientGetsKeepTheirBase()
{
    // The base ends in an open query, and a GET appends its text to it: "a" gives ?q=a. Were the
    // result kept as the new base, the second request would ask for "ab".
    const QString base = m_service->url(QStringLiteral("mvota.php")) + QStringLiteral("?q=");
    HttpClient client(base);
    QList<QByteArray> bodies;
    connect(&client, &HttpClient::finished, this, [&bodies](QNetworkReply* reply) { bodies << reply->readAll(); });
    client.request(QStringLiteral("a"), HTTP_MODE_GET);
    // Mode 0 takes the same way as HTTP_MODE_GET: the text goes onto the URL, as the second
    // journal entry shows.
    client.request(QStringLiteral("b"), 0);
    // Checked without waiting: request() returns only after finished has been emitted.
    QCOMPARE(bodies.size(), 2);
    QCOMPARE(client.url(), base);
    const QList<QJsonObject> journal = m_service->journal();
    QCOMPARE(journal.size(), 2);
    QCOMPARE(journal.at(0).value("method").toString(), QStringLiteral("GET"));
    QCOMPARE(journal.at(0).value("map").toObject(), (QJsonObject {{"q", "a"}}));
    QCOMPARE(journal.at(1).value("map").toObject(), (QJsonObject {{"q", "b"}}));
}

void tst_requests::clientPost()
{
    HttpClient client(m_service->url(QStringLiteral("mvota.php")));
    const StringMap map {{QStringLiteral("action"), QStringLiteral("advanced")}, {QStringLiteral("chid"), chid()}};
    // Becomes null by itself when the reply is deleted, which is how the end of this test sees the
    // release.
    QPointer<QNetworkReply> received;
    connect(&client, &HttpClient::finished, this, [&received](QNetworkReply* reply) { received = reply; });
    // request() takes text, so the form's bytes pass through Latin-1, which maps each byte to one
    // character and back without loss.
    client.request(QString::fromLatin1(http::formBody(http::encryptedForm(map, chid()))), HTTP_MODE_POST);
    QVERIFY(received);
    QCOMPARE(received->error(), QNetworkReply::NoError);
    // The reply can still be read after request() has returned, because its release waits for the
    // event loop.
    QVERIFY(received->readAll().startsWith("{\"code\":"));
    const QJsonObject entry = m_service->journal().first();
    QCOMPARE(entry.value("form").toString(), QStringLiteral("encrypted"));
    QCOMPARE(entry.value("content_type").toString(), QStringLiteral("application/x-www-form-urlencoded"));
    QCOMPARE(entry.value("map").toObject(), (QJsonObject {{"action", "advanced"}, {"chid", chid()}}));

    // A failed reply is still handed over, then released.
    QVERIFY(m_service->setFault(QStringLiteral("mvota.php:*"), QJsonObject {{"status", 500}}));
    client.request(QString::fromLatin1(http::formBody(http::encryptedForm(map, chid()))), HTTP_MODE_POST);
    QVERIFY(received);
    // Also shows that the second reply was delivered: the pointer left from the first request had
    // no error.
    QVERIFY(received->error() != QNetworkReply::NoError);
    // The deletion happens only once events are handled, so this has to wait and cannot be a plain
    // check.
    QTRY_VERIFY(!received);
}

void tst_requests::batchUpload()
{
    const QString file = path(QStringLiteral("batch.apk"), QByteArray(700000, 'b'));
    HttpBatchUploader uploader(m_service->url(QStringLiteral("mvtool.php")));
    QSignalSpy started(&uploader, &HttpBatchUploader::start);
    QSignalSpy progress(&uploader, &HttpBatchUploader::progress);
    QString md5;
    int type = -1;
    QByteArray body;
    connect(&uploader, &HttpBatchUploader::finished, this, [&](QNetworkReply* reply, const QString& tag, int t) {
        md5 = tag;
        type = t;
        body = reply->readAll();
    });
    // The tag and the number 6 come back unchanged with finished, which lets a caller tell several
    // uploads apart. The last text must leave no trace in the request.
    uploader.upload(file, QStringLiteral("tag-md5"), m_demo.id, QStringLiteral("渠道"), 6, QStringLiteral("ignored"));
    // start is emitted inside upload(), before the event loop runs again.
    QCOMPARE(started.size(), 1);
    // The handler sets md5, so waiting for the tag is waiting for the end of the upload; type and
    // body are set in the same handler.
    QTRY_COMPARE_WITH_TIMEOUT(md5, QStringLiteral("tag-md5"), 30000);
    QCOMPARE(type, 6);
    QVERIFY(progress.size() > 0);
    QCOMPARE(progress.last().at(0).toString(), QStringLiteral("tag-md5"));

    // To the upload script, whatever the constructor's URL; the request is
    // {"part": "3"} and the channel reaches the service only as the envelope's "chid".
    const QJsonObject entry = m_service->journal().first();
    QCOMPARE(entry.value("script").toString(), QStringLiteral("uploadfile.php"));
    QCOMPARE(entry.value("map").toObject(), (QJsonObject {{"part", "3"}}));
    QCOMPARE(entry.value("envelope_chid").toString(), chid());
    const QJsonArray parts = entry.value("parts").toArray();
    // The data part comes before the file here, so the package is the second part.
    QCOMPARE(parts.at(0).toObject().value("name").toString(), QStringLiteral("data"));
    QCOMPARE(parts.at(1).toObject().value("content_type").toString(),
             QStringLiteral("application/vnd.android.package-archive"));
    const QString fileid = QJsonDocument::fromJson(body).object().value("data").toObject().value("fileid").toString();
    QCOMPARE(uploadedfiles::storedMd5(*m_service, fileid), uploadedfiles::md5Of(file));
}

void tst_requests::batchUploadForm_data()
{
    QTest::addColumn<bool>("withObb");
    QTest::newRow("APK only") << false;
    QTest::newRow("APK and OBB") << true;
}

void tst_requests::batchUploadForm()
{
    QFETCH(bool, withObb);
    const QString apk = path(QStringLiteral("form.apk"), QByteArray(5000, 'a'));
    const QString obb = withObb ? path(QStringLiteral("main.obb"), QByteArray(3000, 'o')) : QString();
    HttpBatchUploader uploader(m_service->url(QStringLiteral("mvtool.php")));
    QSignalSpy finished(&uploader, &HttpBatchUploader::finished);
    // The numbers all differ (101, 7, 215, 9), so a value that lands in the wrong field or signal
    // argument shows up.
    uploader.uploadForm(apk, QStringLiteral("m5"), 101, QStringLiteral("新版本"), 7, 215, QStringLiteral("com.x.y"), 9, obb);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    QCOMPARE(finished.first().at(2).toInt(), 9);

    const QJsonObject entry = m_service->journal().first();
    QCOMPARE(entry.value("script").toString(), QStringLiteral("mvtool.php"));
    QStringList names;
    for (const QJsonValue& part : entry.value("parts").toArray())
        names << part.toObject().value("name").toString();
    // The list is compared in order, and the order is that of the parts in the body: the fields
    // first, the package last. An OBB goes in front of everything, not next to the package.
    QStringList expected {"chid", "md5sum", "ver", "plat", "filetype", "title", "subchid", "gver", "pkg", "apk_file"};
    if (withObb)
        expected.prepend(QStringLiteral("obb_file"));
    QCOMPARE(names, expected);
    const QJsonObject fields = entry.value("fields").toObject();
    QCOMPARE(fields.value("chid").toString(), QStringLiteral("101"));
    // No argument of the call is 1, so "filetype" here and "plat" below are filled in by the
    // uploader itself.
    QCOMPARE(fields.value("filetype").toString(), QStringLiteral("1"));
    QCOMPARE(fields.value("title").toString(), QStringLiteral("新版本"));
    QCOMPARE(fields.value("ver").toString(), QStringLiteral("215"));
    QCOMPARE(fields.value("plat").toString(), QStringLiteral("1"));
    // The form sends the package as plain octets, unlike upload(), which names the Android package
    // type.
    QCOMPARE(entry.value("parts").toArray().last().toObject().value("content_type").toString(),
             QStringLiteral("application/octet-stream"));
}

void tst_requests::batchUploadOfAMissingFile()
{
    HttpBatchUploader uploader(m_service->url(QStringLiteral("mvtool.php")));
    QSignalSpy started(&uploader, &HttpBatchUploader::start);
    QSignalSpy finished(&uploader, &HttpBatchUploader::finished);
    uploader.upload(m_work->filePath(QStringLiteral("none.apk")), QStringLiteral("t"), m_demo.id, QString(), 1);
    // Counted straight after the call: finished comes from within upload(), once, and without a
    // start before it.
    QCOMPARE(finished.size(), 1);
    QVERIFY(finished.first().at(0).value<QNetworkReply*>()->error() != QNetworkReply::NoError);
    QCOMPARE(started.size(), 0);
    QVERIFY(m_service->journal().isEmpty());
}

void tst_requests::batchUploadRefusesAFileItCannotSend_data()
{
    QTest::addColumn<bool>("form");       // uploadForm, else upload
    QTest::addColumn<QString>("bad");     // the file refused: "apk" or "obb"
    // Missing and empty files are refused as the file's own fault (FileRefused); an unreadable one
    // is this machine's failure (LocalFailure), with a text that does not name the file.
    QTest::addColumn<QString>("state");   // "missing", "empty", or "unreadable" (no read permission)
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("reason");  // %1: the refused file's path
    const int refused = UploadEnd::FileRefused;
    const QString missing = QStringLiteral("文件打开失败：%1（文件不存在）。修正后重新选择该文件即可。");
    const QString empty = QStringLiteral("文件为空，无法上传：%1");
    // There, and this machine cannot read it: its failure, with the reason.
    const int local = UploadEnd::LocalFailure;
    const QString unreadable = QStringLiteral("文件无法读取（没有读取权限），上传已停止。");
    QTest::newRow("missing package") << false << "apk" << "missing" << refused << missing;
    QTest::newRow("empty package") << false << "apk" << "empty" << refused << empty;
    QTest::newRow("unreadable package") << false << "apk" << "unreadable" << local << unreadable;
    QTest::newRow("form: missing package") << true << "apk" << "missing" << refused << missing;
    QTest::newRow("form: empty package") << true << "apk" << "empty" << refused << empty;
    QTest::newRow("form: unreadable package") << true << "apk" << "unreadable" << local << unreadable;
    // The package is good in the OBB rows, so they show that both files are checked before
    // anything is sent.
    QTest::newRow("form: missing OBB") << true << "obb" << "missing" << refused << missing;
    QTest::newRow("form: empty OBB") << true << "obb" << "empty" << refused << empty;
}

void tst_requests::batchUploadRefusesAFileItCannotSend()
{
    QFETCH(bool, form);
    QFETCH(QString, bad);
    QFETCH(QString, state);
    QFETCH(int, kind);
    QFETCH(QString, reason);
    // Root meets the file's mode too.
    FileModesObeyed obeyed;
    QVERIFY(obeyed.isActive());
    // The good file takes the other role: with "apk" as the bad one it is good.obb, with "obb" it
    // is good.apk. Only the file under test can then be the cause of the refusal.
    const QString good = path(QStringLiteral("good.") + (bad == QLatin1String("apk") ? "obb" : "apk"), QByteArray(3000, 'g'));
    // For "missing" only a path is formed and nothing is written; "empty" writes 0 bytes, and
    // "unreadable" 3000 bytes whose read permission is taken away below.
    const QString refused = state == QLatin1String("missing")
        ? m_work->filePath(QStringLiteral("refused.") + bad)
        : path(QStringLiteral("refused.") + bad, state == QLatin1String("empty") ? QByteArray() : QByteArray(3000, 'u'));
    if (state == QLatin1String("unreadable"))
        QVERIFY(QFile::setPermissions(refused, QFileDevice::WriteOwner));
    const QString apk = bad == QLatin1String("apk") ? refused : good;
    const QString obb = bad == QLatin1String("obb") ? refused : good;

    HttpBatchUploader uploader(m_service->url(QStringLiteral("mvtool.php")));
    QSignalSpy started(&uploader, &HttpBatchUploader::start);
    UploadEnd end;
    // Counted apart from reading the end, so a second finished signal for the same refusal would
    // be noticed.
    int finishes = 0;
    connect(&uploader, &HttpBatchUploader::finished, this, [&](QNetworkReply* reply, const QString&, int) {
        ++finishes;
        end = UploadEnd::read(reply);
    });
    if (form)
        uploader.uploadForm(apk, QStringLiteral("m5"), 101, QStringLiteral("t"), 7, 215, QStringLiteral("com.x.y"), 2, obb);
    else
        uploader.upload(apk, QStringLiteral("m5"), m_demo.id, QString(), 2);

    // Told at once, as the upload runner tells a file it refuses: another
    // try would meet the same file (or fail alike until it is mended), and
    // no transfer failed.
    QCOMPARE(finishes, 1);
    QCOMPARE(int(end.kind), kind);
    QCOMPARE(end.message, reason.arg(refused));
    // A refused file must not look like an upload that began and broke off.
    QCOMPARE(started.size(), 0);
    QVERIFY(m_service->journal().isEmpty());
}

void tst_requests::uploaderRelaysUnderFixedTags()
{
    // Nothing is sent in this test: the slots are called directly, to see which signal and which
    // tag each one passes on.
    QHttpUploader uploader(QStringLiteral("http://127.0.0.1:1/none"));
    QSignalSpy finished(&uploader, &QHttpUploader::finished);
    QSignalSpy progress(&uploader, &QHttpUploader::signal_progress);
    QSignalSpy super(&uploader, &QHttpUploader::signal_super);
    uploader.slot_finish_record();
    uploader.slot_finish_del();
    uploader.slot_finish_sync();
    uploader.slot_finish_repeat();
    uploader.slot_finish_makepack();
    uploader._postFinished();
    // A progress with a total of 0 is not passed on; of these two calls only 5 of 10 reaches
    // signal_progress.
    uploader.slot_progress(1, 0);
    uploader.slot_progress(5, 10);
    uploader.slot_super();
    uploader.slor_error(QNetworkReply::TimeoutError);
    QStringList tags;
    for (const QList<QVariant>& call : finished) {
        // The slots were not called by a reply's signal, so there is no reply to pass on and the
        // pointer is null. Receivers have to expect that.
        QVERIFY(!call.at(0).value<QNetworkReply*>());
        tags << call.at(1).toString();
    }
    // Six tags for the six finishing calls, in the order of the calls; slot_finish_makepack and
    // _postFinished share the empty tag, so a receiver cannot tell them apart by it.
    QCOMPARE(tags, (QStringList {"get", "del", "sync", "repeat", "", ""}));
    QCOMPARE(progress.size(), 1);
    QCOMPARE(progress.first().at(0).toLongLong(), 5);
    QCOMPARE(super.size(), 1);

    HttpSignUpLoader signLoader;
    QSignalSpy signFinished(&signLoader, &HttpSignUpLoader::signuploadfinished);
    // The same holds for the sign uploader: called directly, it still emits its signal once, with
    // a null reply.
    signLoader._postFinished();
    QCOMPARE(signFinished.size(), 1);
    QVERIFY(!signFinished.first().at(0).value<QNetworkReply*>());
}

QTEST_GUILESS_MAIN(tst_requests)
#include "tst_requests.moc"
