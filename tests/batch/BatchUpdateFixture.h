#pragma once

// What the tests of the batch update dialog share: the stand-in service with
// the account signed in once, one working folder with the tool stand-ins and
// aapt, pieces that retry at once, packages of the main channel built with
// aapt, the dialog, the package chosen through the file dialog and its upload
// waited for, and the faults set on the service for one case.

#include "batch/BatchUpdate.h"
#include "foundation/LoginValues.h"
#include "foundation/net/NetworkSettings.h"
#include "foundation/widgets/mywidget.h"
#include "foundation/transfer/UploadState.h"
#include "support/ApkFixtureBuilder.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/HelperToolFixture.h"
#include "support/ModalAnswerer.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/ZipFixtures.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <functional>
#include <memory>

namespace batchupdate {

inline const QString kMainChid = QStringLiteral("80001");
inline const QString kSecid = QStringLiteral("sec-batchupdate-01");

} // namespace batchupdate

class BatchUpdateFixture
{
protected:
    // initTestCase(), init(), cleanup() and cleanupTestCase() of a test of the dialog.
    void setUpService();
    void setUpCase();
    void tearDownCase();
    void tearDownService();

    void setFault(const QString& key, const QJsonObject& fault);
    std::unique_ptr<BatchUpdate> openForm();
    QString apk(const QString& name, int versionCode, int padding = 0,
                const std::function<void(ApkFixtureBuilder&)>& change = {});
    // Chooses the package; the check's refusal box is answered when `notice` is set.
    void choosePackage(BatchUpdate& form, const QString& path, QString* notice = nullptr);
    bool uploadOk(BatchUpdate& form, const QString& path);

    std::unique_ptr<DevService> m_service;
    std::unique_ptr<TempWorkDir> m_work;
    bool m_faulted = false;
};

inline void BatchUpdateFixture::setUpService()
{
    applyConsoleLook();
    if (!ApkFixtureBuilder::toolsAvailable())
        QFAIL("aapt and android-framework-res are needed: run scripts/install-deps");
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    // One working folder (tools, packages) and one sign-in for every case.
    m_work = std::make_unique<TempWorkDir>();
    QVERIFY(signInForTest(*m_service,
                          {{"plat", "a"}, {"secid", batchupdate::kSecid}, {"main_chid", batchupdate::kMainChid}}));
    QVERIFY(HelperToolFixture::installStandIns(m_work->path()));
    setPieceRetries(2);
    setPieceRetryDelayMs(10);
}

inline void BatchUpdateFixture::setUpCase()
{
    m_service->clearJournal();
}

inline void BatchUpdateFixture::tearDownCase()
{
    if (m_faulted)
        QVERIFY(m_service->clearFaults());
    m_faulted = false;
}

inline void BatchUpdateFixture::tearDownService()
{
    setPieceRetries(kDefaultPieceRetries);
    setPieceRetryDelayMs(kDefaultPieceRetryDelayMs);
    m_work.reset();
}

inline void BatchUpdateFixture::setFault(const QString& key, const QJsonObject& fault)
{
    m_faulted = true;
    QVERIFY(m_service->setFault(key, fault));
}

inline std::unique_ptr<BatchUpdate> BatchUpdateFixture::openForm()
{
    auto form = std::make_unique<BatchUpdate>();
    form->setMainChid(batchupdate::kMainChid.toInt());
    form->prepareForm();
    form->kit()->dialog->show();
    return form;
}

inline QString BatchUpdateFixture::apk(const QString& name, int versionCode, int padding,
                                       const std::function<void(ApkFixtureBuilder&)>& change)
{
    ApkFixtureBuilder builder =
        ApkFixtureBuilder::movaneApk(batchupdate::kMainChid, QStringLiteral("xqzj_official"), batchupdate::kSecid);
    builder.setPackage(QStringLiteral("com.movane.xqzj")).setVersion(versionCode, QStringLiteral("1.%1").arg(versionCode));
    builder.addEntry(QStringLiteral("assets/game.bin"), ZipFixtures::markerBytes(4096 + padding, quint32(versionCode)),
                     true);
    if (change)
        change(builder);
    const QString path = m_work->filePath(QStringLiteral("in/") + name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString error;
    if (!builder.build(path, &error))
        qWarning() << error;
    return path;
}

inline void BatchUpdateFixture::choosePackage(BatchUpdate& form, const QString& path, QString* notice)
{
    ModalAnswerer answer;
    answer.leave(chooseFiles({path}, QStringLiteral("选择文件"), {"APK文件(*.apk)"}));
    if (notice)
        answer.press(QMessageBox::Ok);
    form.kit()->pushButton2->click();
    if (!form.isIdle()) {
        // The check runs in a thread of its own; the form waits for it.
        QCOMPARE(form.kit()->pushButton2->text(), QStringLiteral("文件解析中"));
        QVERIFY(!form.kit()->pushButton2->isEnabled());
        QVERIFY(!form.kit()->pushButton3->isEnabled());
    }
    QVERIFY2(answer.waitDone(60000), qPrintable(answer.error()));
    if (notice)
        *notice = answer.text();
}

inline bool BatchUpdateFixture::uploadOk(BatchUpdate& form, const QString& path)
{
    choosePackage(form, path);
    if (QTest::currentTestFailed())
        return false;
    QDeadlineTimer deadline(60000);
    while (!form.isIdle() && !deadline.hasExpired())
        QTest::qWait(20);
    return form.isIdle() && !form.fileId().isEmpty();
}
