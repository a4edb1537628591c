#pragma once

// What the tests of the console's start-up self-update share: the stand-in
// service, with nothing offered before each case; the real console binary
// started in a working folder of its own; a fake browser that notes the
// address it is given; and the console's logs.

#include "support/DevService.h"
#include "support/Patience.h"
#include "support/TempWorkDir.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <memory>

namespace selfupdate {

constexpr int kWaitMs = 90000;
inline const QString kWindowClass = QStringLiteral("movane-console");
// What the start-up writes once the self-update let it go on to the login.
inline const QString kGoesOn = QStringLiteral("self-update done");

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every daily log of the working directory, joined.
inline QByteArray logs(const QString& workDir)
{
    QByteArray all;
    QDirIterator it(workDir + QStringLiteral("/SystemLog/network_log"), {QStringLiteral("*_log.txt")}, QDir::Files);
    while (it.hasNext())
        all += readAll(it.next());
    return all;
}

} // namespace selfupdate

class SelfUpdateFixture
{
protected:
    // initTestCase() and init() of a test of the self-update.
    void setUpService();
    void setUpCase();

    // A fake browser: "xdg-open" that notes the address it is given.
    QString fakeBrowser(const TempWorkDir& dir) const;
    void startConsole(QProcess& console, const TempWorkDir& dir, const QProcessEnvironment& env);

    std::unique_ptr<DevService> m_service;
};

inline void SelfUpdateFixture::setUpService()
{
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    QVERIFY(QFile::exists(testpaths::binDir() + QStringLiteral("/movane-console")));
}

inline void SelfUpdateFixture::setUpCase()
{
    QVERIFY(m_service->clearFaults());
    m_service->clearJournal();
    QVERIFY(!m_service->admin({"offer-update", "none"}).isEmpty());
}

inline QString SelfUpdateFixture::fakeBrowser(const TempWorkDir& dir) const
{
    const QString bin = dir.filePath("fakebin");
    QDir().mkpath(bin);
    QFile script(bin + "/xdg-open");
    if (script.open(QIODevice::WriteOnly)) {
        script.write(QStringLiteral("#!/bin/sh\necho \"$1\" >> '%1'\n").arg(dir.filePath("opened.txt")).toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return bin;
}

inline void SelfUpdateFixture::startConsole(QProcess& console, const TempWorkDir& dir, const QProcessEnvironment& env)
{
    console.setWorkingDirectory(dir.path());
    console.setProcessEnvironment(env);
    console.setProcessChannelMode(QProcess::ForwardedChannels);
    console.start(testpaths::binDir() + QStringLiteral("/movane-console"), QStringList());
    QVERIFY2(console.waitForStarted(20000), qPrintable(console.errorString()));
}
