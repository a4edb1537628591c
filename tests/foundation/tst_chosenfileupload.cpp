// What the upload dialogs run for a chosen file, against the stand-in with the
// helper-tool stand-ins: the check refuses or passes the file, a passed or
// unchecked file goes up in pieces, and its end leaves a file id or the text
// to show, and the object idle again. A file that another page's upload keeps
// from starting waits for it and then goes up, unchecked again. Signals of an
// upload that is not the running one change nothing.

#include "foundation/ServerUrls.h"
#include "foundation/net/Http.h"
#include "foundation/net/NetworkSettings.h"
#include "foundation/transfer/ChosenFileUpload.h"
#include "foundation/transfer/FileMd5Cache.h"
#include "foundation/transfer/FileStamp.h"
#include "foundation/transfer/UploadEnd.h"
#include "foundation/transfer/UploadState.h"
#include "support/ApkFixtureBuilder.h"
#include "support/DevService.h"
#include "support/FileModes.h"
#include "support/HeldRequest.h"
#include "support/HelperToolFixture.h"
#include "support/HelperToolRuns.h"
#include "support/Patience.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/UploadPageStub.h"
#include "support/UploadedFiles.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

const QString kChid = QStringLiteral("80001");
const QString kSecid = QStringLiteral("sec-80001");
constexpr int kApkIndex = 3;
constexpr int kObbIndex = 9;
constexpr int kEndMs = 60000;

// Everything the object told, in order, as "signal:arguments".
class Recorder : public QObject
{
public:
    explicit Recorder(ChosenFileUpload* upload)
    {
        connect(upload, &ChosenFileUpload::checkRefused, this,
                [this](const QString& text) { events << "refused:" + text; });
        connect(upload, &ChosenFileUpload::uploadStarted, this, [this](int index, const QString& path) {
            events << QStringLiteral("started:%1:%2").arg(index).arg(QFileInfo(path).fileName());
        });
        connect(upload, &ChosenFileUpload::uploaded, this,
                [this](int index, const QString& fileId) { events << QStringLiteral("uploaded:%1").arg(index); ids << fileId; });
        connect(upload, &ChosenFileUpload::uploadWaiting, this, [this](int index, const QString& path, const QString& text) {
            events << QStringLiteral("waiting:%1:%2:%3").arg(index).arg(QFileInfo(path).fileName(), text);
        });
        connect(upload, &ChosenFileUpload::uploadFailed, this, [this](int index, const QString& text) {
            events << QStringLiteral("failed:%1:%2").arg(index).arg(text);
        });
        connect(upload, &ChosenFileUpload::pieceProgress, this,
                [this](int pieceIndex, int index, qint64 count) { progress << QStringLiteral("%1:%2/%3").arg(index).arg(pieceIndex).arg(count); });
    }
    QStringList events;
    QStringList ids;
    QStringList progress;
};

} // namespace

class tst_chosenfileupload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void uploadEnds_data();
    void uploadEnds();
    void refusedDigestIsTakenAgain();
    void fileWaitsForOtherPagesUpload_data();
    void fileWaitsForOtherPagesUpload();
    void fileChangedDuringItsUploadIsNotJoined_data();
    void fileChangedDuringItsUploadIsNotJoined();
    void damagedArchiveIsRefused_data();
    void damagedArchiveIsRefused();
    void checkedPackageGoesUpWithItsNosdk();
    void choosingAgainDropsTheFileId();
    void signalsOfNoRunningUploadChangeNothing();

private:
    QString patternFile(const QString& name, qint64 size);
    // The merge requests that reached the stand-in since the journal was cleared.
    int merges() const;

    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
    int m_next = 0;
};

void tst_chosenfileupload::initTestCase()
{
    m_work = std::make_unique<TempWorkDir>();
    QVERIFY(HelperToolFixture::installStandIns(m_work->path()));
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    QVERIFY(signInForTest(*m_service, {{"plat", "a"}, {"main_chid", kChid}, {"secid", kSecid}}));
    setPieceRetries(1);
    setPieceRetryDelayMs(10);
}

void tst_chosenfileupload::init()
{
    QVERIFY(m_service->clearFaults());
    m_service->clearJournal();
}

void tst_chosenfileupload::cleanupTestCase()
{
    setPieceRetries(-1);
    setPieceRetryDelayMs(0);
    m_service.reset();
    m_work.reset();
}

QString tst_chosenfileupload::patternFile(const QString& name, qint64 size)
{
    const QString path = m_work->filePath(QStringLiteral("%1-%2").arg(++m_next).arg(name));
    return uploadedfiles::writePatternFile(path, size, quint32(m_next)) ? path : QString();
}

int tst_chosenfileupload::merges() const
{
    int count = 0;
    for (const QJsonObject& line : m_service->journal(QStringLiteral("uploadfile.php")))
        count += line.value("action").toString() == QLatin1String("chunksMerge") ? 1 : 0;
    return count;
}

void tst_chosenfileupload::uploadEnds_data()
{
    QTest::addColumn<QString>("faultKey");
    QTest::addColumn<QJsonObject>("fault");   // empty: none
    QTest::addColumn<QString>("event");

    const QString merge = QStringLiteral("uploadfile.php:chunksMerge");
    QTest::newRow("uploaded") << merge << QJsonObject() << "uploaded:9";
    QTest::newRow("merge refused") << merge << QJsonObject {{"reply", QJsonObject {{"code", "5"}, {"msg", "文件校验失败"}}}}
                                   << "failed:9:文件校验失败";
    QTest::newRow("merge dropped") << merge << QJsonObject {{"drop", true}} << "failed:9:请检查网络是否断开";
    QTest::newRow("merge without file id") << merge << QJsonObject {{"reply", QJsonObject {{"code", 0}, {"msg", "ok"}}}}
                                           << "failed:9:上传完成，但服务器没有返回文件编号，请重新上传";
    // The server answered: its HTTP status is named, with its message where it sent one.
    QTest::newRow("merge answered with HTTP 500 and a message")
        << merge << QJsonObject {{"status", 500}, {"reply", QJsonObject {{"code", 1}, {"msg", "分片合并失败"}}}}
        << "failed:9:服务器内部出错（HTTP 500 Internal Server Error）：分片合并失败";
    QTest::newRow("merge answered with HTTP 500, not JSON")
        << merge << QJsonObject {{"status", 500}, {"malformed", "<html>Internal Server Error</html>"}}
        << "failed:9:服务器内部出错（HTTP 500 Internal Server Error）。";
    QTest::newRow("pieces answered with HTTP 500 until the retries run out")
        << "uploadfile.php:piece" << QJsonObject {{"status", 500}}
        << "failed:9:分片上传失败。服务器内部出错（HTTP 500 Internal Server Error）：injected HTTP error";
    QTest::newRow("pieces refused until the retries run out")
        << "uploadfile.php:piece" << QJsonObject {{"reply", QJsonObject {{"code", 3}, {"msg", "磁盘已满"}, {"data", ""}}}}
        << "failed:9:分片上传被服务器拒绝：磁盘已满";
    // Its read permission taken once chosen: this machine's to mend, in the
    // words of a file that stops being readable while it goes up, naming
    // the file ({path}) and what to do.
    QTest::newRow("file unreadable") << "unreadable" << QJsonObject()
                                     << "failed:9:文件 {path} 未能上传：文件无法读取（没有读取权限），上传已停止。\n\n"
                                        "处理后重新选择该文件即可。";
}

void tst_chosenfileupload::uploadEnds()
{
    QFETCH(QString, faultKey);
    QFETCH(QJsonObject, fault);
    QFETCH(QString, event);
    const QString path = patternFile("ends.obb", 6 * 1024 * 1024);
    event.replace(QStringLiteral("{path}"), path);
    if (!fault.isEmpty())
        QVERIFY(m_service->setFault(faultKey, fault));
    // Root meets the file's mode too; before the object starts its runner.
    FileModesObeyed obeyed;
    QVERIFY(obeyed.isActive());
    const bool unreadable = faultKey == QLatin1String("unreadable");
    if (unreadable)
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    const auto readable = qScopeGuard([path] { QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner); });

    ChosenFileUpload upload(ChosenFileUpload::NewChannelCheck, kChid, QStringLiteral("Test"));
    Recorder told(&upload);
    upload.upload(path, kObbIndex, QStringLiteral("9"));
    QVERIFY(upload.isUploading());
    QVERIFY(!upload.isIdle());
    QCOMPARE(upload.busyText(), QStringLiteral("文件正在上传中请稍等..."));
    QVERIFY(!upload.readyToSave());
    QTRY_VERIFY_WITH_TIMEOUT(told.events.size() == 2, kEndMs);
    QCOMPARE(told.events, (QStringList {QStringLiteral("started:9:%1").arg(QFileInfo(path).fileName()), event}));
    QVERIFY(upload.isIdle());
    QVERIFY(upload.busyText().isEmpty());
    // Counted pieces of this upload came through, under its index.
    if (faultKey.endsWith(QLatin1String("chunksMerge"))) {
        QVERIFY(!told.progress.isEmpty());
        QVERIFY(told.progress.first().startsWith("9:"));
    }

    const bool uploaded = fault.isEmpty() && !unreadable;
    QCOMPARE(upload.readyToSave(), uploaded);
    QVERIFY(upload.fileId(kApkIndex).isEmpty());
    if (uploaded) {
        QCOMPARE(upload.fileId(kObbIndex), told.ids.first());
        QCOMPARE(uploadedfiles::storedMd5(*m_service, upload.fileId(kObbIndex)), uploadedfiles::md5Of(path));
        QCOMPARE(uploadedfiles::record(*m_service, upload.fileId(kObbIndex)).value("part").toString(), QStringLiteral("9"));
    } else {
        QVERIFY(upload.fileId(kObbIndex).isEmpty());
    }
}

// A digest that the check remembered and the service then refused is taken
// again from the file for the next try, which then passes.
void tst_chosenfileupload::refusedDigestIsTakenAgain()
{
    const QString path = patternFile("digest.obb", 300000);
    FileMd5Cache::instance().remember(path, FileStamp::of(path), QString(32, QLatin1Char('a')));
    QCOMPARE(FileMd5Cache::instance().cached(path), QString(32, QLatin1Char('a')));

    ChosenFileUpload upload(ChosenFileUpload::NewChannelCheck, kChid, QStringLiteral("Test"));
    Recorder told(&upload);
    upload.upload(path, kObbIndex, QStringLiteral("9"));
    QTRY_VERIFY_WITH_TIMEOUT(told.events.size() == 2, kEndMs);
    QVERIFY2(told.events.last().startsWith("failed:9:"), qPrintable(told.events.last()));
    QVERIFY(FileMd5Cache::instance().cached(path).isEmpty());

    upload.upload(path, kObbIndex, QStringLiteral("9"));
    QTRY_VERIFY_WITH_TIMEOUT(told.events.size() == 4, kEndMs);
    QCOMPARE(told.events.last(), QStringLiteral("uploaded:9"));
    QCOMPARE(uploadedfiles::storedMd5(*m_service, upload.fileId(kObbIndex)), uploadedfiles::md5Of(path));
}

void tst_chosenfileupload::fileWaitsForOtherPagesUpload_data()
{
    QTest::addColumn<bool>("checked");   // an APK that the check passes; else an OBB that goes up unchecked
    QTest::addColumn<bool>("running");   // the other upload runs (its piece checks held); else its start waits in its runner
    QTest::addColumn<bool>("closes");    // the object goes while its file waits
    // What becomes of the checked file while it waits: "" nothing, "other
    // channel" another channel's package takes its place, "rewritten" other
    // bytes of the same size.
    QTest::addColumn<QString>("replaced");

    QTest::newRow("checked APK, another page's start") << true << false << false << "";
    QTest::newRow("checked APK, another page's upload running") << true << true << false << "";
    QTest::newRow("OBB, another page's start") << false << false << false << "";
    QTest::newRow("checked APK, closed while it waits") << true << false << true << "";
    QTest::newRow("checked APK replaced by another channel's, another page's start")
        << true << false << false << "other channel";
    QTest::newRow("checked APK rewritten, another page's upload running") << true << true << false << "rewritten";
}

// Another page's upload is no fault of this file: the checked file and its
// digest are kept, the object says that it waits, and the file goes up once
// the other upload has ended, without a second check. Only the file the
// check passed goes up: one replaced or rewritten while it waits fails with
// the note that it changed, and nothing of it reaches the service.
void tst_chosenfileupload::fileWaitsForOtherPagesUpload()
{
    QFETCH(bool, checked);
    QFETCH(bool, running);
    QFETCH(bool, closes);
    QFETCH(QString, replaced);
    const int index = checked ? kApkIndex : kObbIndex;
    QString path;
    if (checked) {
        QVERIFY2(ApkFixtureBuilder::toolsAvailable(), "aapt and the framework resources are needed");
        path = m_work->filePath(QStringLiteral("waits%1.apk").arg(++m_next));
        QString error;
        QVERIFY2(ApkFixtureBuilder::movaneApk(kChid, QStringLiteral("store01"), kSecid).setVersion(8, "1.8").build(path, &error),
                 qPrintable(error));
    } else {
        path = patternFile("waits.obb", 300000);
    }
    const QString name = QFileInfo(path).fileName();
    HelperToolRuns tools;

    UploadPageStub elsewhere(kChid);
    std::unique_ptr<HeldRequest> pieceChecks;
    if (running) {
        pieceChecks = std::make_unique<HeldRequest>(*m_service, QStringLiteral("uploadfile.php"), QStringLiteral("chunkCheck"));
        QVERIFY(pieceChecks->isSet());
        QVERIFY(elsewhere.start(patternFile("other.bin", 300000), "3", 0, g_urlUploadFile, kChid) > 0);
        QVERIFY(pieceChecks->waitForArrival());
        QVERIFY(upload::isRunning());
    } else {
        QVERIFY(elsewhere.startHeld(m_work->filePath(QStringLiteral("other%1.bin").arg(++m_next)), g_urlUploadFile, kChid));
    }

    auto upload = std::make_unique<ChosenFileUpload>(checked ? ChosenFileUpload::NewVersionCheck
                                                             : ChosenFileUpload::NewChannelCheck,
                                                     kChid, QStringLiteral("Test"));
    Recorder told(upload.get());
    if (checked)
        upload->checkThenUpload(path, index, QStringLiteral("3"));
    else
        upload->upload(path, index, QStringLiteral("9"));
    const QString waiting = QStringLiteral("另一个文件正在上传，等它上传结束后此文件会自动开始上传...");
    QTRY_VERIFY_WITH_TIMEOUT(!told.events.isEmpty(), kEndMs);
    QCOMPARE(told.events, QStringList {QStringLiteral("waiting:%1:%2:%3").arg(index).arg(name, waiting)});
    QVERIFY(upload->isWaiting());
    QVERIFY(upload->isUploading());
    QVERIFY(!upload->isIdle());
    QCOMPARE(upload->busyText(), waiting);
    QVERIFY(!upload->readyToSave());
    if (checked)
        QCOMPARE(FileMd5Cache::instance().cached(path), uploadedfiles::md5Of(path));

    const QString checkedMd5 = uploadedfiles::md5Of(path);
    if (replaced == QLatin1String("other channel")) {
        const QString other = m_work->filePath(QStringLiteral("otherchannel%1.apk").arg(++m_next));
        QString error;
        QVERIFY2(ApkFixtureBuilder::movaneApk(QStringLiteral("80002"), QStringLiteral("store02"), kSecid)
                     .setVersion(9, "1.9")
                     .build(other, &error),
                 qPrintable(error));
        QVERIFY(uploadedfiles::replaceWith(path, other));
    } else if (replaced == QLatin1String("rewritten")) {
        QVERIFY(uploadedfiles::rewriteInPlace(path));
    }
    const QString nowMd5 = uploadedfiles::md5Of(path);
    QCOMPARE(nowMd5 != checkedMd5, !replaced.isEmpty());

    if (closes)
        upload.reset();
    if (running) {
        pieceChecks->release();
        QVERIFY(elsewhere.waitForFinish());
        QCOMPARE(elsewhere.finishes.first().kind, int(UploadEnd::Uploaded));
    } else {
        QVERIFY(elsewhere.finishHeld(*m_service));
    }
    if (closes) {
        // Nothing of the given-up file went up, and the pipeline is free:
        // the same file goes up at once for the next one who chooses it.
        ChosenFileUpload next(ChosenFileUpload::NewVersionCheck, kChid, QStringLiteral("Test"));
        Recorder nextTold(&next);
        next.upload(path, kApkIndex, QStringLiteral("3"));
        QTRY_VERIFY_WITH_TIMEOUT(nextTold.events.size() == 2, kEndMs);
        QCOMPARE(nextTold.events, (QStringList {"started:3:" + name, "uploaded:3"}));
        QCOMPARE(merges(), 2);
        return;
    }

    QTRY_VERIFY_WITH_TIMEOUT(told.events.size() == 3, kEndMs);
    if (!replaced.isEmpty()) {
        QCOMPARE(told.events.mid(1),
                 (QStringList {QStringLiteral("started:%1:%2").arg(index).arg(name),
                               QStringLiteral("failed:%1:%2").arg(index).arg(uploadedfiles::changedSinceCheckText(path))}));
        QVERIFY(upload->isIdle());
        QVERIFY(upload->fileId(index).isEmpty());
        QVERIFY(!upload->readyToSave());
        // Only the other page's file reached the service: not a piece, a
        // check or a merge of either version of this one.
        QCOMPARE(merges(), 1);
        const QStringList digests = uploadedfiles::journalledDigests(*m_service);
        QVERIFY(!digests.isEmpty());
        QVERIFY(!digests.contains(nowMd5));
        QVERIFY(!digests.contains(checkedMd5));
        QCOMPARE(tools.count(QStringLiteral("py_script")), 1);
        return;
    }
    QCOMPARE(told.events.mid(1), (QStringList {QStringLiteral("started:%1:%2").arg(index).arg(name),
                                               QStringLiteral("uploaded:%1").arg(index)}));
    QVERIFY(upload->isIdle());
    QVERIFY(!upload->isWaiting());
    QVERIFY(upload->readyToSave());
    QCOMPARE(uploadedfiles::storedMd5(*m_service, upload->fileId(index)), uploadedfiles::md5Of(path));
    QCOMPARE(merges(), 2);
    // Checked once: the probe read the package before the wait, and not again.
    QCOMPARE(tools.count(QStringLiteral("py_script")), checked ? 1 : 0);
}

void tst_chosenfileupload::fileChangedDuringItsUploadIsNotJoined_data()
{
    QTest::addColumn<bool>("checked"); // an APK that the check passes; else an OBB that goes up unchecked
    QTest::newRow("checked APK") << true;
    QTest::newRow("unchecked OBB") << false;
}

// The file changes after the runner has cut its piece and while the piece's
// check waits for the service: the piece holds bytes of the file as it was,
// the file is another. The pieces are not joined, the upload fails with the
// note that the file changed, and no file id is left.
void tst_chosenfileupload::fileChangedDuringItsUploadIsNotJoined()
{
    QFETCH(bool, checked);
    QString path;
    if (checked) {
        QVERIFY2(ApkFixtureBuilder::toolsAvailable(), "aapt and the framework resources are needed");
        path = m_work->filePath(QStringLiteral("during%1.apk").arg(++m_next));
        QString error;
        QVERIFY2(ApkFixtureBuilder::movaneApk(kChid, QStringLiteral("store01"), kSecid).build(path, &error),
                 qPrintable(error));
    } else {
        path = patternFile("during.obb", 300000);
    }
    const int index = checked ? kApkIndex : kObbIndex;

    ChosenFileUpload upload(ChosenFileUpload::NewVersionCheck, kChid, QStringLiteral("Test"));
    Recorder told(&upload);
    HeldRequest pieceCheck(*m_service, QStringLiteral("uploadfile.php"), QStringLiteral("chunkCheck"), 1);
    QVERIFY(pieceCheck.isSet());
    bool rewritten = false;
    pieceCheck.whenArrived([&rewritten, path] { rewritten = uploadedfiles::rewriteInPlace(path); });
    if (checked)
        upload.checkThenUpload(path, index, QStringLiteral("3"));
    else
        upload.upload(path, index, QStringLiteral("9"));

    QTRY_VERIFY_WITH_TIMEOUT(told.events.size() == 2, kEndMs);
    QVERIFY(rewritten);
    const QString note =
        checked ? uploadedfiles::changedSinceCheckText(path) : uploadedfiles::changedDuringUploadText(path);
    QCOMPARE(told.events, (QStringList {QStringLiteral("started:%1:%2").arg(index).arg(QFileInfo(path).fileName()),
                                        QStringLiteral("failed:%1:%2").arg(index).arg(note)}));
    QVERIFY(upload.isIdle());
    QVERIFY(upload.fileId(index).isEmpty());
    QVERIFY(!upload.readyToSave());
    QCOMPARE(merges(), 0);
}

void tst_chosenfileupload::damagedArchiveIsRefused_data()
{
    QTest::addColumn<int>("check");
    QTest::newRow("new channel") << int(ChosenFileUpload::NewChannelCheck);
    QTest::newRow("new version") << int(ChosenFileUpload::NewVersionCheck);
    QTest::newRow("IPA") << int(ChosenFileUpload::IpaCheck);
}

void tst_chosenfileupload::damagedArchiveIsRefused()
{
    QFETCH(int, check);
    const QString name = QStringLiteral("damaged%1.zip").arg(++m_next);
    QVERIFY(m_work->writeFile(name, QByteArray("PK\x03\x04 not really a zip")));
    const QString path = m_work->filePath(name);

    ChosenFileUpload upload(ChosenFileUpload::Check(check), kChid, QStringLiteral("Test"));
    Recorder told(&upload);
    upload.checkThenUpload(path, kApkIndex, QStringLiteral("3"));
    QVERIFY(upload.isChecking());
    QCOMPARE(upload.busyText(), QStringLiteral("文件正在检查中请稍等..."));
    QTRY_VERIFY_WITH_TIMEOUT(!told.events.isEmpty(), kEndMs);
    QCOMPARE(told.events, QStringList {QStringLiteral("refused:文件 %1 损坏，请检查文件后再上传").arg(path)});
    QVERIFY(upload.isIdle());
    QVERIFY(m_service->journal(QStringLiteral("uploadfile.php")).isEmpty());
}

void tst_chosenfileupload::checkedPackageGoesUpWithItsNosdk()
{
    QVERIFY2(ApkFixtureBuilder::toolsAvailable(), "aapt and the framework resources are needed");
    const QString path = m_work->filePath(QStringLiteral("checked.apk"));
    QString error;
    QVERIFY2(ApkFixtureBuilder::movaneApk(kChid, QStringLiteral("store01"), kSecid)
                 .setVersion(7, QStringLiteral("1.7"))
                 .build(path, &error),
             qPrintable(error));

    ChosenFileUpload upload(ChosenFileUpload::NewVersionCheck, kChid, QStringLiteral("Test"));
    Recorder told(&upload);
    upload.checkThenUpload(path, kApkIndex, QStringLiteral("3"));
    QTRY_VERIFY_WITH_TIMEOUT(told.events.size() == 2, kEndMs);
    QCOMPARE(told.events, (QStringList {QStringLiteral("started:3:checked.apk"), QStringLiteral("uploaded:3")}));
    const QJsonObject stored = uploadedfiles::record(*m_service, upload.fileId(kApkIndex));
    QCOMPARE(stored.value("part").toString(), QStringLiteral("3"));
    QCOMPARE(stored.value("chid").toString(), kChid);
    QCOMPARE(stored.value("nosdk").toVariant().toInt(), upload.nosdk());
    QVERIFY(upload.readyToSave());
}

void tst_chosenfileupload::choosingAgainDropsTheFileId()
{
    const QString first = patternFile("first.obb", 1000);
    ChosenFileUpload upload(ChosenFileUpload::NewChannelCheck, kChid, QStringLiteral("Test"));
    Recorder told(&upload);
    upload.upload(first, kObbIndex, QStringLiteral("9"));
    QTRY_VERIFY_WITH_TIMEOUT(told.events.size() == 2, kEndMs);
    QVERIFY(!upload.fileId(kObbIndex).isEmpty());

    // Another file under the same index: the first one's id is gone at once,
    // and nothing can be saved while the new one is under way.
    HeldRequest merge(*m_service, QStringLiteral("uploadfile.php"), QStringLiteral("chunksMerge"), 1);
    QVERIFY(merge.isSet());
    upload.upload(patternFile("second.obb", 1000), kObbIndex, QStringLiteral("9"));
    QVERIFY(upload.fileId(kObbIndex).isEmpty());
    QVERIFY(!upload.readyToSave());
    QTRY_VERIFY_WITH_TIMEOUT(merge.arrived() >= 1, kEndMs);
    merge.release();
    QTRY_VERIFY_WITH_TIMEOUT(told.events.size() == 4, kEndMs);
    QVERIFY(upload.readyToSave());
    QCOMPARE(upload.fileId(kObbIndex), told.ids.last());
    QVERIFY(told.ids.first() != told.ids.last());
}

void tst_chosenfileupload::signalsOfNoRunningUploadChangeNothing()
{
    ChosenFileUpload upload(ChosenFileUpload::NewChannelCheck, kChid, QStringLiteral("Test"));
    Recorder told(&upload);
    // Nothing runs: a counted piece or an end is not this object's.
    emit upload.http()->pieceProgressSig(1, kObbIndex, 3);
    emit upload.http()->Signal_Finish(kObbIndex, nullptr);
    QVERIFY(told.progress.isEmpty());
    QVERIFY(told.events.isEmpty());
    QVERIFY(upload.isIdle());

    // An upload under index 9 runs (its merge held): another index is not it.
    HeldRequest merge(*m_service, QStringLiteral("uploadfile.php"), QStringLiteral("chunksMerge"), 1);
    QVERIFY(merge.isSet());
    upload.upload(patternFile("held.obb", 1000), kObbIndex, QStringLiteral("9"));
    QTRY_VERIFY_WITH_TIMEOUT(merge.arrived() >= 1, kEndMs);
    emit upload.http()->pieceProgressSig(1, kApkIndex, 3);
    emit upload.http()->Signal_Finish(kApkIndex, nullptr);
    QVERIFY(upload.isUploading());
    QVERIFY(!told.progress.contains(QStringLiteral("3:1/3")));
    QCOMPARE(told.events.size(), 1);
    merge.release();
    QTRY_VERIFY_WITH_TIMEOUT(told.events.size() == 2, kEndMs);
    QCOMPARE(told.events.last(), QStringLiteral("uploaded:9"));
}

QTEST_MAIN(tst_chosenfileupload)
#include "tst_chosenfileupload.moc"
