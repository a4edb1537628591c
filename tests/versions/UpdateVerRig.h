#pragma once

#include "foundation/LoginValues.h"
#include "foundation/net/NetworkSettings.h"
#include "foundation/transfer/FileMd5Cache.h"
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
#include "versions/UpdateVer.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace updatever {

constexpr int kMainChid = 80001;
// Each test case releases to a channel of its own, made without versions in
// setUp(): no release of an earlier case is in its way, and nothing needs to
// be cleared between cases.
constexpr int kFirstSubChid = 990100;
constexpr int kSubChidCount = 200;
constexpr int kUploadWaitMs = 60000;
constexpr int kSeveralPiecesBytes = 6 * 1024 * 1024;
// A piece that gets no answer is sent again after this long. No test here
// waits for it: a shorter time let a loaded machine's slow answer count as
// none, and a 502 the test expects read as a network failure.
constexpr int kPieceTimeoutMs = kPatienceMs;

template<typename T>
T* child(QWidget& parent, const char* name)
{
    return parent.findChild<T*>(QLatin1String(name));
}

// Presses the dialog's button with `text` once the answerer has let go of it,
// so that the boxes the press opens are answered too.
void pressLater(QWidget* dialog, const QString& text)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == text && button->isVisible()) {
            QTimer::singleShot(0, button, &QPushButton::click);
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no button ") + text));
}

QList<QJsonObject> releases(const DevService& service)
{
    QList<QJsonObject> lines;
    for (const QJsonObject& line : service.journal(QStringLiteral("mvota.php"))) {
        if (line.value(QLatin1String("action")).toString() == QLatin1String("updatechannel"))
            lines << line;
    }
    return lines;
}

QStringList keysOf(const QJsonObject& line)
{
    QStringList keys = line.value(QLatin1String("map")).toObject().keys();
    keys.sort();
    return keys;
}

QString mapValue(const QJsonObject& line, const char* key)
{
    return line.value(QLatin1String("map")).toObject().value(QLatin1String(key)).toString();
}

} // namespace updatever


using namespace updatever;

// What the tests of the version upload dialog share: a working folder with
// the stand-in tools, the stand-in service signed in to, a real APK, and the
// dialog opened for one channel as the channel list opens it.
class UpdateVerRig
{
public:
    // `apkBlobBytes`: the size of the stored entry of the package the cases
    // upload (m_apk); by default it spans several pieces.
    bool setUp(int apkBlobBytes = kSeveralPiecesBytes)
    {
        applyConsoleLook();
        m_work = std::make_unique<TempWorkDir>();
        if (!HelperToolFixture::installStandIns(m_work->path()))
            return false;
        m_service = std::make_unique<DevService>();
        if (!m_service->isRunning()) {
            qWarning() << m_service->errorString();
            return false;
        }
        m_apk = buildApk(QStringLiteral("game.apk"), 7, apkBlobBytes);
        if (m_apk.isEmpty())
            return false;
        QStringList rows;
        QStringList params;
        for (int i = 0; i < kSubChidCount; ++i) {
            rows << QStringLiteral("(?, ?, ?)");
            params << QString::number(kFirstSubChid + i) << QString::number(kMainChid) << QStringLiteral("官方渠道");
        }
        m_service->sql(QStringLiteral("INSERT INTO channels (chid, account_id, name) VALUES ") + rows.join(QStringLiteral(", ")),
                       params);
        // Signed in once (it asks the stand-in's admin for the account's key).
        if (!signInForTest(*m_service, loginValues()))
            return false;
        // Retries of a failed piece come quickly here (the sign-in read the settings).
        setPieceRetries(1);
        setPieceRetryDelayMs(10);
        setPieceTimeoutMs(kPieceTimeoutMs);
        return true;
    }

    static QMap<QString, QString> loginValues()
    {
        return {{"main_chid", QString::number(kMainChid)}, {"secid", "sec-abc"}};
    }

    // Before each case: the login values as signed in, no faults, an empty
    // journal, a channel of the case's own.
    bool signIn()
    {
        clearLoginValues();
        const QMap<QString, QString> values = loginValues();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            setLoginValue(it.key(), it.value());
        clearFaults();
        m_service->clearJournal();
        if (m_nextSubChid >= kSubChidCount)
            return false;
        m_subChid = QString::number(kFirstSubChid + m_nextSubChid++);
        FileMd5Cache::instance().clear();
        return true;
    }

    // Faults go through the stand-in's admin; clearing is needed only after one was set.
    void setFault(const QString& key, const QJsonObject& fault)
    {
        m_faulted = true;
        QVERIFY(m_service->setFault(key, fault));
    }
    void clearFaults()
    {
        if (m_faulted)
            m_service->clearFaults();
        m_faulted = false;
    }

    void tearDown()
    {
        setPieceRetries(-1);
        setPieceRetryDelayMs(0);
        setPieceTimeoutMs(0);
        m_service.reset();
        m_work.reset();
    }

    std::unique_ptr<UpdateVer> openDialog(bool patchV3 = false, const QStringList& selections = {})
    {
        auto dialog = std::make_unique<UpdateVer>(
            0, QList<QJsonArray> {QJsonArray {"渠道A", "渠道B"}, QJsonArray {"1", "2"}}, selections, patchV3, nullptr);
        dialog->setAccountInfo(QStringLiteral("demo"), QString(), QString());
        dialog->setChannelInfo(QStringLiteral("store01"), QStringLiteral("官方渠道"), QStringLiteral("com.movane.fixture"),
                               kMainChid, 1, 1, m_subChid, 0);
        dialog->show();
        return dialog;
    }

    // Chooses `path` with the APK button and waits for its upload's end;
    // `answersAfter` boxes that follow are answered with OK, and the last one's
    // title and text go to `lastText` ("title|text").
    bool uploadApk(UpdateVer& dialog, const QString& path, int answersAfter = 0, QString* lastText = nullptr)
    {
        ModalAnswerer answer;
        answer.leave(chooseFiles({path}, QStringLiteral("选择文件"), {QStringLiteral("apk文件(*.apk)")}));
        for (int i = 0; i < answersAfter; ++i)
            answer.press(QMessageBox::Ok);
        child<QPushButton>(dialog, "pushButton_file")->click();
        if (!answer.waitDone(kUploadWaitMs)) {
            qWarning() << answer.error();
            return false;
        }
        if (lastText)
            *lastText = answer.title() + QLatin1Char('|') + answer.text();
        if (!QTest::qWaitFor([&] { return dialog.isIdle(); }, kUploadWaitMs))
            return false;
        return !dialog.apkFileId().isEmpty();
    }

    bool uploadObb(UpdateVer& dialog, const QString& path)
    {
        ModalAnswerer answer;
        answer.leave(chooseFiles({path}, QStringLiteral("选择文件"), {QStringLiteral("apk文件(*.obb)")}));
        child<QPushButton>(dialog, "pushButton_obb")->click();
        if (!answer.waitDone(kUploadWaitMs))
            return false;
        if (!QTest::qWaitFor([&] { return dialog.isIdle(); }, kUploadWaitMs))
            return false;
        return !dialog.obbFileId().isEmpty();
    }

    // By default the package spans several pieces (stored entries of some size).
    QString buildApk(const QString& name, int versionCode = 7, int blobBytes = kSeveralPiecesBytes)
    {
        const QString path = m_work->filePath(name);
        QString error;
        QByteArray blob(blobBytes, Qt::Uninitialized);
        quint32 state = 12345u + quint32(versionCode);
        for (char& c : blob) {
            state = state * 1103515245u + 12345u;
            c = char(state >> 24);
        }
        const bool built = ApkFixtureBuilder::movaneApk(QString::number(kMainChid), QStringLiteral("store01"),
                                                        QStringLiteral("sec-abc"))
                               .setVersion(versionCode, QStringLiteral("1.%1").arg(versionCode))
                               .addEntry(QStringLiteral("assets/data.bin"), blob, true)
                               .build(path, &error);
        if (!built)
            qWarning() << error;
        return built ? path : QString();
    }

    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<DevService> m_service;
    QString m_apk;
    // The channel of the running test case.
    QString m_subChid;
    int m_nextSubChid = 0;
    bool m_faulted = false;
};
