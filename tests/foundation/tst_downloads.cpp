// The downloads of the request layer against the local stand-in service
// (Http's DownLoad, DownLoadFile and startDownLoad, http::download,
// QHttpDownloader): complete files, failures that leave nothing behind, time
// limits, progress, and a download abandoned with its object.

#include "foundation/Helpers.h"
#include "foundation/net/FileTransfer.h"
#include "foundation/net/Http.h"
#include "foundation/net/HttpDownload.h"
#include "foundation/net/QHttpDownloader.h"
#include "support/DevService.h"
#include "support/FileModes.h"
#include "support/HeldRequest.h"
#include "support/LogCapture.h"
#include "support/Patience.h"
#include "support/Rescue.h"
#include "support/SmallDisk.h"
#include "support/TempWorkDir.h"
#include "support/ZipFixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <memory>

#include <sys/stat.h>

namespace {

constexpr int kFileSize = 3 * 1024 * 1024 + 17;
constexpr int kLongWaitMs = 60000;

// Before any thread starts: full and read-only disks are tmpfs mounts of the
// program's own.
const bool g_ownMounts = SmallDisk::enterOwnMounts();

// What one download reported.
struct Outcome {
    bool ok = false;
    int code = 0;       // 0 for http::download, which has no code
    QString text;
    int ends = 0;       // Signal_Downed / DownLoadEnded / finished() count
    bool answered = true;
};

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Everything in the folder, to see that no temporary file stays behind.
QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// None of the transfers of `owner` is under way: a transfer reports its end
// once, while it runs, so nothing of them can report any more.
bool nothingUnderWay(const QObject& owner)
{
    const QList<FileTransfer*> transfers = owner.findChildren<FileTransfer*>();
    return std::none_of(transfers.cbegin(), transfers.cend(), [](const FileTransfer* t) { return t->isRunning(); });
}

} // namespace

class tst_downloads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void completeFileReplacesTheTarget_data();
    void completeFileReplacesTheTarget();
    void downloadedFileHasTheUsersMode_data();
    void downloadedFileHasTheUsersMode();
    void failedTransferLeavesNoFile_data();
    void failedTransferLeavesNoFile();
    void unwritableTargetIsToldInChinese_data();
    void unwritableTargetIsToldInChinese();
    void downLoadTimeLimitAbortsTheTransfer();
    void startDownLoadEndsByItsLimitOrWithItsObject();
    void silenceLimitCountsSilenceOnly();
    void progressIsReportedAndLogged();
    void oneDownloaderEndsEachTransferOnce();
    void textLiteralIsAChannelId();

private:
    Outcome run(const QString& operation, const QString& url, const QString& path, int timeoutMs = kLongWaitMs);
    QString fileUrl(const QString& name) const { return m_service->url(QStringLiteral("files/") + name); }

    std::unique_ptr<DevService> m_service;
    QByteArray m_payload;
};

void tst_downloads::initTestCase()
{
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    m_payload = ZipFixtures::markerBytes(kFileSize, 42);
    const QString files = m_service->statePath() + QStringLiteral("/files");
    QVERIFY(QDir().mkpath(files));
    QFile file(files + QStringLiteral("/payload.bin"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(m_payload), qint64(m_payload.size()));
}

void tst_downloads::init()
{
    QVERIFY(m_service->clearFaults());
    m_service->clearJournal();
}

Outcome tst_downloads::run(const QString& operation, const QString& url, const QString& path, int timeoutMs)
{
    Outcome outcome;
    if (operation == QLatin1String("DownLoad") || operation == QLatin1String("DownLoadFile")) {
        Http http(true, nullptr);
        QSignalSpy downed(&http, &Http::Signal_Downed);
        outcome.ok = operation == QLatin1String("DownLoad") ? http.DownLoad(url, path, 7, timeoutMs)
                                                            : http.DownLoadFile(url, path);
        outcome.code = http.downloadErrorCode();
        outcome.text = http.downloadErrorString();
        outcome.ends = downed.count();
        if (outcome.ok == http.downloadFailed())
            outcome.answered = false; // the flag must agree with the result
        if (operation == QLatin1String("DownLoad") && !downed.isEmpty() && downed.first().at(0).toInt() != 7)
            outcome.answered = false;
    } else if (operation == QLatin1String("startDownLoad")) {
        Http http(true, nullptr);
        QSignalSpy downed(&http, &Http::Signal_Downed);
        QSignalSpy ended(&http, &Http::DownLoadEnded);
        http.startDownLoad(url, path, 7, timeoutMs);
        // The end never comes from within startDownLoad().
        if (!ended.isEmpty())
            outcome.answered = false;
        if (!ended.wait(timeoutMs + 30000)) {
            outcome.answered = false;
            return outcome;
        }
        QCoreApplication::processEvents();
        outcome.ok = ended.first().at(0).toBool();
        outcome.code = http.downloadErrorCode();
        outcome.text = http.downloadErrorString();
        outcome.ends = ended.count();
        if (outcome.ok == http.downloadFailed() || downed.count() != 1 || downed.first().at(0).toInt() != 7)
            outcome.answered = false;
    } else if (operation == QLatin1String("http::download")) {
        outcome.ok = http::download(url, path, 3, &outcome.text);
        outcome.ends = 1;
    } else {
        QHttpDownloader downloader;
        QSignalSpy finished(&downloader, &QHttpDownloader::finished);
        downloader.download(url, path, QStringLiteral("tag-md5"));
        // finished() never comes from within download().
        if (!finished.isEmpty())
            outcome.answered = false;
        if (!finished.wait(timeoutMs + 30000)) {
            outcome.answered = false;
            return outcome;
        }
        if (!nothingUnderWay(downloader))
            outcome.answered = false;
        outcome.ends = finished.count();
        const QList<QVariant> args = finished.first();
        outcome.code = args.at(2).toInt();
        outcome.ok = outcome.code == 0;
        outcome.text = downloader.errorString();
        if (args.at(0).toString() != QLatin1String("tag-md5") || args.at(1).toString() != path)
            outcome.answered = false;
    }
    return outcome;
}

void tst_downloads::completeFileReplacesTheTarget_data()
{
    QTest::addColumn<QString>("operation");
    for (const char* op : {"DownLoad", "DownLoadFile", "startDownLoad", "http::download", "QHttpDownloader"})
        QTest::newRow(op) << QString::fromLatin1(op);
}

// An older file at the target is replaced, never appended to.
void tst_downloads::completeFileReplacesTheTarget()
{
    QFETCH(QString, operation);
    TempWorkDir dir;
    QVERIFY(dir.writeFile("out/payload.bin", "an older download that must not stay in front"));
    const QString target = dir.filePath("out/payload.bin");

    const Outcome outcome = run(operation, fileUrl("payload.bin"), target);
    QVERIFY(outcome.answered);
    QVERIFY2(outcome.ok, qPrintable(outcome.text));
    QCOMPARE(outcome.code, 0);
    QCOMPARE(outcome.ends, 1);
    QCOMPARE(readAll(target).size(), m_payload.size());
    QVERIFY(readAll(target) == m_payload);
    QCOMPARE(folderEntries(dir.filePath("out")), QStringList {"payload.bin"});
}

void tst_downloads::downloadedFileHasTheUsersMode_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("olderMode"); // mode of a file already at the target; -1: none
    QTest::addColumn<int>("mode");

    for (const char* op : {"DownLoad", "DownLoadFile", "startDownLoad", "http::download", "QHttpDownloader"}) {
        const QString name = QString::fromLatin1(op);
        QTest::addRow("%s: umask 022", op) << name << 0022 << -1 << 0644;
        QTest::addRow("%s: umask 002", op) << name << 0002 << -1 << 0664;
        QTest::addRow("%s: umask 077", op) << name << 0077 << -1 << 0600;
        // An older download keeps the mode the user gave it, less execute bits.
        QTest::addRow("%s: over an older rwx file", op) << name << 0022 << 0750 << 0640;
    }
}

// Results and packages are the user's files: the mode any file of the user
// gets, with no execute bit.
void tst_downloads::downloadedFileHasTheUsersMode()
{
    QFETCH(QString, operation);
    QFETCH(int, umask);
    QFETCH(int, olderMode);
    QFETCH(int, mode);

    TempWorkDir dir;
    const QString target = dir.filePath("out/payload.bin");
    if (olderMode >= 0) {
        QVERIFY(dir.writeFile("out/payload.bin", "an older download"));
        QVERIFY(::chmod(QFile::encodeName(target).constData(), mode_t(olderMode)) == 0);
    } else {
        QVERIFY(QDir().mkpath(dir.filePath("out")));
    }
    ScopedUmask mask {mode_t(umask)};
    const Outcome outcome = run(operation, fileUrl("payload.bin"), target);
    QVERIFY2(outcome.ok, qPrintable(outcome.text));
    QCOMPARE(QString::number(fileMode(target), 8), QString::number(mode, 8));
}

void tst_downloads::failedTransferLeavesNoFile_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("fault");      // JSON for files:payload.bin, or empty
    QTest::addColumn<QString>("url");        // empty: the payload's address
    QTest::addColumn<bool>("olderFile");     // a file already at the target
    QTest::addColumn<bool>("missingFolder"); // the target's folder does not exist
    QTest::addColumn<int>("code");           // expected code (not for http::download)

    const QString drop = QStringLiteral(R"({"drop": true})");
    const QString notFound = QStringLiteral(R"({"status": 404})");
    // A refusal or an overloaded service answers a body of its own (a line
    // of text, or a JSON reply): it is never the file.
    struct Refusal {
        const char* name;
        const char* fault;
        int code;
    };
    const Refusal refusals[] = {
        {"HTTP 403", R"({"status": 403})", QNetworkReply::ContentAccessDenied},
        {"HTTP 403 with a JSON body", R"({"status": 403, "reply": {"code": 403, "msg": "没有下载权限", "data": ""}})",
         QNetworkReply::ContentAccessDenied},
        {"HTTP 503", R"({"status": 503})", QNetworkReply::ServiceUnavailableError},
        {"HTTP 503 with a JSON body", R"({"status": 503, "reply": {"code": 503, "msg": "服务繁忙，请稍后重试", "data": ""}})",
         QNetworkReply::ServiceUnavailableError},
    };
    for (const char* op : {"DownLoad", "DownLoadFile", "startDownLoad", "http::download", "QHttpDownloader"}) {
        const QString name = QString::fromLatin1(op);
        for (const Refusal& refusal : refusals) {
            QTest::addRow("%s: %s", op, refusal.name)
                << name << QString::fromUtf8(refusal.fault) << QString() << false << false << refusal.code;
            QTest::addRow("%s: %s over an older file", op, refusal.name)
                << name << QString::fromUtf8(refusal.fault) << QString() << true << false << refusal.code;
        }
        QTest::addRow("%s: connection closed halfway", op)
            << name << drop << QString() << false << false << int(QNetworkReply::RemoteHostClosedError);
        QTest::addRow("%s: closed halfway over an older file", op)
            << name << drop << QString() << true << false << int(QNetworkReply::RemoteHostClosedError);
        QTest::addRow("%s: HTTP 404", op)
            << name << notFound << QString() << true << false << int(QNetworkReply::ContentNotFoundError);
        QTest::addRow("%s: file address", op) << name << QString() << QStringLiteral("file:///etc/hostname") << false
                                              << false << int(QNetworkReply::ProtocolUnknownError);
        QTest::addRow("%s: target cannot be written", op)
            << name << QString() << QString() << false << true << FileTransfer::FileError;
    }
}

// Every failure is reported; the target is as it was before, and no
// temporary file is left in its folder.
void tst_downloads::failedTransferLeavesNoFile()
{
    QFETCH(QString, operation);
    QFETCH(QString, fault);
    QFETCH(QString, url);
    QFETCH(bool, olderFile);
    QFETCH(bool, missingFolder);
    QFETCH(int, code);

    if (!fault.isEmpty())
        QVERIFY(m_service->setFault("files:payload.bin", QJsonDocument::fromJson(fault.toUtf8()).object()));
    TempWorkDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("out")));
    const QByteArray older("the last complete download");
    if (olderFile)
        QVERIFY(dir.writeFile("out/payload.bin", older));
    const QString target = dir.filePath(missingFolder ? "absent/payload.bin" : "out/payload.bin");

    const Outcome outcome = run(operation, url.isEmpty() ? fileUrl("payload.bin") : url, target);
    QVERIFY(outcome.answered);
    QVERIFY2(!outcome.ok, qPrintable(QStringLiteral("reported as a complete download; the target holds \"%1\"")
                                         .arg(QString::fromUtf8(readAll(target).left(120)))));
    QVERIFY(!outcome.text.isEmpty());
    if (operation != QLatin1String("http::download"))
        QCOMPARE(outcome.code, code);
    QCOMPARE(outcome.ends, 1);
    if (olderFile) {
        QCOMPARE(readAll(target), older);
        QCOMPARE(folderEntries(dir.filePath("out")), QStringList {"payload.bin"});
    } else {
        QVERIFY2(!QFile::exists(target), qPrintable(QStringLiteral("a failed download left a file that holds \"%1\"")
                                                         .arg(QString::fromUtf8(readAll(target).left(120)))));
        QCOMPARE(folderEntries(dir.filePath("out")), QStringList());
    }
}

void tst_downloads::unwritableTargetIsToldInChinese_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("reason");
    for (const char* op : {"DownLoad", "DownLoadFile", "startDownLoad", "http::download", "QHttpDownloader"}) {
        const QString name = QString::fromLatin1(op);
        QTest::addRow("%s: no folder", op) << name << "no folder" << "文件夹不存在";
        QTest::addRow("%s: a file where the folder should be", op) << name << "not a folder" << "路径中有一级不是文件夹";
        QTest::addRow("%s: no write permission", op) << name << "no permission" << "没有写入权限";
        QTest::addRow("%s: a read-only file system", op) << name << "read-only" << "文件系统只读";
        // Found only while the bytes are written.
        QTest::addRow("%s: a full disk", op) << name << "full" << "磁盘空间不足";
    }
}

// A target that cannot be written fails the download as a file error (no
// retry mends it), with the reason in Chinese, not Qt's English text, and
// leaves nothing in its folder.
void tst_downloads::unwritableTargetIsToldInChinese()
{
    QFETCH(QString, operation);
    QFETCH(QString, cause);
    QFETCH(QString, reason);
    TempWorkDir dir;
    QString folder = dir.filePath("out");
    std::unique_ptr<SmallDisk> disk;
    if (cause == "no folder") {
        folder = dir.filePath("absent");
    } else if (cause == "not a folder") {
        QVERIFY(dir.writeFile("plain", "a file, no folder"));
        folder = dir.filePath("plain");
    } else if (cause == "no permission") {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
    } else {
        disk = std::make_unique<SmallDisk>(folder, 64 * 1024, cause == "read-only" ? SmallDisk::ReadOnly
                                                                                   : SmallDisk::Writable);
        if (!disk->isMounted())
            QSKIP(qPrintable(disk->errorString()));
    }
    const QString target = folder + "/payload.bin";
    Outcome outcome;
    {
        // Root too meets the folder's mode.
        FileModesObeyed obeyed;
        QVERIFY(obeyed.isActive());
        outcome = run(operation, fileUrl("payload.bin"), target);
    }
    QVERIFY(outcome.answered);
    QVERIFY(!outcome.ok);
    if (operation != QLatin1String("http::download"))
        QCOMPARE(outcome.code, FileTransfer::FileError);
    QCOMPARE(outcome.text, QStringLiteral("无法写入文件 %1：%2").arg(target, reason));
    QCOMPARE(outcome.ends, 1);
    if (QFileInfo(folder).isDir())
        QCOMPARE(folderEntries(folder), QStringList());
    // Only the full disk was found out while the file came.
    QCOMPARE(!m_service->journal("files").isEmpty(), cause == "full");
    if (cause == "no permission")
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
}

// The time limit of DownLoad stops the transfer; a later download on the same
// object is not disturbed by anything of the first.
void tst_downloads::downLoadTimeLimitAbortsTheTransfer()
{
    // Every fetch is held until the hold ends: a hold of one fetch could be
    // taken by a late request of an earlier case instead.
    HeldRequest held(*m_service, "files", "payload.bin");
    QVERIFY(held.isSet());
    TempWorkDir dir;
    const QString target = dir.filePath("payload.bin");

    Http http(true, nullptr);
    QSignalSpy downed(&http, &Http::Signal_Downed);
    LogCapture log;
    {
        // Only the limit, or this rescue, ends the wait: the limit has ended
        // it, with this code, while the file is still held.
        Rescue rescue(kPatienceMs, [&held] { held.release(); });
        QVERIFY(!http.DownLoad(fileUrl("payload.bin"), target, 2, 1500));
        QVERIFY2(!rescue.fired(), "the time limit did not end the wait");
    }
    QCOMPARE(held.arrived(), 1);
    QVERIFY(http.downloadFailed());
    QCOMPARE(http.downloadErrorCode(), int(QNetworkReply::TimeoutError));
    QCOMPARE(downed.count(), 1);
    QVERIFY(!QFile::exists(target));
    // The error lines come before the end is reported.
    const QStringList lines = log.messages();
    QVERIFY(lines.filter("DownLoad_Error").size() == 2);

    QVERIFY(m_service->clearFaults());
    held.release();
    QVERIFY(http.DownLoad(fileUrl("payload.bin"), target, 3, kLongWaitMs));
    QVERIFY(!http.downloadFailed());
    QVERIFY(nothingUnderWay(http));
    QVERIFY(!http.downloadFailed());
    QCOMPARE(downed.count(), 2);
    QCOMPARE(downed.last().at(0).toInt(), 3);
    QVERIFY(readAll(target) == m_payload);
    QCOMPARE(folderEntries(dir.path()), QStringList {"payload.bin"});
}

// startDownLoad returns at once; its time limit ends the transfer and tells
// the end, and deleting the object abandons a transfer under way at once,
// without a word and without a file.
void tst_downloads::startDownLoadEndsByItsLimitOrWithItsObject()
{
    HeldRequest held(*m_service, "files", "payload.bin");
    QVERIFY(held.isSet());
    TempWorkDir dir;
    const QString target = dir.filePath("payload.bin");

    auto http = std::make_unique<Http>(true, nullptr);
    QSignalSpy ended(http.get(), &Http::DownLoadEnded);
    {
        Rescue rescue(kPatienceMs, [&held] { held.release(); });
        http->startDownLoad(fileUrl("payload.bin"), target, 2, 1500);
        QVERIFY(ended.isEmpty());
        QVERIFY(ended.wait(kPatienceMs));
        QVERIFY2(!rescue.fired(), "the time limit did not end the transfer");
    }
    QCOMPARE(ended.first().at(0).toBool(), false);
    QCOMPARE(http->downloadErrorCode(), int(QNetworkReply::TimeoutError));
    QVERIFY(!QFile::exists(target));

    // The next one is held too; its object goes while it waits.
    http->startDownLoad(fileUrl("payload.bin"), target, 3, kLongWaitMs);
    QTRY_VERIFY(held.arrived() >= 2);
    QVERIFY(!nothingUnderWay(*http));
    QPointer<FileTransfer> transfer = http->findChildren<FileTransfer*>().last();
    http.reset();
    QVERIFY(transfer.isNull());
    QCOMPARE(ended.count(), 1);
    held.release();
    QCoreApplication::processEvents();
    QCOMPARE(ended.count(), 1);
    QCOMPARE(folderEntries(dir.path()), QStringList());
}

// QHttpDownloader gives up after a stretch of silence, not after a total
// time: a slow but steady transfer completes.
void tst_downloads::silenceLimitCountsSilenceOnly()
{
    TempWorkDir dir;
    const QString target = dir.filePath("payload.bin");
    QHttpDownloader downloader;
    // The limit leaves seconds for a loaded machine to be late with a piece
    // (the stand-in's or this program's turn on a busy core, a write held
    // while the disk catches up), without counting that as silence: 4 s were
    // once not enough with every core busy under the sanitizers.
    downloader.setSilenceLimitMs(8000);
    QSignalSpy finished(&downloader, &QHttpDownloader::finished);

    // 64 KiB every 200 ms: at least 48 pauses, about 10 s in all, beyond the
    // limit, while each pause stays far within it.
    QVERIFY(m_service->setFault("files:payload.bin", {{"pace_ms", 200}, {"times", 1}}));
    downloader.download(fileUrl("payload.bin"), target, QStringLiteral("steady"));
    QVERIFY(finished.wait(kLongWaitMs));
    QCOMPARE(finished.last().at(2).toInt(), 0);
    QVERIFY(readAll(target) == m_payload);

    // Silence after the first bytes, far longer than the limit, ends it with
    // 4, and the complete file of before stays.
    QVERIFY(m_service->setFault("files:payload.bin", {{"stall_after", 70000}, {"stall_ms", 60000}, {"times", 1}}));
    downloader.download(fileUrl("payload.bin"), target, QStringLiteral("stalled"));
    QVERIFY(finished.wait(kLongWaitMs));
    QCOMPARE(finished.last().at(0).toString(), QStringLiteral("stalled"));
    QCOMPARE(finished.last().at(2).toInt(), 4);
    QVERIFY(nothingUnderWay(downloader));
    QCOMPARE(finished.count(), 2);
    QVERIFY(readAll(target) == m_payload);
    QCOMPARE(folderEntries(dir.path()), QStringList {"payload.bin"});
}

void tst_downloads::progressIsReportedAndLogged()
{
    QVERIFY(m_service->setFault("files:payload.bin", {{"pace_ms", 20}, {"times", 2}}));
    TempWorkDir dir;

    Http http(true, nullptr);
    QSignalSpy bar(&http, &Http::Signal_Download_Bar);
    LogCapture log;
    QVERIFY(http.DownLoad(fileUrl("payload.bin"), dir.filePath("a.bin"), 5, kLongWaitMs));
    QVERIFY2(bar.count() > 3, "a paced transfer reports several steps");
    qint64 last = -1;
    for (const QList<QVariant>& step : bar) {
        QCOMPARE(step.at(0).toInt(), 5);
        QVERIFY(step.at(1).toLongLong() >= last);
        last = step.at(1).toLongLong();
    }
    QCOMPARE(bar.last().at(1).toLongLong(), qint64(kFileSize));
    QCOMPARE(bar.last().at(2).toLongLong(), qint64(kFileSize));
    const QStringList lines = log.messages().filter(QStringLiteral("下载进度:\ta.bin\t"));
    QVERIFY(!lines.isEmpty());
    QVERIFY(lines.last().endsWith(QStringLiteral("\t100\"")));
    QVERIFY(QRegularExpression(QStringLiteral("^\" \\[\\d\\d:\\d\\d:\\d\\d\\] 下载进度:")).match(lines.first()).hasMatch());

    QHttpDownloader downloader;
    QSignalSpy start(&downloader, &QHttpDownloader::start);
    QSignalSpy progress(&downloader, &QHttpDownloader::progress);
    QSignalSpy finished(&downloader, &QHttpDownloader::finished);
    downloader.download(fileUrl("payload.bin"), dir.filePath("b.bin"), QStringLiteral("m5"));
    QCOMPARE(start.count(), 1);
    QCOMPARE(start.first().at(0).toString(), QStringLiteral("m5"));
    QVERIFY(finished.wait(kLongWaitMs));
    QVERIFY(progress.count() > 3);
    QCOMPARE(progress.last().at(0).toString(), QStringLiteral("m5"));
    QCOMPARE(progress.last().at(1).toLongLong(), qint64(kFileSize));
    QCOMPARE(progress.last().at(2).toLongLong(), qint64(kFileSize));
}

// A new transfer started from finished() of the last one, and one started
// while another runs (which ends that one first).
void tst_downloads::oneDownloaderEndsEachTransferOnce()
{
    TempWorkDir dir;
    QHttpDownloader downloader;
    QSignalSpy finished(&downloader, &QHttpDownloader::finished);

    // An unopenable target, then from its finished() a good one.
    QStringList order;
    connect(&downloader, &QHttpDownloader::finished, this,
            [&](const QString& md5, const QString&, int code) {
                order << QStringLiteral("%1:%2").arg(md5).arg(code);
                if (md5 == QLatin1String("first"))
                    downloader.download(fileUrl("payload.bin"), dir.filePath("second.bin"), QStringLiteral("second"));
            });
    downloader.download(fileUrl("payload.bin"), dir.filePath("absent/first.bin"), QStringLiteral("first"));
    QCOMPARE(finished.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, kLongWaitMs);
    QCOMPARE(order, (QStringList {QStringLiteral("first:%1").arg(FileTransfer::FileError), "second:0"}));
    QVERIFY(readAll(dir.filePath("second.bin")) == m_payload);

    // A transfer replaced by the next one ends as cancelled, once.
    QVERIFY(m_service->setFault("files:payload.bin", {{"stall_after", 1000}, {"stall_ms", 60000}, {"times", 1}}));
    const int fetches = m_service->journal("files").size();
    downloader.download(fileUrl("payload.bin"), dir.filePath("third.bin"), QStringLiteral("third"));
    // Replaced once the service is sending it.
    QTRY_VERIFY_WITH_TIMEOUT(m_service->journal("files").size() > fetches, kLongWaitMs);
    downloader.download(fileUrl("payload.bin"), dir.filePath("fourth.bin"), QStringLiteral("fourth"));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 4, kLongWaitMs);
    QVERIFY(nothingUnderWay(downloader));
    QCOMPARE(finished.count(), 4);
    QCOMPARE(order.mid(2), (QStringList {QStringLiteral("third:%1").arg(int(QNetworkReply::OperationCanceledError)),
                                         "fourth:0"}));
    QVERIFY(!QFile::exists(dir.filePath("third.bin")));
    QVERIFY(readAll(dir.filePath("fourth.bin")) == m_payload);
}

// A text literal converts to bool more readily than to QString; it must
// still make an upload object with that channel id.
void tst_downloads::textLiteralIsAChannelId()
{
    Http upload("80001");
    QCOMPARE(upload.chid(), QStringLiteral("80001"));
    Http download(true);
    QVERIFY(download.chid().isEmpty());
    QVERIFY(!download.downloadFailed());
}

QTEST_GUILESS_MAIN(tst_downloads)
#include "tst_downloads.moc"
