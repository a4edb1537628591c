#pragma once

// What the tests of the iOS dialogs that upload an IPA share: a working folder
// with the helper-tool stand-ins, the stand-in service signed in to the iOS
// account with its secid, IPAs of that account, the file choice that waits
// for the check and the upload, and what the channel script was last sent.

#include "foundation/LoginValues.h"
#include "ios/IosTestSupport.h"
#include "ios/hotupdate/add_channel.h"
#include "ios/hotupdate/iosupdate.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/HelperToolFixture.h"
#include "support/IpaFixtureBuilder.h"
#include "support/ModalAnswerer.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace iosupload {

inline const QString kIosChid = QStringLiteral("80002");
// "爱思助手": three versions (codes 100 to 102), bundle com.movane.demo.ch4.
inline const QString kChannel = QStringLiteral("80002004");
inline const QString kBundle = QStringLiteral("com.movane.demo.ch4");

template <typename T>
T* child(QWidget* dialog, const char* name)
{
    return dialog->findChild<T*>(QLatin1String(name));
}

inline QMap<QString, QString> versionMap()
{
    return {
        {"dir", "Data/"},
        {"up_ver", "全部+1.0.2(102)+1.0.1(101)+1.0.0(100)+9.9(999)"},
        {"1.0.2(102)", "102"},
        {"1.0.1(101)", "101"},
        {"1.0.0(100)", "100"},
    };
}

} // namespace iosupload

class IosUploadDialogFixture
{
protected:
    // initTestCase(), init() and cleanupTestCase() of a test of the dialogs.
    void setUpService();
    void setUpCase();
    void tearDownService();

    QString ipa(const QString& name, int vercode, const QString& bundle = iosupload::kBundle,
                const QString& secid = QString());
    struct Chosen {
        bool ok = false;
        QString error;
        QString title;    // of the box that followed, when one was expected
        QString text;
    };
    // Chooses `path` in the dialog's file dialog and waits until the upload
    // has ended (or the check refused it); `expectBox`: a box follows.
    Chosen choose(QDialog* dialog, QPushButton* fileButton, const QString& path, bool expectBox = false);
    QJsonObject lastMap(const QString& action) const;

    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
    QString m_secid;
    int m_nextVercode = 300;
};

inline void IosUploadDialogFixture::setUpService()
{
    applyConsoleLook();
    m_work = std::make_unique<TempWorkDir>();
    QVERIFY(HelperToolFixture::installStandIns(m_work->path()));
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    QVERIFY(signInIosForTest(*m_service, {{"plat", "i"}, {"main_chid", iosupload::kIosChid}}));
    m_secid = iostest::accountSecid(iosupload::kIosChid);
    QVERIFY(!m_secid.isEmpty());
    setLoginValue(QStringLiteral("secid"), m_secid);
}

inline void IosUploadDialogFixture::setUpCase()
{
    m_service->clearJournal();
    QVERIFY(m_service->clearFaults());
}

inline void IosUploadDialogFixture::tearDownService()
{
    m_service.reset();
    m_work.reset();
}

inline QString IosUploadDialogFixture::ipa(const QString& name, int vercode, const QString& bundle, const QString& secid)
{
    const QString path = m_work->filePath(name);
    IpaFixtureBuilder::movaneIpa(iosupload::kIosChid.toLongLong(), secid.isEmpty() ? m_secid : secid)
        .setValue("MOVANE_VERCODE", vercode)
        .setValue("CFBundleShortVersionString", QStringLiteral("3.0.%1").arg(vercode))
        .setValue("CFBundleIdentifier", bundle)
        .build(path);
    return path;
}

inline IosUploadDialogFixture::Chosen IosUploadDialogFixture::choose(QDialog* dialog, QPushButton* fileButton,
                                                                      const QString& path, bool expectBox)
{
    // One answerer for the file dialog and the box that may follow it.
    ModalAnswerer answers;
    answers.leave(chooseFiles({path}, QStringLiteral("选择文件"), {"*.ipa"}));
    if (expectBox)
        answers.press(QMessageBox::Ok);
    fileButton->click();
    // The check and the upload run on their own threads; the file button
    // comes back when they are over.
    Chosen chosen;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!answers.error().isEmpty())
            break;
        const bool busy = qobject_cast<iosupdate*>(dialog) ? qobject_cast<iosupdate*>(dialog)->isBusy()
                                                          : qobject_cast<add_channel*>(dialog)->isBusy();
        if (answers.done() && fileButton->isEnabled() && !busy) {
            chosen.ok = true;
            break;
        }
    }
    chosen.error = answers.error();
    chosen.title = answers.title();
    chosen.text = answers.text();
    return chosen;
}

inline QJsonObject IosUploadDialogFixture::lastMap(const QString& action) const
{
    QJsonObject found;
    for (const QJsonObject& line : m_service->journal(QStringLiteral("ioschannel.php"))) {
        if (line.value("action").toString() == action)
            found = line.value("map").toObject();
    }
    return found;
}
