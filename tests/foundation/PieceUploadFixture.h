#pragma once

// What the tests of the piece upload share: the stand-in service with the
// demo account's key, a fresh working folder for each case, piece retries
// that come at once, and the journal of uploadfile.php.

#include "foundation/LoginValues.h"
#include "foundation/net/NetworkSettings.h"
#include "foundation/transfer/FileMd5Cache.h"
#include "foundation/transfer/UploadState.h"
#include "support/DevService.h"
#include "support/Patience.h"
#include "support/TempWorkDir.h"

#include <QJsonObject>
#include <QtTest>

#include <memory>

// The protocol's piece length.
constexpr qint64 kPiece = 5120000;

class PieceUploadFixture
{
protected:
    // initTestCase(), init() and cleanup() of a test of the piece upload.
    void setUpService();
    void setUpCase();
    void tearDownCase();

    QString chid() const { return QString::number(m_demo.id); }
    QString url() const { return m_service->url(QStringLiteral("uploadfile.php")); }
    // The requests of uploadfile.php with this action, oldest first.
    QList<QJsonObject> journal(const QString& action) const;

    std::unique_ptr<DevService> m_service;
    DevService::Account m_demo;
    std::unique_ptr<TempWorkDir> m_work;
};

inline void PieceUploadFixture::setUpService()
{
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    m_demo = m_service->demoAccount();
    QVERIFY(m_demo.id > 0);
}

inline void PieceUploadFixture::setUpCase()
{
    g_pubkeyPath = m_demo.publicKeyPath;
    m_work = std::make_unique<TempWorkDir>();
    QVERIFY(m_work->isValid());
    m_service->clearJournal();
    QVERIFY(m_service->clearFaults());
    FileMd5Cache::instance().clear();
    setPieceRetryDelayMs(10);
    setPieceTimeoutMs(30000);
    setPieceRetries(-1);
}

inline void PieceUploadFixture::tearDownCase()
{
    QTRY_VERIFY_WITH_TIMEOUT(!upload::isRunning(), 60000);
    m_work.reset();
    setPieceRetryDelayMs(0);
    setPieceTimeoutMs(0);
    setPieceRetries(-1);
}

inline QList<QJsonObject> PieceUploadFixture::journal(const QString& action) const
{
    QList<QJsonObject> lines;
    for (const QJsonObject& line : m_service->journal(QStringLiteral("uploadfile.php"))) {
        if (line.value(QLatin1String("action")).toString() == action)
            lines << line;
    }
    return lines;
}
