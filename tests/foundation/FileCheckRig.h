#pragma once

// What the tests of the file-check coordinator share: the coordinator on a
// thread of its own as a page runs it, every answer it gives, the packages it
// checks (built once per program, with the stand-in tools below the working
// folder), and a check tool played by a script.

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

namespace filecheck {

inline const QString kChid = QStringLiteral("1234");
inline const QString kSecid = QStringLiteral("sec-abc");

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

inline QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// As a home page whose "basicinfo" failed leaves it: no secid written.
inline void forgetAccountSecid()
{
    QWriteLocker locker(&g_loginValuesLock);
    g_loginValues.remove(QStringLiteral("secid"));
}

// Sends `file` to the entry slot named `slot` ("start", "ios", "ios nosdk",
// "fasten", "batchwin", "add", "add nosdk"), as the pages send theirs.
inline void sendTo(Rig& rig, const QString& slot, const QString& file)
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
inline bool scriptOneTool(const QString& dir, const QString& tool, const QByteArray& script)
{
    const QString played = tool == "ziptest" ? g_zipTestPath : g_pyScriptPath;
    const QString other = tool == "ziptest" ? g_pyScriptPath : g_zipTestPath;
    return QDir().mkpath(dir + "/data/CheckApk")
        && QFile::link(HelperToolFixture::standInPath(other.section('/', -1)), dir + other)
        && HelperToolFixture::installScript(dir, played, script);
}

} // namespace filecheck

using namespace filecheck;

class FileCheckFixture
{
protected:
    // initTestCase() and cleanup() of a test of the coordinator.
    void setUpPackages();
    void tearDownCase();

    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Expected answers: "%1" stands for the full path of `file`.
    QStringList expand(const QStringList& answers, const QString& file) const;
    void apk(const QString& name, const ApkFixtureBuilder& builder);
    void ipa(const QString& name, const IpaFixtureBuilder& builder);

    TempWorkDir m_dir;
    QByteArray m_marker;
};

inline void FileCheckFixture::setUpPackages()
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

inline void FileCheckFixture::tearDownCase()
{
    setHelperToolRunHookForTesting(nullptr);
    // What a scripted probe said of a fixture's digest is no digest of it.
    FileMd5Cache::instance().clear();
    setLoginValue(QStringLiteral("secid"), kSecid);
}

inline void FileCheckFixture::apk(const QString& name, const ApkFixtureBuilder& builder)
{
    QString error;
    QVERIFY2(builder.build(path(name), &error), qPrintable(name + ": " + error));
}

inline void FileCheckFixture::ipa(const QString& name, const IpaFixtureBuilder& builder)
{
    QString error;
    QVERIFY2(builder.build(path(name), &error), qPrintable(name + ": " + error));
}

inline QStringList FileCheckFixture::expand(const QStringList& answers, const QString& file) const
{
    QStringList result;
    for (const QString& answer : answers)
        result << QString(answer).replace(QLatin1String("%1"), path(file));
    return result;
}
