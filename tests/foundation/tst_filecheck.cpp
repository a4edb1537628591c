// The file-check coordinator and its workers, on real packages through the
// stand-in tools, with the coordinator on a thread of its own as a page runs it.

#include "foundation/Helpers.h"
#include "foundation/LoginValues.h"
#include "foundation/WorkingPaths.h"
#include "foundation/check/DecompressionThread.h"
#include "foundation/check/FileCheckRules.h"
#include "foundation/check/HelperTool.h"
#include "foundation/check/LogicalProcessThread.h"
#include "foundation/check/ParseThread.h"
#include "foundation/transfer/FileMd5Cache.h"
#include "foundation/transfer/FileStamp.h"
#include "support/ApkFixtureBuilder.h"
#include "support/HelperToolFixture.h"
#include "support/IpaFixtureBuilder.h"
#include "support/Patience.h"
#include "support/TempWorkDir.h"
#include "support/UploadedFiles.h"
#include "support/ZipFixtures.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

const QString kChid = QStringLiteral("1234");
const QString kSecid = QStringLiteral("sec-abc");

// The coordinator on its own thread, and every answer it gives, in order, as
// one line each: "<signal> <file or text> [<nosdk or md5>]".
class Rig
{
public:
    explicit Rig(const CheckTimeouts& timeouts = CheckTimeouts())
        : coordinator(new LogicalProcessThread(timeouts))
    {
        coordinator->moveToThread(&thread);
        auto* c = coordinator;
        QObject::connect(c, &LogicalProcessThread::checkMd5Sig, &context,
                         [this](const QString& file, const QJsonObject& object, const FileStamp& stamp) {
                             answers << QStringLiteral("checkMd5Sig ") + file;
                             objects << object;
                             stamps << stamp;
                         });
        QObject::connect(c, &LogicalProcessThread::updateQMessageBoxSig, &context,
                         [this](const QString& msg) { answers << QStringLiteral("updateQMessageBoxSig ") + msg; });
        QObject::connect(c, &LogicalProcessThread::updateNosdkSig, &context,
                         [this](const QString& file, int nosdk, const FileStamp& stamp) {
                             answers << QStringLiteral("updateNosdkSig %1 %2").arg(file).arg(nosdk);
                             stamps << stamp;
                         });
        QObject::connect(c, &LogicalProcessThread::fastenCheckMd5Sig, &context,
                         [this](const QString& file, int nosdk, const FileStamp& stamp) {
                             answers << QStringLiteral("fastenCheckMd5Sig %1 %2").arg(file).arg(nosdk);
                             stamps << stamp;
                         });
        QObject::connect(c, &LogicalProcessThread::batchwinCheckMd5Sig, &context,
                         [this](const QString& file, const QJsonObject& object, const QString& md5,
                                const FileStamp& stamp) {
                             answers << QStringLiteral("batchwinCheckMd5Sig %1 %2").arg(file, md5);
                             objects << object;
                             stamps << stamp;
                         });
        QObject::connect(c, &LogicalProcessThread::addCheckMd5Sig, &context,
                         [this](const QString& file, const FileStamp& stamp) {
                             answers << QStringLiteral("addCheckMd5Sig ") + file;
                             stamps << stamp;
                         });
        thread.start();
    }

    ~Rig()
    {
        // As a page does: running tools are killed, not waited for.
        thread.requestInterruption();
        thread.quit();
        thread.wait();
        delete coordinator;
    }

    template<typename Call>
    void send(Call call)
    {
        auto* c = coordinator;
        QMetaObject::invokeMethod(c, [c, call] { call(c); }, Qt::QueuedConnection);
    }

    // Waits until every request sent so far has been answered, then delivers the answers.
    bool settle(int timeoutMs = 120000)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            bool busy = true;
            auto* c = coordinator;
            QMetaObject::invokeMethod(c, [c] { return c->isCheckUnderWay(); }, Qt::BlockingQueuedConnection, &busy);
            if (!busy) {
                QCoreApplication::sendPostedEvents();
                return true;
            }
            QTest::qWait(20);
        }
        return false;
    }

    QThread thread;
    LogicalProcessThread* coordinator;
    QObject context;
    QStringList answers;
    QList<QJsonObject> objects;
    // The stamps that the passing answers carried, in order.
    QList<FileStamp> stamps;
};

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// As a home page whose "basicinfo" failed leaves it: no secid written.
void forgetAccountSecid()
{
    QWriteLocker locker(&g_loginValuesLock);
    g_loginValues.remove(QStringLiteral("secid"));
}

// Sends `file` to the entry slot named `slot` ("start", "ios", "ios nosdk",
// "fasten", "batchwin", "add", "add nosdk"), as the pages send theirs.
void sendTo(Rig& rig, const QString& slot, const QString& file)
{
    rig.send([file, slot](LogicalProcessThread* c) {
        if (slot == "start")
            c->startCheckFileSlot({file}, kChid);
        else if (slot.startsWith("ios"))
            c->iosStartCheckFileSlot({file}, kChid, slot == "ios");
        else if (slot == "fasten")
            c->fastenStartCheckFileSlot(file, kChid);
        else if (slot == "batchwin")
            c->batchwinStartCheckFileSlot({file}, kChid);
        else
            c->addStartCheckFileSlot(file, kChid, slot == "add");
    });
}

// In the working directory `dir`, `tool` ("ziptest" or "py_script") is
// played by `script` and the other check tool is its stand-in.
bool scriptOneTool(const QString& dir, const QString& tool, const QByteArray& script)
{
    const QString played = tool == "ziptest" ? g_zipTestPath : g_pyScriptPath;
    const QString other = tool == "ziptest" ? g_pyScriptPath : g_zipTestPath;
    return QDir().mkpath(dir + "/data/CheckApk")
        && QFile::link(HelperToolFixture::standInPath(other.section('/', -1)), dir + other)
        && HelperToolFixture::installScript(dir, played, script);
}

} // namespace

class tst_filecheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void startCheckFileSlot_data();
    void startCheckFileSlot();
    void passingFileCarriesItsInspection();
    void threeFilesWhereTheSecondFails();
    void verdictsStayWithTheirFile();
    void requestsWaitTheirTurn();
    void damagedFilesAreAnsweredOnce_data();
    void damagedFilesAreAnsweredOnce();
    void iosStartCheckFileSlot_data();
    void iosStartCheckFileSlot();
    void fastenStartCheckFileSlot_data();
    void fastenStartCheckFileSlot();
    void batchwinStartCheckFileSlot();
    void addStartCheckFileSlot_data();
    void addStartCheckFileSlot();
    void packagesWithoutIdsNeverMatchAnEmptyAccountSecid();
    void unknownAccountSecidBlamesNoFile_data();
    void unknownAccountSecidBlamesNoFile();
    void verdictIsAboutTheFileAsItWasRead_data();
    void verdictIsAboutTheFileAsItWasRead();

    void hangingToolsAreKilledAtTheirTimeOut();
    void missingToolsNeverPass_data();
    void missingToolsNeverPass();
    void failingToolsNeverPass_data();
    void failingToolsNeverPass();
    void probeFailureRefusesThePackage_data();
    void probeFailureRefusesThePackage();
    void answerIsTheVerdictWhateverTheExit_data();
    void answerIsTheVerdictWhateverTheExit();
    void probeAnswerIsReadAsEachCheckReadsIt_data();
    void probeAnswerIsReadAsEachCheckReadsIt();
    void realTesterAnswersDamagedThenExitsNonZero();
    void checksNeverRunOnTheGuiThread();
    void stoppingThePageKillsRunningTools();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Expected answers: "%1" stands for the full path of `file`.
    QStringList expand(const QStringList& answers, const QString& file) const;
    void apk(const QString& name, const ApkFixtureBuilder& builder);
    void ipa(const QString& name, const IpaFixtureBuilder& builder);

    TempWorkDir m_dir;
    QByteArray m_marker;
};

void tst_filecheck::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(ApkFixtureBuilder::toolsAvailable(), "aapt and android-framework-res are needed (scripts/install-deps)");
    QVERIFY2(HelperToolFixture::installStandIns(m_dir.path()), "the stand-in tools are not built");
    setLoginValue(QStringLiteral("secid"), kSecid);

    m_marker = ZipFixtures::markerBytes(4096, 1);
    const auto good = [this] {
        return ApkFixtureBuilder::movaneApk(kChid, "store01", kSecid).addEntry("assets/blob.bin", m_marker, true);
    };
    apk("good.apk", good());
    apk("good2.apk", good().setPackage("com.movane.second"));
    apk("good3.apk", good().setPackage("com.movane.third"));
    apk("wrongchid.apk", good().setMetaData("MainChId", "9999"));
    apk("wrongsecid.apk", good().setMetaData("movane_secid", "sec-other"));
    apk("nosecid.apk", good().removeMetaData("movane_secid"));
    apk("emptyclient.apk", good().removeMetaData("ClientChId"));
    apk("reserved.apk", good().setMetaData("ClientChId", "mvreservedid").addEntry("lib/armeabi/libmegjb.so", "so"));
    apk("carrier.apk", good().addEntry("lib/armeabi-v7a/libidentifyapp.so", "so"));
    apk("unsigned.apk", good().removeSignatureFiles());
    apk("noapp.apk", good().removeMetaData("movane_app"));
    apk("manymissing.apk", good()
                               .setVersion(0, "0")
                               .removeMetaData("ClientChId")
                               .removeMetaData("movane_app")
                               .setMetaData("MainChId", "4321")
                               .setMetaData("movane_secid", "sec-other"));
    QVERIFY(ZipFixtures::damagedCopy(path("good.apk"), path("damaged.apk"), m_marker));
    QVERIFY(ZipFixtures::truncatedCopy(path("good.apk"), path("truncated.apk"), 1500));
    QVERIFY(QFile::copy(path("good.apk"), path("upper.APK")));
    // An expansion file as games ship them: megabytes of the game's own data.
    QVERIFY(uploadedfiles::writePatternFile(path("main.1.com.movane.fixture.obb"), 3 * 1024 * 1024 + 17, 4));
    QVERIFY(m_dir.writeFile("text.apk", "not a package\n"));
    QVERIFY(m_dir.writeFile("empty.apk", QByteArray()));

    const auto goodIpa = [] { return IpaFixtureBuilder::movaneIpa(1234, kSecid); };
    ipa("good.ipa", goodIpa());
    ipa("binary.ipa", goodIpa().setBinaryPlist(true).setAppName("游戏"));
    ipa("wrongappid.ipa", goodIpa().setValue("MOVANE_APPID", 5678));
    ipa("noappid.ipa", goodIpa().removeValue("MOVANE_APPID"));
    ipa("novercode.ipa", goodIpa().removeValue("MOVANE_VERCODE"));
    ipa("noversion.ipa", goodIpa().setValue("CFBundleShortVersionString", ""));
    ipa("nobundleid.ipa", goodIpa().setValue("CFBundleIdentifier", ""));
    ipa("wrongsecid.ipa", goodIpa().setValue("Movane_secid", "sec-other"));
    QVERIFY(ZipFixtures::writeZip(path("notipa.ipa"), {{"Game.app/Info.plist", "<plist/>"}}));
    QVERIFY(ZipFixtures::writeZip(path("nomanifest.apk"), {{"classes.dex", "dex\n"}, {"res/raw/a.txt", "a"}}));
    QVERIFY(ZipFixtures::truncatedCopy(path("good.ipa"), path("truncated.ipa"), 200));
}

void tst_filecheck::cleanup()
{
    setHelperToolRunHookForTesting(nullptr);
    // What a scripted probe said of a fixture's digest is no digest of it.
    FileMd5Cache::instance().clear();
    setLoginValue(QStringLiteral("secid"), kSecid);
}

void tst_filecheck::apk(const QString& name, const ApkFixtureBuilder& builder)
{
    QString error;
    QVERIFY2(builder.build(path(name), &error), qPrintable(name + ": " + error));
}

void tst_filecheck::ipa(const QString& name, const IpaFixtureBuilder& builder)
{
    QString error;
    QVERIFY2(builder.build(path(name), &error), qPrintable(name + ": " + error));
}

QStringList tst_filecheck::expand(const QStringList& answers, const QString& file) const
{
    QStringList result;
    for (const QString& answer : answers)
        result << QString(answer).replace(QLatin1String("%1"), path(file));
    return result;
}

// ---- the two-worker check ----

void tst_filecheck::startCheckFileSlot_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expected"); // in any order

    QTest::newRow("ids match") << "good.apk" << QStringList {"checkMd5Sig %1"};
    QTest::newRow("wrong main channel id")
        << "wrongchid.apk" << QStringList {"updateQMessageBoxSig 文件 %1 渠道号不匹配,请确认后上传"};
    QTest::newRow("wrong secid") << "wrongsecid.apk"
                                 << QStringList {"updateQMessageBoxSig 文件 %1 movane_secid不匹配,请确认后上传"};
    QTest::newRow("empty ClientChId")
        << "emptyclient.apk" << QStringList {"updateQMessageBoxSig 文件 %1 clientchid不能为空,请确认后上传"};
    QTest::newRow("entry damaged, manifest readable")
        << "damaged.apk" << QStringList {"updateQMessageBoxSig 文件 %1 损坏，请检查文件后再上传"};
    // Both tests refuse these; the page hears it once.
    QTest::newRow("cut short") << "truncated.apk"
                               << QStringList {"updateQMessageBoxSig 文件 %1 损坏，请检查文件后再上传"};
    QTest::newRow("not a package") << "text.apk"
                                   << QStringList {"updateQMessageBoxSig 文件 %1 损坏，请检查文件后再上传"};
}

void tst_filecheck::startCheckFileSlot()
{
    QFETCH(QString, file);
    QFETCH(QStringList, expected);
    Rig rig;
    const QString full = path(file);
    rig.send([full](LogicalProcessThread* c) { c->startCheckFileSlot({full}, kChid); });
    QVERIFY(rig.settle());
    QCOMPARE(sorted(rig.answers), sorted(expand(expected, file)));
}

void tst_filecheck::passingFileCarriesItsInspection()
{
    Rig rig;
    const QString full = path("good.apk");
    rig.send([full](LogicalProcessThread* c) { c->startCheckFileSlot({full}, kChid); });
    QVERIFY(rig.settle());
    QCOMPARE(rig.answers, QStringList {"checkMd5Sig " + full});
    const QJsonObject expected {{"mainchid", kChid}, {"Movane_secid", kSecid}, {"clientchid", "store01"},
                                {"vercode", "1"},    {"version", "1.0"}, {"movane_vercode", "1"}, {"versionCode", "1"},
                                {"sdktype", ""},     {"sdkver", ""},     {"show", ""}};
    QCOMPARE(rig.objects, QList<QJsonObject> {expected});
}

void tst_filecheck::threeFilesWhereTheSecondFails()
{
    Rig rig;
    const QStringList files {path("good.apk"), path("wrongchid.apk"), path("good2.apk")};
    rig.send([files](LogicalProcessThread* c) { c->startCheckFileSlot(files, kChid); });
    QVERIFY(rig.settle());
    QCOMPARE(rig.answers, (QStringList {"checkMd5Sig " + files.at(0),
                                        "updateQMessageBoxSig 文件 " + files.at(1) + " 渠道号不匹配,请确认后上传",
                                        "checkMd5Sig " + files.at(2)}));
}

void tst_filecheck::verdictsStayWithTheirFile()
{
    Rig rig;
    // A file that passed earlier does not lend its archive verdict to the next one.
    const QString good = path("good.apk");
    const QString damaged = path("damaged.apk");
    rig.send([good](LogicalProcessThread* c) { c->startCheckFileSlot({good}, kChid); });
    rig.send([damaged](LogicalProcessThread* c) { c->startCheckFileSlot({damaged}, kChid); });
    QVERIFY(rig.settle());
    QCOMPARE(rig.answers, (QStringList {"checkMd5Sig " + good,
                                        "updateQMessageBoxSig 文件 " + damaged + " 损坏，请检查文件后再上传"}));

    // Nor within one request.
    rig.answers.clear();
    const QStringList files {good, damaged, path("good2.apk")};
    rig.send([files](LogicalProcessThread* c) { c->startCheckFileSlot(files, kChid); });
    QVERIFY(rig.settle());
    QCOMPARE(sorted(rig.answers),
             sorted({"checkMd5Sig " + good, "updateQMessageBoxSig 文件 " + damaged + " 损坏，请检查文件后再上传",
                     "checkMd5Sig " + files.at(2)}));
}

void tst_filecheck::requestsWaitTheirTurn()
{
    // An archive test held by the test keeps the inspection worker waiting when the next request arrives.
    TempWorkDir dir;
    QVERIFY(HelperToolFixture::installStandIns(dir.path()));
    const QString started = dir.filePath("ziptest-started");
    const QString go = dir.filePath("ziptest-go");
    QVERIFY(HelperToolFixture::installScript(
        dir.path(), g_zipTestPath,
        ": > '" + started.toUtf8() + "'\n"
        "while [ ! -e '" + go.toUtf8() + "' ]; do sleep 0.02; done\n"
        "exec '" + HelperToolFixture::standInPath("ziptest").toUtf8() + "' \"$@\"\n"));

    Rig rig;
    const QString first = path("good.apk");
    const QStringList second {path("wrongchid.apk"), path("good2.apk")};
    const QStringList third {path("good3.apk")};
    rig.send([first](LogicalProcessThread* c) { c->startCheckFileSlot({first}, kChid); });
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(started), 60000);
    rig.send([second](LogicalProcessThread* c) { c->startCheckFileSlot(second, kChid); });
    rig.send([third](LogicalProcessThread* c) { c->startCheckFileSlot(third, kChid); });
    QVERIFY(dir.writeFile("ziptest-go", QByteArray()));
    QVERIFY(rig.settle());
    QCOMPARE(rig.answers, (QStringList {"checkMd5Sig " + first,
                                        "updateQMessageBoxSig 文件 " + second.at(0) + " 渠道号不匹配,请确认后上传",
                                        "checkMd5Sig " + second.at(1), "checkMd5Sig " + third.at(0)}));
}

void tst_filecheck::damagedFilesAreAnsweredOnce_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("not a zip") << "text.apk";
    QTest::newRow("truncated zip") << "truncated.apk";
    QTest::newRow("empty file") << "empty.apk";
    QTest::newRow("damaged entry") << "damaged.apk";
}

void tst_filecheck::damagedFilesAreAnsweredOnce()
{
    // A page counts one answer per chosen file; a second one for the damaged
    // file would pass for the answer of the file checked after it.
    QFETCH(QString, file);
    Rig rig;
    const QStringList files {path(file), path("good.apk"), path(file), path("good2.apk")};
    rig.send([files](LogicalProcessThread* c) { c->startCheckFileSlot(files, kChid); });
    QVERIFY(rig.settle());
    const QString damaged = "updateQMessageBoxSig 文件 " + files.at(0) + " 损坏，请检查文件后再上传";
    QCOMPARE(rig.answers, (QStringList {damaged, "checkMd5Sig " + files.at(1), damaged, "checkMd5Sig " + files.at(3)}));
}

// ---- the one-thread checks ----

void tst_filecheck::iosStartCheckFileSlot_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("chid");
    QTest::addColumn<bool>("checkFlag");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("ids match") << "good.ipa" << kChid << true << QStringList {"checkMd5Sig %1"};
    QTest::newRow("channel id with a leading zero") << "good.ipa" << "01234" << true << QStringList {"checkMd5Sig %1"};
    QTest::newRow("binary plist") << "binary.ipa" << kChid << true << QStringList {"checkMd5Sig %1"};
    QTest::newRow("wrong app id") << "wrongappid.ipa" << kChid << true
                                  << QStringList {"updateQMessageBoxSig 文件 %1 渠道号(MainChid)不匹配,请确认后上传"};
    QTest::newRow("no app id") << "noappid.ipa" << kChid << true
                               << QStringList {"updateQMessageBoxSig 文件 %1 渠道号(MainChid)不匹配,请确认后上传"};
    QTest::newRow("no service version code")
        << "novercode.ipa" << kChid << true
        << QStringList {"updateQMessageBoxSig 文件 %1 MOVANE_VERCODE为空,请确认后上传"};
    QTest::newRow("empty version") << "noversion.ipa" << kChid << true
                                   << QStringList {"updateQMessageBoxSig 文件 %1 版本号为空,请确认后上传"};
    QTest::newRow("empty bundle id") << "nobundleid.ipa" << kChid << true
                                     << QStringList {"updateQMessageBoxSig 文件 %1 包名为空,请确认后上传"};
    QTest::newRow("wrong secid") << "wrongsecid.ipa" << kChid << true
                                 << QStringList {"updateQMessageBoxSig 文件 %1movane_secid不匹配,请确认后上传"};
    // The probe answers that it cannot read it (and exits 1): the check fails in its words.
    QTest::newRow("no app inside")
        << "notipa.ipa" << kChid << true
        << QStringList {"updateQMessageBoxSig 文件 %1 检测失败：no Payload/*.app/Info.plist in %1"};
    QTest::newRow("nosdk: no app inside")
        << "notipa.ipa" << kChid << false
        << QStringList {"updateQMessageBoxSig 文件 %1 检测失败：no Payload/*.app/Info.plist in %1"};
    QTest::newRow("damaged") << "truncated.ipa" << kChid << true
                             << QStringList {"updateQMessageBoxSig 文件 %1 损坏，请检查文件后再上传"};

    QTest::newRow("nosdk: ids match") << "good.ipa" << "01234" << false << QStringList {"updateNosdkSig %1 0"};
    QTest::newRow("nosdk: wrong app id") << "wrongappid.ipa" << kChid << false << QStringList {"updateNosdkSig %1 1"};
    QTest::newRow("nosdk: wrong secid") << "wrongsecid.ipa" << kChid << false << QStringList {"updateNosdkSig %1 1"};
    QTest::newRow("nosdk: damaged") << "truncated.ipa" << kChid << false
                                    << QStringList {"updateQMessageBoxSig 文件 %1 损坏，请检查文件后再上传"};
}

void tst_filecheck::iosStartCheckFileSlot()
{
    QFETCH(QString, file);
    QFETCH(QString, chid);
    QFETCH(bool, checkFlag);
    QFETCH(QStringList, expected);
    Rig rig;
    const QString full = path(file);
    rig.send([full, chid, checkFlag](LogicalProcessThread* c) { c->iosStartCheckFileSlot({full}, chid, checkFlag); });
    QVERIFY(rig.settle());
    QCOMPARE(rig.answers, expand(expected, file));
    if (rig.answers.first().startsWith("checkMd5Sig"))
        QCOMPARE(rig.objects.first().value("MOVANE_APPID"), QJsonValue(1234));
}

void tst_filecheck::fastenStartCheckFileSlot_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("ids match") << "good.apk" << QStringList {"fastenCheckMd5Sig %1 0"};
    QTest::newRow("wrong main channel id") << "wrongchid.apk" << QStringList {"fastenCheckMd5Sig %1 1"};
    QTest::newRow("wrong secid") << "wrongsecid.apk" << QStringList {"fastenCheckMd5Sig %1 1"};
    QTest::newRow("damaged") << "damaged.apk"
                             << QStringList {"updateQMessageBoxSig 文件 %1 损坏，请检查文件后再上传"};
    QTest::newRow("not a package") << "text.apk"
                                   << QStringList {"updateQMessageBoxSig 文件 %1 损坏，请检查文件后再上传"};
}

void tst_filecheck::fastenStartCheckFileSlot()
{
    QFETCH(QString, file);
    QFETCH(QStringList, expected);
    Rig rig;
    const QString full = path(file);
    rig.send([full](LogicalProcessThread* c) { c->fastenStartCheckFileSlot(full, kChid); });
    QVERIFY(rig.settle());
    QCOMPARE(rig.answers, expand(expected, file));
}

void tst_filecheck::batchwinStartCheckFileSlot()
{
    Rig rig;
    const QStringList files {path("good.apk"), path("manymissing.apk"), path("upper.APK"),
                             path("main.1.com.movane.fixture.obb"), path("truncated.apk")};
    rig.send([files](LogicalProcessThread* c) { c->batchwinStartCheckFileSlot(files, kChid); });
    QVERIFY(rig.settle());

    quint32 block = kFileMd5BlockSize;
    const QString md5 = getFileMd5(files.at(0), block);
    // The OBB fixture's tail digest, made apart from the console (the same
    // pattern written by a script, `tail -c 65558 file | md5sum`).
    const QString obbMd5 = QStringLiteral("4b3b9d09e4f2281df9f09860ceaa2673");
    QVERIFY(obbMd5 != uploadedfiles::md5Of(files.at(3)));
    // Every file is answered: an upper-case suffix is a package too, and an
    // OBB file comes back with its tail digest, by which the probe names it.
    QCOMPARE(rig.answers, (QStringList {
                              "batchwinCheckMd5Sig " + files.at(0) + " " + md5,
                              "updateQMessageBoxSig manymissing.apk:\nClientChId为空\nMainChId不匹配\n错误的versioncode\n"
                              "movane_secid不匹配\nmovane_app不能为空\n",
                              "batchwinCheckMd5Sig " + files.at(2) + " " + md5,
                              "batchwinCheckMd5Sig " + files.at(3) + " " + obbMd5,
                              "updateQMessageBoxSig 文件 " + files.at(4) + " 损坏，请检查文件后再上传",
                          }));
    QVERIFY(rig.objects.at(2).isEmpty());
    QCOMPARE(rig.objects.first().value("capkmd5").toString(), md5);
    QCOMPARE(rig.objects.first().value("capkchid").toString(), kChid);
}

void tst_filecheck::addStartCheckFileSlot_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("checkFlag");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("ids match") << "good.apk" << true << QStringList {"addCheckMd5Sig %1"};
    QTest::newRow("wrong main channel id") << "wrongchid.apk" << true
                                           << QStringList {"updateQMessageBoxSig 渠道号(MainChid)不匹配!"};
    QTest::newRow("unsigned") << "unsigned.apk" << true << QStringList {"updateQMessageBoxSig 未设置签名信息!"};
    QTest::newRow("reserved word before carrier libraries")
        << "reserved.apk" << true
        << QStringList {"updateQMessageBoxSig 此包的ClientChId为保留字mvreservedid，无法新增!"};
    QTest::newRow("carrier libraries") << "carrier.apk" << true
                                       << QStringList {"updateQMessageBoxSig 集成运营商支付的apk，只能采用完整Apk差分方式!"};
    QTest::newRow("wrong secid") << "wrongsecid.apk" << true
                                 << QStringList {"updateQMessageBoxSig movane_secid不匹配，请确认后上传!"};
    QTest::newRow("no movane_app") << "noapp.apk" << true
                                   << QStringList {"updateQMessageBoxSig movane_app不能为空,请确认后上传!"};
    QTest::newRow("damaged") << "damaged.apk" << true
                             << QStringList {"updateQMessageBoxSig 文件 %1 损坏，请检查文件后再上传"};

    QTest::newRow("nosdk: ids match") << "good.apk" << false << QStringList {"fastenCheckMd5Sig %1 0"};
    QTest::newRow("nosdk: wrong main channel id") << "wrongchid.apk" << false
                                                  << QStringList {"fastenCheckMd5Sig %1 1"};
    QTest::newRow("nosdk: no movane_app") << "noapp.apk" << false << QStringList {"fastenCheckMd5Sig %1 1"};
    QTest::newRow("nosdk: damaged") << "damaged.apk" << false
                                    << QStringList {"updateQMessageBoxSig 文件 %1 损坏，请检查文件后再上传"};
}

void tst_filecheck::addStartCheckFileSlot()
{
    QFETCH(QString, file);
    QFETCH(bool, checkFlag);
    QFETCH(QStringList, expected);
    Rig rig;
    const QString full = path(file);
    rig.send([full, checkFlag](LogicalProcessThread* c) { c->addStartCheckFileSlot(full, kChid, checkFlag); });
    QVERIFY(rig.settle());
    QCOMPARE(rig.answers, expand(expected, file));
}

void tst_filecheck::packagesWithoutIdsNeverMatchAnEmptyAccountSecid()
{
    // The account's data loaded, and its secid is empty.
    setLoginValue(QStringLiteral("secid"), QString());
    Rig rig;
    const QString file = path("nosecid.apk");
    rig.send([file](LogicalProcessThread* c) {
        c->startCheckFileSlot({file}, kChid);
        c->fastenStartCheckFileSlot(file, kChid);
    });
    QVERIFY(rig.settle());
    QCOMPARE(sorted(rig.answers), sorted({"updateQMessageBoxSig 文件 " + file + " movane_secid不匹配,请确认后上传",
                                          "fastenCheckMd5Sig " + file + " 1"}));
}

void tst_filecheck::unknownAccountSecidBlamesNoFile_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expected");

    const QString unknown = QStringLiteral(
        "updateQMessageBoxSig 账号数据未能加载，无法核对文件 %1 的movane_secid，请打开“管理首页”重新加载后再试");
    QTest::newRow("inspection") << "start" << "good.apk" << QStringList {unknown};
    QTest::newRow("iOS") << "ios" << "good.ipa" << QStringList {unknown};
    QTest::newRow("iOS, SDK flag") << "ios nosdk" << "good.ipa" << QStringList {unknown};
    QTest::newRow("hardening") << "fasten" << "good.apk" << QStringList {unknown};
    QTest::newRow("new channel") << "add" << "good.apk" << QStringList {unknown};
    QTest::newRow("batch") << "batchwin" << "good.apk"
                           << QStringList {"updateQMessageBoxSig good.apk:\n"
                                           "账号数据未能加载，无法核对movane_secid，请打开“管理首页”重新加载后再试\n"};
    // What the file gets wrong before the secid is still its own fault.
    QTest::newRow("inspection, wrong channel")
        << "start" << "wrongchid.apk" << QStringList {"updateQMessageBoxSig 文件 %1 渠道号不匹配,请确认后上传"};
    QTest::newRow("iOS, wrong app id") << "ios" << "wrongappid.ipa"
                                       << QStringList {"updateQMessageBoxSig 文件 %1 渠道号(MainChid)不匹配,请确认后上传"};
    QTest::newRow("iOS, SDK flag, wrong app id") << "ios nosdk" << "wrongappid.ipa"
                                                 << QStringList {"updateNosdkSig %1 1"};
    QTest::newRow("hardening, wrong channel") << "fasten" << "wrongchid.apk" << QStringList {"fastenCheckMd5Sig %1 1"};
    QTest::newRow("new channel, unsigned") << "add" << "unsigned.apk"
                                           << QStringList {"updateQMessageBoxSig 未设置签名信息!"};
    // The version upload check compares no secid.
    QTest::newRow("version upload") << "add nosdk" << "good.apk" << QStringList {"fastenCheckMd5Sig %1 0"};
}

void tst_filecheck::unknownAccountSecidBlamesNoFile()
{
    QFETCH(QString, slot);
    QFETCH(QString, file);
    QFETCH(QStringList, expected);
    forgetAccountSecid();
    Rig rig;
    sendTo(rig, slot, path(file));
    QVERIFY(rig.settle());
    QCOMPARE(rig.answers, expand(expected, file));
}

// ---- tools that hang, are missing, or outlive their page ----

void tst_filecheck::verdictIsAboutTheFileAsItWasRead_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("passes"); // how the answer begins when the file passes; %1: its path
    QTest::addColumn<bool>("changed");   // the file's modification time is set while the probe reads it

    const struct {
        const char* slot;
        const char* file;
        const char* passes;
    } entries[] = {
        {"start", "good.apk", "checkMd5Sig %1"},
        {"ios", "good.ipa", "checkMd5Sig %1"},
        {"ios nosdk", "good.ipa", "updateNosdkSig %1 0"},
        {"fasten", "good.apk", "fastenCheckMd5Sig %1 0"},
        {"batchwin", "good.apk", "batchwinCheckMd5Sig %1 "},
        {"add", "good.apk", "addCheckMd5Sig %1"},
        {"add nosdk", "good.apk", "fastenCheckMd5Sig %1 0"},
    };
    for (const auto& entry : entries) {
        QTest::addRow("%s: kept", entry.slot) << entry.slot << entry.file << entry.passes << false;
        QTest::addRow("%s: changed while read", entry.slot) << entry.slot << entry.file << entry.passes << true;
    }
}

// A passing answer carries the stamp of the file as the check read it. A file
// that changes while the check reads it is judged in neither version: it does
// not pass, and the answer says that it changed.
void tst_filecheck::verdictIsAboutTheFileAsItWasRead()
{
    QFETCH(QString, slot);
    QFETCH(QString, file);
    QFETCH(QString, passes);
    QFETCH(bool, changed);
    TempWorkDir dir;
    QVERIFY(HelperToolFixture::installStandIns(dir.path()));
    const QString copy = dir.filePath(QStringLiteral("checked.") + QFileInfo(file).suffix());
    QVERIFY(QFile::copy(path(file), copy));
    if (changed) {
        // The probe sets the file's modification time (to a fixed one, far
        // from the copy's), then reads it as the stand-in does.
        QVERIFY(HelperToolFixture::installScript(
            dir.path(), g_pyScriptPath,
            "touch -m -d '2001-02-03 04:05:06' \"$1\"\n"
            "exec '" + HelperToolFixture::standInPath("py_script").toUtf8() + "' \"$@\"\n"));
    }
    const FileStamp before = FileStamp::of(copy);
    QVERIFY(before.isValid());

    Rig rig;
    sendTo(rig, slot, copy);
    QVERIFY(rig.settle());
    QCOMPARE(rig.answers.size(), 1);
    if (changed) {
        QVERIFY(!before.matches(copy));
        QCOMPARE(rig.answers.first(), "updateQMessageBoxSig " + uploadedfiles::changedDuringCheckText(copy));
        QVERIFY(rig.stamps.isEmpty());
        return;
    }
    QVERIFY2(rig.answers.first().startsWith(QString(passes).replace(QLatin1String("%1"), copy)),
             qPrintable(rig.answers.first()));
    QCOMPARE(rig.stamps.size(), 1);
    QVERIFY(rig.stamps.first() == before);
    QVERIFY(rig.stamps.first().matches(copy));
}

void tst_filecheck::hangingToolsAreKilledAtTheirTimeOut()
{
    TempWorkDir dir;
    const QString pids = dir.filePath("pids");
    QVERIFY(HelperToolFixture::installScript(dir.path(), g_zipTestPath, HelperToolFixture::hangingScript(pids)));
    QVERIFY(HelperToolFixture::installScript(dir.path(), g_pyScriptPath, HelperToolFixture::hangingScript(pids)));
    const QString good = path("good.apk");
    const QString timedOut = "updateQMessageBoxSig 文件 " + good + " 检测失败：检测工具运行超时，请稍后重试";

    QElapsedTimer clock;
    clock.start();
    {
        Rig rig(CheckTimeouts {1500, 1500});
        rig.send([good](LogicalProcessThread* c) { c->startCheckFileSlot({good}, kChid); });
        QVERIFY(rig.settle());
        QCOMPARE(rig.answers, QStringList {timedOut});
    }
    {
        // A hanging probe after a sound archive test: no verdict on the SDK.
        QVERIFY(QFile::remove(dir.path() + g_zipTestPath));
        QVERIFY(QFile::link(HelperToolFixture::standInPath("ziptest"), dir.path() + g_zipTestPath));
        Rig rig(CheckTimeouts {1500, 60000});
        rig.send([good](LogicalProcessThread* c) {
            c->fastenStartCheckFileSlot(good, kChid);
            c->addStartCheckFileSlot(good, kChid, true);
        });
        QVERIFY(rig.settle());
        QCOMPARE(rig.answers, (QStringList {timedOut, timedOut}));
    }
    QVERIFY2(clock.elapsed() < 90000, qPrintable(QString::number(clock.elapsed())));

    QFile file(pids);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    int seen = 0;
    for (const QByteArray& line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        ++seen;
        QVERIFY2(!HelperToolFixture::processRunning(line.trimmed().toLongLong()), line.constData());
    }
    QCOMPARE(seen, 4);
}

void tst_filecheck::missingToolsNeverPass_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QStringList>("expected");

    const QString noTool = QStringLiteral("updateQMessageBoxSig 文件 %1 检测失败：检测工具无法启动，请稍后重试");
    QTest::newRow("startCheckFileSlot") << "start" << QStringList {noTool};
    QTest::newRow("iosStartCheckFileSlot") << "ios" << QStringList {noTool};
    QTest::newRow("fastenStartCheckFileSlot") << "fasten" << QStringList {noTool};
    QTest::newRow("batchwinStartCheckFileSlot") << "batchwin" << QStringList {noTool};
    QTest::newRow("addStartCheckFileSlot") << "add" << QStringList {noTool};
}

void tst_filecheck::missingToolsNeverPass()
{
    QFETCH(QString, slot);
    QFETCH(QStringList, expected);
    TempWorkDir dir; // no tools below it
    Rig rig;
    sendTo(rig, slot, path(slot == "ios" ? "good.ipa" : "good.apk"));
    QVERIFY(rig.settle());
    QCOMPARE(rig.answers, expand(expected, slot == "ios" ? "good.ipa" : "good.apk"));
}

void tst_filecheck::failingToolsNeverPass_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("tool"); // the one that fails; the other is the stand-in

    // Whichever tool ends so and whatever the check, the file is neither
    // passed nor blamed, nor taken for a package without the SDK.
    for (const char* slot : {"start", "ios", "ios nosdk", "fasten", "batchwin", "add", "add nosdk"}) {
        for (const char* tool : {"py_script", "ziptest"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(slot, tool))) << slot << tool;
    }
}

void tst_filecheck::failingToolsNeverPass()
{
    QFETCH(QString, slot);
    QFETCH(QString, tool);
    TempWorkDir dir;
    QVERIFY(scriptOneTool(dir.path(), tool, "echo 'Traceback (most recent call last):' >&2\nexit 1\n"));

    Rig rig;
    const QString file = slot.startsWith("ios") ? "good.ipa" : "good.apk";
    sendTo(rig, slot, path(file));
    QVERIFY(rig.settle());
    QCOMPARE(rig.answers,
             expand({"updateQMessageBoxSig 文件 %1 检测失败：检测工具出错退出（退出码 1），请稍后重试"}, file));
}

void tst_filecheck::probeFailureRefusesThePackage_data()
{
    QTest::addColumn<QString>("slot");     // the version upload's check, or the hardening page's
    QTest::addColumn<QByteArray>("probe"); // the probe's script; empty: no probe at all
    QTest::addColumn<QString>("reason");
    // The probe's limit: short where it is what the row is about, and far
    // beyond a script's start on a busy machine everywhere else.
    QTest::addColumn<int>("probeMs");

    for (const char* slot : {"version upload", "hardening"}) {
        QTest::newRow(qPrintable(QString("%1, times out").arg(slot)))
            << slot << QByteArray("exec sleep 600\n") << "检测工具运行超时" << 300;
        QTest::newRow(qPrintable(QString("%1, crashes").arg(slot)))
            << slot << QByteArray("kill -SEGV $$\n") << "检测工具异常退出（信号 11）" << 60000;
        QTest::newRow(qPrintable(QString("%1, missing").arg(slot)))
            << slot << QByteArray() << "检测工具无法启动" << 60000;
        QTest::newRow(qPrintable(QString("%1, exits 1 without an answer").arg(slot)))
            << slot << QByteArray("exit 1\n") << "检测工具出错退出（退出码 1）" << 60000;
        QTest::newRow(qPrintable(QString("%1, exits 2 after garbage").arg(slot)))
            << slot << QByteArray("echo 'Traceback (most recent call last):'\nexit 2\n") << "检测工具出错退出（退出码 2）"
            << 60000;
        QTest::newRow(qPrintable(QString("%1, exits 0 without an answer").arg(slot)))
            << slot << QByteArray("exit 0\n") << "检测工具没有给出检测结果" << 60000;
    }
}

void tst_filecheck::probeFailureRefusesThePackage()
{
    // The archive is sound; only the probe fails. Without its answer nothing
    // is known of the SDK, so the package is not taken as one without it.
    QFETCH(QString, slot);
    QFETCH(QByteArray, probe);
    QFETCH(QString, reason);
    QFETCH(int, probeMs);
    TempWorkDir dir;
    QVERIFY(QDir().mkpath(dir.path() + "/data/CheckApk"));
    QVERIFY(QFile::link(HelperToolFixture::standInPath("ziptest"), dir.path() + g_zipTestPath));
    if (!probe.isEmpty())
        QVERIFY(HelperToolFixture::installScript(dir.path(), g_pyScriptPath, probe));

    Rig rig(CheckTimeouts {probeMs, 60000});
    const QString good = path("good.apk");
    if (slot == "hardening")
        rig.send([good](LogicalProcessThread* c) { c->fastenStartCheckFileSlot(good, kChid); });
    else
        rig.send([good](LogicalProcessThread* c) { c->addStartCheckFileSlot(good, kChid, false); });
    QVERIFY(rig.settle());
    QCOMPARE(rig.answers,
             QStringList {"updateQMessageBoxSig 文件 " + good + " 检测失败：" + reason + "，请稍后重试"});
}

void tst_filecheck::answerIsTheVerdictWhateverTheExit_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("tool");     // the one played by the script; the other is the stand-in
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QStringList>("expected");

    // Both modes' facts: the hardening check reads "check_apk_info", the version upload's "apk_info".
    const QByteArray matching =
        "echo '{\"mainchid\":\"1234\",\"Movane_secid\":\"sec-abc\",\"clientchid\":\"store01\","
        "\"capkchid\":\"1234\",\"capkmd5\":\"0123\",\"capkpkg\":\"com.movane.fixture\",\"capkmeta\":\"store01\","
        "\"cpmeta\":\"store01\",\"capkver\":\"1\",\"capverName\":\"1.0\",\"capanName\":\"com.movane.App\","
        "\"csdkflag\":\"1\",\"cisbig\":\"0\",\"cobb_md5\":\"\",\"movane_secid\":\"sec-abc\",\"movane_vercode\":\"1\"}'\n";
    // The probe's answer is read, however the probe ended after it.
    QTest::newRow("version upload, probe answers, then exits 3")
        << "add nosdk" << "py_script" << matching + "exit 3\n" << QStringList {"fastenCheckMd5Sig %1 0"};
    QTest::newRow("hardening, probe answers, then exits 3")
        << "fasten" << "py_script" << matching + "exit 3\n" << QStringList {"fastenCheckMd5Sig %1 0"};
    QTest::newRow("hardening, probe answers, then dies of a signal")
        << "fasten" << "py_script" << matching + "kill -SEGV $$\n" << QStringList {"fastenCheckMd5Sig %1 0"};
    // The tester's "damaged" is the verdict on the file, not a failure of the tool.
    for (const char* slot : {"start", "ios", "ios nosdk", "fasten", "batchwin", "add", "add nosdk"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, tester says damaged, then exits 1").arg(slot)))
            << slot << "ziptest" << QByteArray("echo '{\"flag\":\"False\",\"error\":\"bad CRC\"}'\nexit 1\n")
            << QStringList {"updateQMessageBoxSig 文件 %1 损坏，请检查文件后再上传"};
    }
    QTest::newRow("add, tester says sound, then exits 1")
        << "add" << "ziptest" << QByteArray("echo '{\"flag\":\"True\"}'\nexit 1\n") << QStringList {"addCheckMd5Sig %1"};
}

void tst_filecheck::answerIsTheVerdictWhateverTheExit()
{
    QFETCH(QString, slot);
    QFETCH(QString, tool);
    QFETCH(QByteArray, script);
    QFETCH(QStringList, expected);
    TempWorkDir dir;
    QVERIFY(scriptOneTool(dir.path(), tool, script));

    Rig rig;
    const QString file = slot.startsWith("ios") ? "good.ipa" : "good.apk";
    sendTo(rig, slot, path(file));
    QVERIFY(rig.settle());
    QCOMPARE(rig.answers, expand(expected, file));
}

namespace {

// Which facts a scripted probe gives.
enum class Facts {
    Every,
    OneLeftOut, // the one the mode's check reads first, or the SDK's own
    WithoutSdk, // those of a package without the SDK: its ids and its SDK's keys left out
};

// The probe's answer in each mode as a probe gives it for good.apk and
// good.ipa, with `error` (a JSON member and its comma) first when not empty.
QByteArray probeAnswers(Facts facts, const QByteArray& error, const QByteArray& exit)
{
    const bool sdk = facts != Facts::WithoutSdk;
    const bool every = facts == Facts::Every;
    QByteArray checkApkInfo = "\"vercode\":\"1\",\"version\":\"1.0\"";
    if (sdk)
        checkApkInfo += QByteArray(every ? ",\"mainchid\":\"1234\"" : "")
            + ",\"Movane_secid\":\"sec-abc\",\"clientchid\":\"store01\"";
    QByteArray iosGetInfo = "\"CFBndleShortVersionString\":\"1.0\",\"CFBndleIdentifier\":\"com.movane.fixture\"";
    if (sdk)
        iosGetInfo += QByteArray(",\"MOVANE_VERCODE\":3,\"MOVANE_APPID\":1234")
            + (every ? ",\"Movane_secid\":\"sec-abc\"" : "");
    QByteArray apkInfo = "\"capkmd5\":\"0123\",\"capkpkg\":\"com.movane.fixture\",\"capkver\":\"1\","
                         "\"capverName\":\"1.0\",\"cisbig\":\"0\",\"cobb_md5\":\"\"";
    if (sdk)
        apkInfo += QByteArray(",\"capkchid\":\"1234\",\"capkmeta\":\"store01\",\"cpmeta\":\"store01\","
                              "\"csdkflag\":\"1\",\"movane_secid\":\"sec-abc\",\"movane_vercode\":\"1\"")
            + (every ? ",\"capanName\":\"com.movane.App\"" : "");
    else
        apkInfo += ",\"csdkflag\":\"0\"";
    return "case \"$2\" in\n"
           "check_apk_info) echo '{" + error + checkApkInfo + "}' ;;\n"
           "ios_get_info) echo '{" + error + iosGetInfo + "}' ;;\n"
           "*) echo '{" + error + apkInfo + "}' ;;\n"
           "esac\n" + exit;
}

} // namespace

void tst_filecheck::probeAnswerIsReadAsEachCheckReadsIt_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QByteArray>("probe"); // the probe's script; empty: the stand-in
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected"); // %1: the file's path

    struct Slot {
        const char* name;
        const char* passed;     // the answer to every fact
        const char* oneLeftOut; // ... to all but the one the check reads first, or the SDK's own
        const char* withoutSdk; // ... to those of a package without the SDK
    };
    const Slot checks[] = {
        {"start", "checkMd5Sig %1", "updateQMessageBoxSig 文件 %1 APK解析失败",
         "updateQMessageBoxSig 文件 %1 APK解析失败"},
        {"ios", "checkMd5Sig %1", "updateQMessageBoxSig 文件 %1movane_secid不匹配,请确认后上传",
         "updateQMessageBoxSig 文件 %1 IPA解析失败"},
        {"ios nosdk", "updateNosdkSig %1 0", "updateNosdkSig %1 1", "updateNosdkSig %1 1"},
        {"fasten", "fastenCheckMd5Sig %1 0", "fastenCheckMd5Sig %1 1", "fastenCheckMd5Sig %1 1"},
        {"batchwin", "batchwinCheckMd5Sig %1 0123", "updateQMessageBoxSig good.apk:\nmovane_app不能为空\n",
         "updateQMessageBoxSig good.apk:\nClientChId为空\nMainChId不匹配\nmovane_secid不匹配\nmovane_app不能为空\n"},
        {"add", "addCheckMd5Sig %1", "updateQMessageBoxSig movane_app不能为空,请确认后上传!",
         "updateQMessageBoxSig 渠道号(MainChid)不匹配!"},
        {"add nosdk", "fastenCheckMd5Sig %1 0", "fastenCheckMd5Sig %1 1", "fastenCheckMd5Sig %1 1"},
    };
    for (const Slot& slot : checks) {
        const QString file = QString(slot.name).startsWith("ios") ? "good.ipa" : "good.apk";
        const auto row = [&slot](const char* what) -> QTestData& {
            return QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(slot.name, what))) << slot.name;
        };
        row("every fact") << probeAnswers(Facts::Every, QByteArray(), "exit 0\n") << file << slot.passed;
        // A fact the probe leaves out reads as the check reads a missing key:
        // empty text or 0, and the check's own verdict on that.
        row("one fact left out") << probeAnswers(Facts::OneLeftOut, QByteArray(), "exit 0\n") << file
                                  << slot.oneLeftOut;
        row("without the SDK's facts") << probeAnswers(Facts::WithoutSdk, QByteArray(), "exit 0\n") << file
                                        << slot.withoutSdk;
        // An "error" that holds nothing beside the facts is no error.
        row("empty error beside every fact") << probeAnswers(Facts::Every, "\"error\":\"\",", "exit 0\n") << file
                                              << slot.passed;
        // A probe that says it could not read the package has told nothing of
        // its ids nor of its SDK: every check fails in the probe's words, none
        // blames the package or takes it for one without the SDK.
        row("error, exit 1") << QByteArray("echo '{\"error\":\"cannot read the package\"}'\nexit 1\n") << file
                              << "updateQMessageBoxSig 文件 %1 检测失败：cannot read the package";
        row("error beside every fact, exit 0")
            << probeAnswers(Facts::Every, "\"error\":\"manifest read in part\",", "exit 0\n") << file
            << "updateQMessageBoxSig 文件 %1 检测失败：manifest read in part";
        // Nor is more than one object an answer.
        row("two objects") << QByteArray("echo '{\"mainchid\":\"1234\"}'\necho '{}'\n") << file
                            << "updateQMessageBoxSig 文件 %1 检测失败：检测工具没有给出检测结果，请稍后重试";
    }
    // The stand-in cannot read an archive without a manifest.
    QTest::newRow("hardening, no manifest (the stand-in)")
        << "fasten" << QByteArray() << "nomanifest.apk" << "updateQMessageBoxSig 文件 %1 检测失败：aapt xmltree failed: ERROR: dump failed because resource AndroidManifest.xml not found";
    QTest::newRow("version upload, no manifest (the stand-in)")
        << "add nosdk" << QByteArray() << "nomanifest.apk" << "updateQMessageBoxSig 文件 %1 检测失败：aapt xmltree failed: ERROR: dump failed because resource AndroidManifest.xml not found";
}

void tst_filecheck::probeAnswerIsReadAsEachCheckReadsIt()
{
    QFETCH(QString, slot);
    QFETCH(QByteArray, probe);
    QFETCH(QString, file);
    QFETCH(QString, expected);
    TempWorkDir dir;
    if (!probe.isEmpty())
        QVERIFY(scriptOneTool(dir.path(), "py_script", probe));
    else
        QVERIFY(HelperToolFixture::installStandIns(dir.path()));

    Rig rig;
    sendTo(rig, slot, path(file));
    QVERIFY(rig.settle());
    QCOMPARE(rig.answers, expand({expected}, file));
}

void tst_filecheck::realTesterAnswersDamagedThenExitsNonZero()
{
    // The archive tester (the stand-in, as real ones do) answers "False" for a
    // damaged archive and exits 1: the package is damaged, the tester did its work.
    const QString damaged = path("damaged.apk");
    const HelperToolResult run = runHelperTool(g_zipTestPath, {damaged}, 60000);
    QCOMPARE(run.status, HelperToolResult::Finished);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.answered(), qPrintable(run.failureReason()));
    QCOMPARE(run.object.value("flag").toString(), QStringLiteral("False"));
    QCOMPARE(FileCheckRules::archiveVerdict(damaged, run), FileCheckRules::damagedText(damaged));
    QCOMPARE(FileCheckRules::archiveRefusal(damaged, 60000), QStringLiteral("文件 %1 损坏，请检查文件后再上传").arg(damaged));
}

void tst_filecheck::checksNeverRunOnTheGuiThread()
{
    struct Run {
        QThread* thread;
        QString program;
    };
    QMutex lock;
    QList<Run> runs;
    setHelperToolRunHookForTesting([&lock, &runs](const QString& program, const QStringList&) {
        QMutexLocker locker(&lock);
        runs.append({QThread::currentThread(), program.section('/', -1)});
    });

    Rig rig;
    const QStringList apks {path("good.apk"), path("good2.apk")};
    const QString ipa = path("good.ipa");
    rig.send([apks](LogicalProcessThread* c) { c->startCheckFileSlot(apks, kChid); });
    QVERIFY(rig.settle());
    rig.send([apks, ipa](LogicalProcessThread* c) {
        c->iosStartCheckFileSlot({ipa}, kChid, true);
        c->fastenStartCheckFileSlot(apks.first(), kChid);
        c->batchwinStartCheckFileSlot(apks, kChid);
        c->addStartCheckFileSlot(apks.first(), kChid, true);
    });
    QVERIFY(rig.settle());
    setHelperToolRunHookForTesting(nullptr);

    QMutexLocker locker(&lock);
    QCOMPARE(runs.size(), 4 + 2 + 2 + 4 + 2);
    QThread* gui = QCoreApplication::instance()->thread();
    QThread* inspection = rig.coordinator->parseWorker()->thread();
    QThread* archive = rig.coordinator->decompressionWorker()->thread();
    for (int i = 0; i < runs.size(); ++i) {
        const Run& run = runs.at(i);
        QVERIFY(run.thread != gui);
        if (i < 4)
            QCOMPARE(run.thread, run.program == "ziptest" ? archive : inspection);
        else
            QCOMPARE(run.thread, &rig.thread);
    }
    QVERIFY(inspection != archive && inspection != &rig.thread && archive != &rig.thread);
}

void tst_filecheck::stoppingThePageKillsRunningTools()
{
    TempWorkDir dir;
    const QString pids = dir.filePath("pids");
    QVERIFY(HelperToolFixture::installScript(dir.path(), g_zipTestPath, HelperToolFixture::hangingScript(pids)));
    QVERIFY(HelperToolFixture::installScript(dir.path(), g_pyScriptPath, HelperToolFixture::hangingScript(pids)));

    QElapsedTimer clock;
    {
        auto rig = std::make_unique<Rig>(); // half-hour and one-minute time-outs
        const QString good = path("good.apk");
        rig->send([good](LogicalProcessThread* c) { c->startCheckFileSlot({good}, kChid); });
        // Both tools are running.
        const auto started = [&pids] {
            QFile file(pids);
            return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
        };
        QTRY_COMPARE_WITH_TIMEOUT(started(), 2, 30000);
        clock.start();
    }
    QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));

    QFile file(pids);
    QVERIFY(file.open(QIODevice::ReadOnly));
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            QVERIFY2(!HelperToolFixture::processRunning(line.trimmed().toLongLong()), line.constData());
    }
}

QTEST_GUILESS_MAIN(tst_filecheck)
#include "tst_filecheck.moc"
