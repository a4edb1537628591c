#pragma once

// What the batch update page's tests share: the stand-in service, a fresh
// working folder with the tool stand-ins and aapt for each case, packages of
// the demo account's channels built with aapt, the page, the file choice
// through the dialog, and the wait for the queue to settle.

#include "batch/BatchModel.h"
#include "batch/BatchWin.h"
#include "foundation/LoginValues.h"
#include "foundation/WorkingPaths.h"
#include "foundation/ServerUrls.h"
#include "foundation/net/NetworkSettings.h"
#include "support/ApkFixtureBuilder.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/HelperToolFixture.h"
#include "support/ModalAnswerer.h"
#include "support/Patience.h"
#include "support/Rescue.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/UploadPageStub.h"
#include "support/UploadedFiles.h"
#include "support/WidgetGrab.h"
#include "support/ZipFixtures.h"

#include <QFileDialog>
#include <QJsonArray>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QPushButton>
#include <QStandardItem>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace batchwin {

inline const QString kSecid = QStringLiteral("sec-batch-0001");

} // namespace batchwin

class BatchWinFixture
{
protected:
    struct Channel {
        QString chid;
        QString cpmeta;
        QString pkgname;
    };

    // initTestCase(), init() and cleanup() of a test of the page.
    void setUpService();
    void setUpCase();
    void tearDownCase();

    // A demo channel that takes packages whole ("0") or in pieces ("10").
    Channel channel(bool whole, int skip = 0) const;
    QString apk(const QString& name, const Channel& channel, int sdkVersion, int versionCode,
                const QStringList& permissions = {});
    std::unique_ptr<BatchWin> openPage();
    // Chooses the files through the dialog; queues answers for `notices`
    // boxes, whose texts go to `told` when given.
    void choose(BatchWin& page, const QStringList& paths, int notices = 0, QStringList* told = nullptr);
    bool waitSettled(BatchWin& page, int rows, int timeoutMs = 60000);
    // The error log is a setting: the batch's goes to SystemLog/批量.log.
    void useErrorLog();
    QList<QJsonObject> actions(const QString& script, const QString& action) const;
    // A queued package deleted, moved, emptied, replaced by another package or
    // rewritten before it goes up (one road of uploads a program): the table
    // and the case, run by both programs of the changed files.
    static void changedFileRows(bool whole);
    void queuedPackageChanges();

    std::unique_ptr<DevService> m_service;
    std::unique_ptr<TempWorkDir> m_work;
};

inline void BatchWinFixture::setUpService()
{
    applyConsoleLook();
    if (!ApkFixtureBuilder::toolsAvailable())
        QFAIL("aapt and android-framework-res are needed: run scripts/install-deps");
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    BatchWin::setTickIntervalForTesting(40);
}

inline void BatchWinFixture::setUpCase()
{
    m_work = std::make_unique<TempWorkDir>();
    QVERIFY(signInForTest(*m_service, {{"plat", "a"}, {"secid", batchwin::kSecid}, {"main_chid", "80001"}}));
    QVERIFY(HelperToolFixture::installStandIns(m_work->path()));
    QVERIFY(QDir().mkpath(m_work->path() + g_apkToolsDir));
    QVERIFY(QFile::link(QStandardPaths::findExecutable(QStringLiteral("aapt")),
                        m_work->path() + g_apkToolsDir + QStringLiteral("/aapt")));
    m_service->clearJournal();
    QVERIFY(m_service->clearFaults());
}

inline void BatchWinFixture::tearDownCase()
{
    setPostTimeoutMs(0);
    setPieceRetries(-1);
    setPieceRetryDelayMs(0);
    m_work.reset();
}

inline BatchWinFixture::Channel BatchWinFixture::channel(bool whole, int skip) const
{
    const QJsonArray rows = m_service->sql(
        QStringLiteral("SELECT chid, cpmeta, pkgname FROM channels WHERE account_id = 80001 AND cpmeta <> 'PATCH_V3' "
                       "AND verzippatch %1 '0' ORDER BY chid LIMIT 1 OFFSET %2")
            .arg(whole ? QStringLiteral("=") : QStringLiteral("<>"))
            .arg(skip));
    const QJsonObject row = rows.at(0).toObject();
    return {row.value("chid").toVariant().toString(), row.value("cpmeta").toString(), row.value("pkgname").toString()};
}

inline QString BatchWinFixture::apk(const QString& name, const Channel& channel, int sdkVersion, int versionCode,
                          const QStringList& permissions)
{
    ApkFixtureBuilder builder = ApkFixtureBuilder::movaneApk(QStringLiteral("80001"), channel.cpmeta, batchwin::kSecid);
    builder.setPackage(channel.pkgname).setVersion(versionCode, QStringLiteral("2.%1").arg(versionCode));
    builder.setMetaData(QStringLiteral("movane_vercode"), QString::number(sdkVersion));
    builder.addEntry(QStringLiteral("assets/game.bin"), ZipFixtures::markerBytes(4096, quint32(versionCode)), true);
    for (const QString& permission : permissions)
        builder.addPermission(permission);
    const QString path = m_work->filePath(QStringLiteral("in/") + name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString error;
    if (!builder.build(path, &error))
        qWarning() << error;
    return path;
}

inline std::unique_ptr<BatchWin> BatchWinFixture::openPage()
{
    auto page = std::make_unique<BatchWin>();
    page->init(80001, 1);
    page->resize(1500, 600);
    return page;
}

inline void BatchWinFixture::choose(BatchWin& page, const QStringList& paths, int notices, QStringList* told)
{
    ModalAnswerer answer;
    answer.leave([paths](QWidget* dialog) {
        chooseFiles(paths, QStringLiteral("选择文件"), {"apk文件(*.apk *.obb)"})(dialog);
        auto* files = qobject_cast<QFileDialog*>(dialog);
        QVERIFY(files);
        QCOMPARE(files->fileMode(), QFileDialog::ExistingFiles);
    });
    for (int i = 0; i < notices; ++i) {
        answer.press(QMessageBox::Ok, [told](QWidget* box) {
            if (told)
                told->append(boxText(box));
        });
    }
    auto* button = page.findChild<QPushButton*>(QStringLiteral("batchuploadbtn"));
    button->click();
    QVERIFY2(answer.waitDone(60000), qPrintable(answer.error()));
    // Every chosen file is answered, the OBB files as well.
    QTRY_COMPARE_WITH_TIMEOUT(button->text(), QStringLiteral("选择文件"), 60000);
    QVERIFY(button->isEnabled());
    QVERIFY(!page.isCheckBusy());
}

inline void BatchWinFixture::useErrorLog()
{
    QSettings ini(m_work->filePath(QStringLiteral("data/console.ini")), QSettings::IniFormat);
    ini.setValue(QStringLiteral("batch/error_log"), QStringLiteral("SystemLog/批量.log"));
    ini.sync();
}

inline bool BatchWinFixture::waitSettled(BatchWin& page, int rows, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        int settled = 0;
        for (const batch_item_data& r : page.model()->records())
            settled += r.state == BatchState::Done || r.state == BatchState::Failed ? 1 : 0;
        if (settled >= rows && !page.isRequestInFlight())
            return true;
        QTest::qWait(20);
    }
    return false;
}

inline QList<QJsonObject> BatchWinFixture::actions(const QString& script, const QString& action) const
{
    QList<QJsonObject> lines;
    for (const QJsonObject& line : m_service->journal(script)) {
        if (line.value("action").toString() == action)
            lines << line;
    }
    return lines;
}

inline void BatchWinFixture::changedFileRows(bool whole)
{
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("reason"); // %1: the queued path
    const auto row = [whole](bool rowWhole, const char* tag, const char* change, const QString& reason) {
        if (rowWhole == whole)
            QTest::newRow(tag) << rowWhole << QString::fromLatin1(change) << reason;
    };
    row(true, "whole: deleted", "deleted", QStringLiteral("文件打开失败：%1（文件不存在）。修正后重新选择该文件即可。"));
    row(true, "whole: emptied", "emptied", QStringLiteral("文件为空，无法上传：%1"));
    row(true, "whole: moved", "moved", QStringLiteral("文件打开失败：%1（文件不存在）。修正后重新选择该文件即可。"));
    // Emptied on this road: emptiedPackageFailsWithItsReasonAndTheQueueGoesOn.
    row(false, "pieces: deleted", "deleted", QStringLiteral("文件打开失败：%1（文件不存在）。修正后重新选择该文件即可。"));
    // Still there, but not the package its check passed: another channel's
    // package under its name, or other bytes of the same size.
    const QString changed = uploadedfiles::changedSinceCheckText(QStringLiteral("%1"));
    row(true, "whole: replaced by another package", "replaced", changed);
    row(true, "whole: rewritten", "rewritten", changed);
    row(false, "pieces: replaced by another package", "replaced", changed);
    row(false, "pieces: rewritten", "rewritten", changed);
}

inline void BatchWinFixture::queuedPackageChanges()
{
    QFETCH(bool, whole);
    QFETCH(QString, change);
    QFETCH(QString, reason);
    useErrorLog();

    const QString gone = apk(QStringLiteral("gone.apk"), channel(whole), 1, 701);
    const QString next = apk(QStringLiteral("next.apk"), channel(whole, 1), 2, 702);
    BatchWin::setTickIntervalForTesting(3600000);
    auto page = openPage();
    BatchWin::setTickIntervalForTesting(40);
    choose(*page, {gone, next});
    QCOMPARE(page->model()->rowCount(), 2);

    // The first package changes after it was queued.
    const QString checkedMd5 = uploadedfiles::md5Of(gone);
    if (change == QLatin1String("deleted")) {
        QVERIFY(QFile::remove(gone));
    } else if (change == QLatin1String("replaced")) {
        QVERIFY(uploadedfiles::replaceWith(gone, apk(QStringLiteral("replacement.apk"), channel(whole, 2), 1, 703)));
    } else if (change == QLatin1String("rewritten")) {
        QVERIFY(uploadedfiles::rewriteInPlace(gone));
    } else if (change == QLatin1String("moved")) {
        QVERIFY(QFile::rename(gone, m_work->filePath(QStringLiteral("gone-elsewhere.apk"))));
    } else {
        QFile emptied(gone);
        QVERIFY(emptied.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }

    // Nobody is there to click: a box would be closed and counted.
    ModalAnswerer none;
    none.close();
    page->batchTimer()->setInterval(40);
    QVERIFY(waitSettled(*page, 2));
    QCOMPARE(none.toldCount(), 0);
    // No transfer failed: the error log has no line.
    QVERIFY(!QFile::exists(m_work->filePath(QStringLiteral("SystemLog/批量.log"))));
    const batch_item_data failed = page->model()->record(0);
    QCOMPARE(failed.state, BatchState::Failed);
    QCOMPARE(failed.message, reason.arg(gone));
    QCOMPARE(page->model()->record(1).state, BatchState::Done);

    // Nothing of the first package was sent; the second was registered.
    const QList<QJsonObject> sent = actions(QStringLiteral("uploadfile.php"), whole ? QStringLiteral("file")
                                                                                    : QStringLiteral("chunksMerge"));
    QCOMPARE(sent.size(), 1);
    const QList<QJsonObject> registered = actions(QStringLiteral("mvtool.php"), QStringLiteral("batchUpload"));
    QCOMPARE(registered.size(), 1);
    QCOMPARE(registered.first().value("map").toObject().value("md5sum").toString(), page->model()->record(1).md5);
    if (QFile::exists(gone)) {
        const QStringList digests = uploadedfiles::journalledDigests(*m_service);
        QVERIFY(!digests.contains(checkedMd5));
        QVERIFY(!digests.contains(uploadedfiles::md5Of(gone)));
    }
}
