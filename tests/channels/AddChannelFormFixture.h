/*
 * Runs a dialog test against a local service: the service and its folder live for the whole test,
 * while faults, journal and main channel are put back before each case. A case builds an APK,
 * passes its path to choose(), which drives the dialog until it is idle, and then reads what
 * reached the service from the journal. setUpService() must have succeeded before anything else is
 * used, because the other methods dereference the pointers it fills.
 */
#pragma once

// What the tests of the add-channel dialog share: the stand-in service with
// the account signed in (directories on, a short piece retry), a working
// folder with the helper-tool stand-ins, the account's APKs built with aapt,
// a file chosen with a button and waited for, and the requests the service
// was sent.

#include "channels/AddChannelForm.h"
#include "foundation/LoginValues.h"
#include "foundation/net/NetworkSettings.h"
#include "support/ApkFixtureBuilder.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/HelperToolFixture.h"
#include "support/ModalAnswerer.h"
#include "support/Patience.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/UploadedFiles.h"
#include "support/WidgetGrab.h"

#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace addchannelform {

inline const QString kChid = QStringLiteral("80001");
inline const QString kSecid = QStringLiteral("sec-80001");

// Searches nested children too, and returns null when no child has both this name and type T.
template <typename T>
T* child(QWidget* dialog, const char* name)
{
    return dialog->findChild<T*>(QLatin1String(name));
}

} // namespace addchannelform

class AddChannelFormFixture
{
protected:
    // initTestCase(), init() and cleanupTestCase() of a test of the dialog.
    void setUpService();
    void setUpCase();
    void tearDownService();

    QString apk(const QString& name, const QString& clientChid, const QString& package,
                const QString& mainChid = addchannelform::kChid);
    // Chooses `path` with `button` and waits until the check and the upload are over.
    bool choose(AddChannelForm* form, QPushButton* button, const QString& path, ModalAnswerer* boxes = nullptr);
    QList<QJsonObject> requests(const QString& action) const;

    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
    int m_next = 0;
};

// A failing QVERIFY returns from this function only, so the calling test goes on unless it checks
// QTest::currentTestFailed().
inline void AddChannelFormFixture::setUpService()
{
    using namespace addchannelform;
    applyConsoleLook();
    QVERIFY2(ApkFixtureBuilder::toolsAvailable(), "aapt and the framework resources are needed");
    m_work = std::make_unique<TempWorkDir>();
    QVERIFY(HelperToolFixture::installStandIns(m_work->path()));
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    QVERIFY(signInForTest(*m_service, {{"plat", "a"}, {"main_chid", kChid}, {"secid", kSecid}, {"is_dirs", "1"}}));
    setPieceRetries(1);
    setPieceRetryDelayMs(10);
}

inline void AddChannelFormFixture::setUpCase()
{
    QVERIFY(m_service->clearFaults());
    m_service->clearJournal();
    // Login values outlive a case, so one that switched the main channel would otherwise affect
    // the next.
    setLoginValue("main_chid", addchannelform::kChid);
}

inline void AddChannelFormFixture::tearDownService()
{
    // The retry settings are set through free functions, so destroying the fixture's members would
    // not undo them.
    setPieceRetries(-1);
    setPieceRetryDelayMs(0);
    m_service.reset();
    m_work.reset();
}

inline QString AddChannelFormFixture::apk(const QString& name, const QString& clientChid, const QString& package,
                                          const QString& mainChid)
{
    const QString path = m_work->filePath(name);
    // The counter is never reset between cases, so each APK is newer than the one before: the
    // first gets version 101 and "1.0.1", the second 102 and "1.0.2".
    const int version = ++m_next;
    QString error;
    const bool built = ApkFixtureBuilder::movaneApk(mainChid, clientChid, addchannelform::kSecid)
                           .setPackage(package)
                           .setVersion(100 + version, QStringLiteral("1.0.%1").arg(version))
                           .addEntry(QStringLiteral("assets/video/intro.mp4"), QByteArray(20000, 'v'))
                           .build(path, &error);
    if (!built)
        qWarning() << error;
    // An empty path means the build failed; callers need to check it before choosing the file.
    return built ? path : QString();
}

inline bool AddChannelFormFixture::choose(AddChannelForm* form, QPushButton* button, const QString& path,
                                          ModalAnswerer* boxes)
{
    ModalAnswerer own;
    // With `boxes` given, the caller must already have queued the file choice there, since only
    // the local answerer gets it here.
    ModalAnswerer* answers = boxes ? boxes : &own;
    if (!boxes)
        own.leave(chooseFiles({path}));
    button->click();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!answers->error().isEmpty())
            return false;
        // Both conditions count: the last box may be answered while the form is still working, and
        // an idle form does not show that every expected box appeared.
        if (answers->done() && form->isIdle())
            return true;
    }
    // Sixty seconds passed; the result is the same false as for an answering error.
    return false;
}

inline QList<QJsonObject> AddChannelFormFixture::requests(const QString& action) const
{
    QList<QJsonObject> maps;
    for (const QJsonObject& line : m_service->journal(QStringLiteral("mvota.php"))) {
        // A matching line without a "map" object still adds an empty one, so the list's size
        // equals the number of requests.
        if (line.value("action").toString() == action)
            maps.append(line.value("map").toObject());
    }
    return maps;
}
