// The requests of the job scripts as the stand-in receives them, the two
// readers of their replies, and the stand-in's job engine that answers them:
// jobs made from uploaded packages, their states, results, chains, records
// and planned outcomes.

#include "foundation/LoginValues.h"
#include "foundation/check/ZipArchive.h"
#include "foundation/net/FormPost.h"
#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"
#include "jobs/CompressScript.h"
#include "jobs/FastenScript.h"
#include "jobs/JobReply.h"
#include "jobs/TrialScript.h"
#include "support/DevService.h"
#include "support/JobFixtures.h"
#include "support/TempWorkDir.h"
#include "support/UploadPageStub.h"
#include "support/UploadedFiles.h"
#include "support/ZipFixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QtTest>

#include <memory>

namespace {

// The channel id as text, for the map requests. The JSON requests pass the same id as the number
// 80001, so the two must be changed together; the journal check expects 80001 as the account for
// both kinds.
const QString kChid = QStringLiteral("80001");
// Thirty-two hex digits, used where a request needs an MD5 but its job does not matter: the tests
// using it look at how the request arrives, not at the job.
const QString kMd5 = QStringLiteral("0123456789abcdef0123456789abcdef");

// What arrives of a request: sent as a map (every value text) or as a JSON
// object with its own types.
struct Sent {
    // Both the page posted to, through DevService::url(), and the key by which the journal is read
    // back.
    QString script;
    // Left default for the JSON rows; its empty tag then also switches off the tag check.
    JobRequest request;
    QJsonObject json; // set for the requests that go as JSON objects
};

// Puts a request's map into the same shape as the expected column, so that one comparison covers
// missing, extra and differing keys. Each value stays a JSON string: "2" does not equal 2.
QJsonObject texts(const QMap<QString, QString>& map)
{
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

} // namespace

// Lets QTest::addColumn and QFETCH carry a Sent inside a QVariant. The macro has to stand at
// global scope, after the type and before its first use as a column.
Q_DECLARE_METATYPE(Sent)

class tst_jobscripts : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase() once before the tests, init() before each test function and
    // each data row, and cleanupTestCase() once at the end. The test functions run in the order
    // they are declared here.
    void initTestCase();
    void init();
    void cleanupTestCase();

    // Qt Test pairs a test with its rows by name: the rows come from the slot with the same name
    // plus "_data", so both have to be renamed together.
    void requestsArriveAsBuilt_data();
    void requestsArriveAsBuilt();
    void replyCodeReader_data();
    void replyCodeReader();
    void stateTextReader_data();
    void stateTextReader();

    void smallPackageJobRunsToItsResult();
    void plannedOutcomes_data();
    void plannedOutcomes();
    void chainReportsItsStepsInOrder();
    void hardeningJobInBothForms();
    void hardeningRedoRunsThePickedChain_data();
    void hardeningRedoRunsThePickedChain();
    void recordsPageTheirWay();
    void recordActions();

private:
    // Asks the service for a job's state and returns the reply's data; each call is a real query
    // and can move the job on.
    QJsonObject state(const QString& script, const QString& md5);
    // Makes a distinct package, registers it as uploaded for the given part and returns its file
    // id, or an empty string if the package could not be made.
    QString uploadedApk(const QString& name, const QString& part);

    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
    // The package the others are copied from. uploadedApk() changes its copy, never this file, so
    // its MD5 stays the same through the run.
    QString m_apk;
};

void tst_jobscripts::initTestCase()
{
    // The directory comes first because the package is built in it. If a check here fails, Qt Test
    // runs none of the test functions, so they can rely on both pointers being set.
    m_work = std::make_unique<TempWorkDir>();
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    // A global, set from the demo account before any test builds a request.
    g_pubkeyPath = m_service->demoAccount().publicKeyPath;
    m_apk = m_work->filePath(QStringLiteral("game.apk"));
    QString error;
    // The sizes matter: big.bin, with 300000 bytes against 100000 and 10, has to stay the largest
    // asset, since later tests expect exactly that file to be split out of the small package.
    QVERIFY2(jobfixtures::buildPackage(m_apk, kChid, QStringLiteral("sec-1"),
                                       {{QStringLiteral("big.bin"), 300000}, {QStringLiteral("mid.bin"), 100000},
                                        {QStringLiteral("small.txt"), 10}},
                                       &error),
             qPrintable(error));
}

void tst_jobscripts::init()
{
    // Runs before each data row too, which is what lets requestsArriveAsBuilt() expect exactly one
    // journal line for its script.
    m_service->clearJournal();
}

void tst_jobscripts::cleanupTestCase()
{
    // Taken down in the reverse order of creation: the service goes before the directory that
    // holds the files.
    m_service.reset();
    m_work.reset();
}

QJsonObject tst_jobscripts::state(const QString& script, const QString& md5)
{
    // "sdkfasten.php" gets the hardening query, and any other name falls to the trial query, so a
    // further script needs a branch of its own.
    const JobRequest request = script == QLatin1String("sdkfasten.php") ? FastenScript::getState(kChid, md5)
                                                                         : TrialScript::getState(kChid, md5);
    const ServiceReply reply(request.post(m_service->url(script)), request.tag);
    // A refusal becomes an object holding just "refused". stateText() then reads the missing state
    // as an empty string, so a comparison in the calling test fails instead of passing by chance.
    return reply.isSuccess() ? reply.dataObject() : QJsonObject {{"refused", reply.message()}};
}

QString tst_jobscripts::uploadedApk(const QString& name, const QString& part)
{
    // A package of its own (its own MD5, so its own job).
    const QString path = m_work->filePath(name);
    // QFile::copy() does not overwrite an existing file. plannedOutcomes() asks for "planned.apk"
    // once for each row, so the earlier copy has to go first.
    QFile::remove(path);
    if (!QFile::copy(m_apk, path) || !ZipFixtures::appendToZip(path, {{QStringLiteral("assets/name.txt"), name.toUtf8()}}))
        return QString();
    // The part has to suit the job: the tests use "1" for trial jobs and "2" for hardening jobs,
    // and saveFasten is refused for a package registered with part "1".
    return jobfixtures::registerUpload(*m_service, path, part);
}

void tst_jobscripts::requestsArriveAsBuilt_data()
{
    QTest::addColumn<Sent>("sent");
    QTest::addColumn<QJsonObject>("expected");

    // Leaves the JSON member empty, which is how the test function tells a map row from a JSON
    // row.
    auto map = [](const QString& script, const JobRequest& request, const QJsonObject& expected) {
        return std::make_pair(Sent {script, request, {}}, expected);
    };
    // Some rows exist for their small differences. "linkage" and "linkage records" go to the same
    // script with the same keys, although the second is given a tag of its own. "Fasten_Link" and
    // "linkage tool" differ in the "tool" key alone. The compress requests are split over two
    // scripts: save and redo go to one, list and delete to the other.
    const QList<std::pair<QString, std::pair<Sent, QJsonObject>>> rows {
        {"saveTrial", map("sdktrial.php", TrialScript::saveTrial(kChid, "17"),
                          {{"chid", "80001"}, {"fid", "17"}, {"action", "saveTrial"}})},
        {"saveTrial chained", map("sdktrial.php", TrialScript::saveTrialChained(kChid, "17", "1+2"),
                                  {{"chid", "80001"}, {"fid", "17"}, {"option", "1+2"}, {"action", "saveTrial"}})},
        {"linkage", map("sdktrial.php", TrialScript::linkage(kChid, kMd5, "2"),
                        {{"action", "linkage"}, {"chid", "80001"}, {"md5", kMd5}, {"option", "2"}})},
        {"linkage records", map("sdktrial.php", TrialScript::linkage(kChid, kMd5, "1", TrialScript::kRecordsLinkTag),
                                {{"action", "linkage"}, {"chid", "80001"}, {"md5", kMd5}, {"option", "1"}})},
        {"getState", map("sdktrial.php", TrialScript::getState(kChid, kMd5),
                         {{"action", "getState"}, {"chid", "80001"}, {"md5", kMd5}})},
        {"getList", map("sdktrial.php", TrialScript::getList(kChid, "2"),
                        {{"chid", "80001"}, {"pagecode", "2"}, {"pagesize", "20"}, {"action", "getList"}})},
        {"delTrial", map("sdktrial.php", TrialScript::delTrial(kChid, kMd5),
                         {{"chid", "80001"}, {"md5", kMd5}, {"action", "delTrial"}})},
        {"redoTrial", map("sdktrial.php", TrialScript::redoTrial(kChid, kMd5),
                          {{"chid", "80001"}, {"md5", kMd5}, {"action", "redoTrial"}})},
        {"resPath", map("sdktrial.php", TrialScript::resPath(kChid, "7", "com.movane.fixture", kMd5),
                        {{"chid", "80001"}, {"vercode", "7"}, {"pkgname", "com.movane.fixture"}, {"md5", kMd5},
                         {"action", "resPath"}})},
        {"resDownload", map("sdktrial.php", TrialScript::resDownload(kChid, "mvres/a/20201224_1/"),
                            {{"chid", "80001"}, {"action", "resDownload"}, {"resPath", "mvres/a/20201224_1/"}})},
        {"saveFasten", map("sdkfasten.php", FastenScript::saveFasten(kChid, "18"),
                           {{"chid", "80001"}, {"fid", "18"}, {"action", "saveFasten"}, {"tool", "1"}})},
        {"saveFasten chained", map("sdkfasten.php", FastenScript::saveFastenChained(kChid, "18", "2"),
                                   {{"chid", "80001"}, {"fid", "18"}, {"option", "2"}, {"action", "saveFasten"},
                                    {"tool", "1"}})},
        {"getState tool", map("sdkfasten.php", FastenScript::getState(kChid, kMd5),
                              {{"action", "getState"}, {"chid", "80001"}, {"md5", kMd5}, {"tool", "1"}})},
        {"Fasten_Link", map("sdkfasten.php", FastenScript::linkage(kChid, kMd5, "2"),
                            {{"action", "linkage"}, {"chid", "80001"}, {"md5", kMd5}, {"option", "2"}})},
        {"linkage tool", map("sdkfasten.php", FastenScript::linkageChained(kChid, kMd5, "2"),
                             {{"action", "linkage"}, {"chid", "80001"}, {"md5", kMd5}, {"option", "2"}, {"tool", "1"}})},
        {"redoFasten", map("sdkfasten.php", FastenScript::redoFasten(kChid, kMd5, "1+2"),
                           {{"action", "redoFasten"}, {"chid", "80001"}, {"md5", kMd5}, {"option", "1+2"},
                            {"isdata", "1"}})},
        {"saveCompress", map("sdkcomanunity.php", CompressScript::save(kChid, "19", "saveCompress"),
                             {{"chid", "80001"}, {"fid", "19"}, {"action", "saveCompress"}})},
        {"compress getList", map("sdkcomancosos.php", CompressScript::getList(kChid, 3),
                                 {{"action", "getList"}, {"chid", "80001"}, {"pagecode", "3"}, {"pagesize", "20"}})},
        {"delCompress", map("sdkcomancosos.php", CompressScript::delCompress(kChid, kMd5),
                            {{"chid", "80001"}, {"md5", kMd5}, {"action", "delCompress"}})},
        {"redoCompress", map("sdkcomanunity.php", CompressScript::redoCompress(kChid, kMd5),
                             {{"chid", "80001"}, {"md5", kMd5}, {"action", "redoCompress"}})},
    };
    // The values are streamed in the order of the columns added above: first the request, then
    // what should arrive.
    for (const auto& row : rows)
        QTest::newRow(qPrintable(row.first)) << row.second.first << row.second.second;

    // The JSON requests: the channel id, page and page size as numbers.
    QTest::newRow("hardening page getState")
        << Sent {"sdkfasten.php", {}, FastenScript::stateQuery(80001, kMd5)}
        << QJsonObject {{"chid", 80001}, {"md5", kMd5}, {"action", "getState"}};
    // Page and page size are numbers here, while the map row "getList" expects the texts "2" and
    // "20" for the same keys.
    QTest::newRow("records getList") << Sent {"sdkfasten.php", {}, FastenScript::listQuery(80001, 2, 25)}
                                     << QJsonObject {{"chid", 80001}, {"action", "getList"}, {"pagecode", 2},
                                                     {"pagesize", 25}};
    QTest::newRow("records delFasten") << Sent {"sdkfasten.php", {}, FastenScript::deleteQuery(80001, kMd5)}
                                       << QJsonObject {{"chid", 80001}, {"action", "delFasten"}, {"md5", kMd5}};
}

void tst_jobscripts::requestsArriveAsBuilt()
{
    QFETCH(Sent, sent);
    QFETCH(QJsonObject, expected);
    const QString url = m_service->url(sent.script);
    // A map row has no JSON object, so emptiness picks the way of sending.
    if (sent.json.isEmpty()) {
        // The map is what the builder says, and nothing else.
        QCOMPARE(texts(sent.request.map), expected);
        QVERIFY(!sent.request.tag.isEmpty());
        QVERIFY(sent.request.post(url).ok());
    } else {
        // The id is given twice, inside the object and as an argument of form(), and both have to
        // name the same channel. An empty result means there is no body to post.
        const QByteArray form = FastenScript::form(sent.json, 80001);
        QVERIFY(!form.isEmpty());
        QVERIFY(FormPost::postBody(url, form, QStringLiteral("Test"), 15000).ok());
    }
    const QList<QJsonObject> journal = m_service->journal(sent.script);
    // Has to stand before first(), which needs a list that is not empty; a failed QCOMPARE leaves
    // the function at once. It also catches a request that was sent twice.
    QCOMPARE(journal.size(), 1);
    const QJsonObject line = journal.first();
    // toInt() gives 0 for a JSON string, so this also demands that the journal keeps the account
    // as a number, even for requests whose "chid" is text.
    QCOMPARE(line.value("account").toInt(), 80001);
    QCOMPARE(line.value("action").toString(), expected.value("action").toString());
    // The types as sent: numbers just where the request has them.
    QCOMPARE(line.value("json").toObject(), expected);
    // The tag names the operation in the log only.
    const QString body = QString::fromUtf8(QJsonDocument(line.value("json").toObject()).toJson());
    // A tag equal to the action is bound to be in the body, and an empty tag is contained in every
    // text, so neither could show anything.
    if (!sent.request.tag.isEmpty() && sent.request.tag != expected.value("action").toString())
        QVERIFY2(!body.contains(sent.request.tag), qPrintable(body));
}

void tst_jobscripts::replyCodeReader_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("success");
    QTest::newRow("0") << QByteArray(R"({"code":0,"msg":"","data":""})") << true;
    QTest::newRow("\"0\"") << QByteArray(R"({"code":"0","msg":"","data":""})") << true;
    QTest::newRow("5") << QByteArray(R"({"code":5,"msg":"no","data":""})") << false;
    QTest::newRow("\"5\"") << QByteArray(R"({"code":"5","msg":"no","data":""})") << false;
    // Filled data does not stand in for the missing code: without a code the reply is no success.
    QTest::newRow("none") << QByteArray(R"({"msg":"","data":{"fileid":"3"}})") << false;
    // QString::toInt() yields 0 for text it cannot parse, so a reader that ignores its ok flag
    // would take "abc" for success.
    QTest::newRow("abc") << QByteArray(R"({"code":"abc","msg":"","data":""})") << false;
    // Neither cutting 0.5 down to 0 nor the default 0 of QJsonValue::toInt() for fractions may
    // turn this into a success.
    QTest::newRow("0.5") << QByteArray(R"({"code":0.5,"msg":"","data":""})") << false;
    QTest::newRow("no JSON") << QByteArray("<html>502 Bad Gateway</html>") << false;
    QTest::newRow("empty") << QByteArray() << false;
    // Valid JSON, but not an object, so the 0 inside is not a code.
    QTest::newRow("array") << QByteArray("[0]") << false;
}

void tst_jobscripts::replyCodeReader()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, success);
    // The reader takes the raw bytes, so parsing failures are part of what it has to answer for.
    QCOMPARE(JobReply::isSuccess(body), success);
}

void tst_jobscripts::stateTextReader_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("text");
    QTest::newRow("text") << QByteArray(R"({"state":"3"})") << "3";
    QTest::newRow("number") << QByteArray(R"({"state":3})") << "3";
    // Zero has to come out as "0", distinct from the empty string that stands for a missing state.
    QTest::newRow("zero") << QByteArray(R"({"state":0})") << "0";
    QTest::newRow("missing") << QByteArray(R"({})") << "";
    QTest::newRow("null") << QByteArray(R"({"state":null})") << "";
    // Not rounded or cut to "2": a number that is not whole counts as no state.
    QTest::newRow("fraction") << QByteArray(R"({"state":2.5})") << "";
    QTest::newRow("bool") << QByteArray(R"({"state":true})") << "";
}

void tst_jobscripts::stateTextReader()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, text);
    QCOMPARE(JobReply::stateText(QJsonDocument::fromJson(data).object(), QStringLiteral("state")), text);
}

void tst_jobscripts::smallPackageJobRunsToItsResult()
{
    // Uploaded as the small-package page uploads it.
    QVERIFY(jobfixtures::plan(*m_service, "sdktrial.php", "*", {{"queries", 1}}));
    UploadPageStub page(kChid);
    page.start(m_apk, QStringLiteral("1"), 0, m_service->url("uploadfile.php"), kChid);
    // The upload finishes asynchronously; finishes.first() below needs the entry that this wait
    // brings.
    QVERIFY(page.waitForFinish());
    const QString fileid = page.finishes.first().fileid;
    QVERIFY(!fileid.isEmpty());
    // Jobs are looked up by the MD5 of the uploaded package, not by the file id that the save
    // request carries.
    const QString md5 = uploadedfiles::md5Of(m_apk);

    const JobRequest save = TrialScript::saveTrial(kChid, fileid);
    QVERIFY(ServiceReply(save.post(m_service->url("sdktrial.php")), save.tag).isSuccess());
    QJsonObject data = state("sdktrial.php", md5);
    // The plan allows one query before the job is done, so this first one still finds "1" and the
    // next finds "3".
    QCOMPARE(JobReply::stateText(data, "state"), QStringLiteral("1"));
    QCOMPARE(data.value("download").toString(), QString());
    data = state("sdktrial.php", md5);
    QCOMPARE(JobReply::stateText(data, "state"), QStringLiteral("3"));
    // A plain save orders no chain, so the two chain steps stay at "0" even when the job itself is
    // done.
    QCOMPARE(JobReply::stateText(data, "apkstate"), QStringLiteral("0"));
    QCOMPARE(JobReply::stateText(data, "chanstate"), QStringLiteral("0"));

    // The result is the announced file: the package without its largest asset.
    const QString url = data.value("download").toString();
    // The address has to lie on this service, so the download below cannot reach out to another
    // host.
    QVERIFY2(url.startsWith(m_service->baseUrl() + "/files/jobs/"), qPrintable(url));
    Http http(false);
    const QString result = m_work->filePath("result.obb");
    QVERIFY(http.DownLoad(url, result, 0, 30000));
    // The digest is worked out from the downloaded bytes, which ties the announced "smd5" to the
    // real content.
    QCOMPARE(uploadedfiles::md5Of(result), data.value("smd5").toString());
    // In the reply "md5" is the digest of the result, although the query was made with the digest
    // of the uploaded package.
    QCOMPARE(data.value("md5").toString(), data.value("smd5").toString());
    const QStringList entries = ZipArchive::entryNames(result);
    // big.bin, the largest asset, is left out, while the next one, mid.bin, and the manifest stay.
    QVERIFY2(!entries.contains("assets/big.bin"), qPrintable(entries.join(',')));
    QVERIFY(entries.contains("assets/mid.bin"));
    QVERIFY(entries.contains("AndroidManifest.xml"));
    // The journal keeps the save's part "1" upload and the save.
    QCOMPARE(uploadedfiles::record(*m_service, fileid).value("part").toString(), QStringLiteral("1"));
}

void tst_jobscripts::plannedOutcomes_data()
{
    QTest::addColumn<QJsonObject>("plan");
    // The state and note expected from the second query after the save.
    QTest::addColumn<QString>("finalState");
    QTest::addColumn<QString>("note");
    QTest::addColumn<bool>("hasDownload");
    // Whether the announced digest comes in capitals.
    QTest::addColumn<bool>("smd5Upper");
    QTest::addColumn<bool>("downloadFails");
    QTest::newRow("done") << QJsonObject {{"queries", 0}} << "3" << "小包制作完成" << true << false << false;
    QTest::newRow("failed with a note") << QJsonObject {{"queries", 0}, {"outcome", "fail"}, {"note", "资源目录为空"}}
                                        << "2" << "资源目录为空" << false << false << false;
    // The job stays at "1" even though no waiting queries are planned, and it offers no download.
    QTest::newRow("never done") << QJsonObject {{"queries", 0}, {"outcome", "never"}} << "1" << "小包制作中……"
                                << false << false << false;
    // Done and downloadable are separate things: the state reaches "3" while the address stays
    // empty.
    QTest::newRow("no download") << QJsonObject {{"queries", 0}, {"download", false}} << "3" << "小包制作完成" << false
                                 << false << false;
    // The digest is still that of the file, just written in capitals, so a comparison that minds
    // the case would reject a good download.
    QTest::newRow("wrong smd5") << QJsonObject {{"queries", 0}, {"smd5", "upper"}} << "3" << "小包制作完成" << true
                                << true << false;
    // The state reply still gives an address; the failure shows only when the file is fetched.
    QTest::newRow("failing download") << QJsonObject {{"queries", 0}, {"download_failures", -1}} << "3"
                                      << "小包制作完成" << true << false << true;
}

void tst_jobscripts::plannedOutcomes()
{
    QFETCH(QJsonObject, plan);
    QFETCH(QString, finalState);
    QFETCH(QString, note);
    QFETCH(bool, hasDownload);
    QFETCH(bool, smd5Upper);
    QFETCH(bool, downloadFails);

    const QString fileid = uploadedApk("planned.apk", "1");
    QVERIFY(!fileid.isEmpty());
    const QString md5 = uploadedfiles::md5Of(m_work->filePath("planned.apk"));
    // Planned under this package's own MD5 instead of "*", and before the save that starts the
    // job.
    QVERIFY(jobfixtures::plan(*m_service, "sdktrial.php", md5, plan));
    const JobRequest save = TrialScript::saveTrial(kChid, fileid);
    QVERIFY(ServiceReply(save.post(m_service->url("sdktrial.php")), save.tag).isSuccess());
    // The answer is dropped on purpose: the outcome is read from the second query, so it has to
    // hold beyond the first.
    state("sdktrial.php", md5);
    const QJsonObject data = state("sdktrial.php", md5);
    QCOMPARE(JobReply::stateText(data, "state"), finalState);
    QCOMPARE(data.value("note").toString(), note);
    const QString url = data.value("download").toString();
    QCOMPARE(!url.isEmpty(), hasDownload);
    // Without an address there is no file whose digest could be checked.
    if (!hasDownload)
        return;
    const QString smd5 = data.value("smd5").toString();
    // A digest in small letters changes under toUpper(), as "ab12" becomes "AB12", so equality
    // means it was sent in capitals.
    QCOMPARE(smd5 == smd5.toUpper(), smd5Upper);
    Http http(false);
    const QString result = m_work->filePath("planned.obb");
    QCOMPARE(http.DownLoad(url, result, 0, 30000), !downloadFails);
    // Compared without regard to case, so that the row with capitals still proves the content.
    // After a failed download there is no whole file to compare.
    if (!downloadFails)
        QCOMPARE(uploadedfiles::md5Of(result).toUpper(), smd5.toUpper());
}

void tst_jobscripts::chainReportsItsStepsInOrder()
{
    QVERIFY(jobfixtures::plan(*m_service, "sdktrial.php", "*", {{"queries", 0}}));
    const QString fileid = uploadedApk("chain.apk", "1");
    const QString md5 = uploadedfiles::md5Of(m_work->filePath("chain.apk"));
    const JobRequest save = TrialScript::saveTrialChained(kChid, fileid, "1+2");
    const ServiceReply saved(save.post(m_service->url("sdktrial.php")), save.tag);
    QVERIFY(saved.isSuccess());
    // The linkage page shows "data" as the row's message.
    QCOMPARE(saved.data().toString(), QStringLiteral("小包制作中……"));

    QStringList seen;
    // Three queries reach the end of the chain; the other three show that a finished chain stays
    // as it is.
    for (int i = 0; i < 6; ++i) {
        const QJsonObject data = state("sdktrial.php", md5);
        QCOMPARE(data.value("option").toString(), QStringLiteral("1+2"));
        // Each entry joins state, apkstate and chanstate, then the note: "3", "1" and "0" give
        // "310". The arg() overload with several texts fills all places in one pass, so a percent
        // sign in a note cannot be taken for a place marker.
        seen << QStringLiteral("%1%2%3 %4")
                    .arg(JobReply::stateText(data, "state"), JobReply::stateText(data, "apkstate"),
                         JobReply::stateText(data, "chanstate"), data.value("note").toString());
    }
    // The small package is done at the first query and hardening runs (310); at the second,
    // hardening is done and the hot update runs (331); at the third, all three are done (333). The
    // extra parentheses keep the macro from splitting the list at its commas.
    QCOMPARE(seen, (QStringList {"310 加固中", "331 热更中", "333 热更完成", "333 热更完成", "333 热更完成", "333 热更完成"}));
    // Everything is done: nothing further to order.
    const JobRequest again = TrialScript::linkage(kChid, md5, "2", TrialScript::kRecordsLinkTag);
    // Step "2" is ordered once more for the package whose chain has just finished it, so the
    // service has to answer with a refusal and its reason.
    const ServiceReply refused(again.post(m_service->url("sdktrial.php")), again.tag);
    QVERIFY(refused.isRefused());
    QCOMPARE(refused.message(), QStringLiteral("热更已完成,请勿重新制作"));
}

void tst_jobscripts::hardeningJobInBothForms()
{
    QVERIFY(jobfixtures::plan(*m_service, "sdkfasten.php", "*", {{"queries", 0}}));
    // Fast mode uploads the simplifier's output.
    const QString fileid = uploadedApk("game_simplified.apk", "2");
    const QString md5 = uploadedfiles::md5Of(m_work->filePath("game_simplified.apk"));
    const JobRequest save = FastenScript::saveFasten(kChid, fileid);
    QVERIFY(ServiceReply(save.post(m_service->url("sdkfasten.php")), save.tag).isSuccess());

    // The hardening page's form: all of code, msg and data.
    const PostResult posted = FormPost::postBody(m_service->url("sdkfasten.php"),
                                                 FastenScript::form(FastenScript::stateQuery(80001, md5), 80001),
                                                 QStringLiteral("GetState"), 15000);
    // The body is parsed directly instead of through ServiceReply, because the check is about the
    // three keys of the plain reply itself.
    const QJsonObject reply = QJsonDocument::fromJson(posted.body).object();
    QVERIFY(reply.contains("code") && reply.contains("msg") && reply.contains("data"));
    const QJsonObject data = reply.value("data").toObject();
    // The finished job reads "6" in this form without "tool", whereas
    // hardeningRedoRunsThePickedChain(), which asks with "tool", finds "3" for a finished
    // hardening.
    QCOMPARE(JobReply::stateText(data, "apkstate"), QStringLiteral("6"));
    QCOMPARE(data.value("apkmd5").toString(), md5);
    // Hardening replies report under "apkstate", so code that reads "state", as for trial jobs,
    // would find nothing here.
    QVERIFY(!data.contains("state"));

    // The hardened package comes back without its signature.
    Http http(false);
    const QString result = m_work->filePath("fastened.apk");
    QVERIFY(http.DownLoad(data.value("download").toString(), result, 0, 30000));
    const QStringList entries = ZipArchive::entryNames(result);
    // The certificate and the manifest of the signature both have to be gone; the package needs
    // signing again before Android will install it.
    QVERIFY2(!entries.contains("META-INF/CERT.RSA") && !entries.contains("META-INF/MANIFEST.MF"),
             qPrintable(entries.join(',')));
    // Unlike the small package, the hardened one keeps its largest asset.
    QVERIFY(entries.contains("assets/big.bin"));

    // The envelope form with "tool"; a failed job carries its note as "msg".
    QVERIFY(jobfixtures::plan(*m_service, "sdkfasten.php", "*",
                              {{"queries", 0}, {"outcome", "fail"}, {"note", "APK已被其他工具加固过"}}));
    // A second package with its own MD5 makes a new job, which runs under the failing plan just
    // set.
    const QString second = uploadedApk("other.apk", "2");
    QVERIFY(ServiceReply(FastenScript::saveFasten(kChid, second).post(m_service->url("sdkfasten.php")), "t").isSuccess());
    const JobRequest query = FastenScript::getState(kChid, uploadedfiles::md5Of(m_work->filePath("other.apk")));
    const ServiceReply failed(query.post(m_service->url("sdkfasten.php")), query.tag);
    // A failed job is not a refused request: the reply is a success, and the failure shows in
    // "apkstate" and in the "msg" beside the data.
    QVERIFY(failed.isSuccess());
    QCOMPARE(JobReply::stateText(failed.dataObject(), "apkstate"), QStringLiteral("2"));
    QCOMPARE(failed.object().value("msg").toString(), QStringLiteral("APK已被其他工具加固过"));

    // A package uploaded for another job is refused.
    const QString wrongPart = uploadedApk("wrong.apk", "1");
    // Same script and channel as the accepted saves above, but the package was registered with
    // part "1" instead of "2".
    const ServiceReply refused(FastenScript::saveFasten(kChid, wrongPart).post(m_service->url("sdkfasten.php")), "t");
    QVERIFY(refused.isRefused());
}

void tst_jobscripts::hardeningRedoRunsThePickedChain_data()
{
    // The records page's function picker offers 加固 and 热更 for a redo.
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("states"); // apkstate and chanstate once the chain ran; empty: refused
    // "30" is apkstate "3" followed by chanstate "0": hardening is done and no hot update was
    // ordered.
    QTest::newRow("hardening") << "1" << "30";
    // Hardening is run again here too, although the option names just the hot update, so both
    // states end at "3".
    QTest::newRow("hot update") << "2" << "33";
    QTest::newRow("both") << "1+2" << "33";
    QTest::newRow("unknown step") << "3" << "";
}

void tst_jobscripts::hardeningRedoRunsThePickedChain()
{
    QFETCH(QString, option);
    QFETCH(QString, states);
    QVERIFY(jobfixtures::plan(*m_service, "sdkfasten.php", "*", {{"queries", 0}}));
    // The row's tag gives each row a package and so a job of its own; "hot update" becomes
    // "redo-hot-update.apk".
    const QString name = QStringLiteral("redo-%1.apk").arg(QTest::currentDataTag()).replace(' ', '-');
    const QString fileid = uploadedApk(name, "2");
    const QString md5 = uploadedfiles::md5Of(m_work->filePath(name));
    const QString url = m_service->url("sdkfasten.php");
    QVERIFY(ServiceReply(FastenScript::saveFasten(kChid, fileid).post(url), "t").isSuccess());
    // Brings the first run to its end, so that the redo starts from a finished job.
    QCOMPARE(JobReply::stateText(state("sdkfasten.php", md5), "apkstate"), QStringLiteral("3"));

    const JobRequest redo = FastenScript::redoFasten(kChid, md5, option);
    const ServiceReply reply(redo.post(url), redo.tag);
    // An empty expectation marks the row whose option is refused; nothing after this branch
    // applies to it.
    if (states.isEmpty()) {
        QVERIFY(reply.isRefused());
        QCOMPARE(reply.object().value("msg").toString(), QStringLiteral("联动功能不正确"));
        return;
    }
    QVERIFY2(reply.isSuccess(), qPrintable(reply.message()));
    // Made again from the hardening on, then whatever the option adds.
    QCOMPARE(jobfixtures::job(*m_service, "sdkfasten.php", md5).value("states").toObject().value("fasten").toString(),
             QStringLiteral("1"));
    // The states were read from the job record above, not by a query, because with no waiting
    // queries planned a query would already show hardening done. Three queries then let the chain
    // finish, and for option "1" they show that no hot update starts on its own.
    QJsonObject data;
    for (int i = 0; i < 3; ++i)
        data = state("sdkfasten.php", md5);
    QCOMPARE(JobReply::stateText(data, "apkstate") + JobReply::stateText(data, "chanstate"), states);
    QCOMPARE(data.value("option").toString(), option);
}

void tst_jobscripts::recordsPageTheirWay()
{
    // The small-package list: "pagecode" as text, "totalpage" a number.
    const JobRequest list = TrialScript::getList(kChid, "2");
    // Asks for the second page, so the list has to hold more than one page of records.
    const ServiceReply trial(list.post(m_service->url("sdktrial.php")), list.tag);
    QVERIFY(trial.isSuccess());
    QJsonObject bar = trial.dataObject().value("pagebar").toObject();
    // The type is checked apart from the value, because the two lists differ in it: text here, a
    // number in the hardening list.
    QVERIFY(bar.value("pagecode").isString());
    QCOMPARE(bar.value("pagecode").toString(), QStringLiteral("2"));
    QVERIFY(bar.value("totalpage").isDouble());
    QVERIFY(bar.value("totalpage").toInt() >= 2);
    const QJsonObject record = trial.dataObject().value("list").toArray().first().toObject();
    // Each of these fields has to be JSON text, "vercode" and "ssize" included. The key serves as
    // the failure message, so a failing run names the field.
    for (const char* key : {"oldname", "vername", "vercode", "pkgname", "bmd5", "modifytime", "endtime", "ssize",
                            "note", "download", "chkvcode"})
        QVERIFY2(record.value(key).isString(), key);

    // The hardening list: the numbers of the records page, "pagecode" a number.
    const PostResult posted = FormPost::postBody(m_service->url("sdkfasten.php"),
                                                 FastenScript::form(FastenScript::listQuery(80001, 1, 25), 80001),
                                                 QStringLiteral("List"), 15000);
    const QJsonObject fasten = QJsonDocument::fromJson(posted.body).object().value("data").toObject();
    bar = fasten.value("pagebar").toObject();
    QVERIFY(bar.value("pagecode").isDouble());
    QCOMPARE(bar.value("pagecode").toInt(), 1);
    // At 25 records a page, two pages mean 26 to 50 records; fixtures that push the list beyond 50
    // break this line.
    QCOMPARE(bar.value("totalpage").toInt(), 2);
    QCOMPARE(fasten.value("list").toArray().size(), 25);
    const QJsonObject hardened = fasten.value("list").toArray().first().toObject();
    // Here it is enough that the keys exist; their types are left open, unlike in the
    // small-package list.
    for (const char* key : {"apkmd5", "apkname", "fastenstime", "fastenetime", "apkdloadpath", "chanstate",
                            "apkstate", "note"})
        QVERIFY2(hardened.contains(key), key);
}

void tst_jobscripts::recordActions()
{
    QVERIFY(jobfixtures::plan(*m_service, "sdktrial.php", "*", {{"queries", 0}}));
    const QString fileid = uploadedApk("records.apk", "1");
    const QString md5 = uploadedfiles::md5Of(m_work->filePath("records.apk"));
    const QString url = m_service->url("sdktrial.php");
    QVERIFY(ServiceReply(TrialScript::saveTrial(kChid, fileid).post(url), "t").isSuccess());
    // While it is made there is nothing to sync.
    QVERIFY(ServiceReply(TrialScript::resPath(kChid, "7", "com.movane.fixture", md5).post(url), "t").isRefused());
    // This query is also what finishes the job, so the same resPath request that was refused
    // before it succeeds after it.
    QCOMPARE(JobReply::stateText(state("sdktrial.php", md5), "state"), QStringLiteral("3"));

    // The split-out resources: a path whose last eleven characters name the archive.
    const ServiceReply path(TrialScript::resPath(kChid, "7", "com.movane.fixture", md5).post(url), "t");
    QVERIFY(path.isSuccess());
    const QString fullPath = path.dataObject().value("fullrespath").toString();
    // The last folder is eight digits and "_1/", eleven characters in all, as in "20201224_1/".
    // The dots of the package name are escaped so that they match just dots.
    QVERIFY2(QRegularExpression("^mvres/80001/com\\.movane\\.fixture/7/\\d+/\\d{8}_1/$").match(fullPath).hasMatch(),
             qPrintable(fullPath));
    // The path goes back exactly as it was received, with its closing slash.
    const ServiceReply link(TrialScript::resDownload(kChid, fullPath).post(url), "t");
    QVERIFY(link.isSuccess());
    const QString archive = m_work->filePath("res.zip");
    Http http(false);
    // For this action "data" is the address itself as text, not an object with a "download" field.
    QVERIFY(http.DownLoad(link.data().toString(), archive, 0, 30000));
    // The archive holds just the asset that the small package leaves out, so the two parts
    // complete each other.
    QCOMPARE(ZipArchive::entryNames(archive), QStringList {"assets/big.bin"});

    // Redo runs the job again from its start; delete forgets it.
    QVERIFY(ServiceReply(TrialScript::redoTrial(kChid, md5).post(url), "t").isSuccess());
    // Read from the job record, because a state query would finish the job again and spoil the
    // next check.
    QCOMPARE(jobfixtures::job(*m_service, "sdktrial.php", md5).value("states").toObject().value("trial").toString(),
             QStringLiteral("1"));
    // A job that is still being made cannot be redone. No state query may come between the two
    // redo requests, or this one would find a finished job.
    QVERIFY(ServiceReply(TrialScript::redoTrial(kChid, md5).post(url), "t").isRefused());
    QVERIFY(ServiceReply(TrialScript::delTrial(kChid, md5).post(url), "t").isSuccess());
    // For a forgotten job the fixture returns an empty object.
    QVERIFY(jobfixtures::job(*m_service, "sdktrial.php", md5).isEmpty());
    // Asking for a deleted job is a refused request, not a success with an empty state.
    QVERIFY(ServiceReply(TrialScript::getState(kChid, md5).post(url), "t").isRefused());
}

// Starts the tests with a QCoreApplication: the requests need an event loop but no display.
QTEST_GUILESS_MAIN(tst_jobscripts)
#include "tst_jobscripts.moc"
