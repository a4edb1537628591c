#pragma once

// What the tests of the auto-integration page share: the stand-in service
// with the account signed in, a working folder laid out as the build lays it
// out (Merger, the overlay template, the SDK package, a keystore), the
// Merger stand-in's record of its runs, the file choice, packages to add and
// rows configured as their own configuration leaves them.

#include "foundation/Helpers.h"
#include "foundation/LoginValues.h"
#include "foundation/WorkingPaths.h"
#include "foundation/widgets/Choosers.h"
#include "integration/merge/MergeSettings.h"
#include "integration/merge/OverlayFolder.h"
#include "integration/merge/PackModel.h"
#include "integration/merge/PackWin.h"
#include "integration/merge/remind.h"
#include "support/ApkFixtureBuilder.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/HelperToolFixture.h"
#include "support/Patience.h"
#include "support/SignedIn.h"
#include "support/TempWorkDir.h"
#include "support/TestPaths.h"
#include "support/TestSecretKey.h"
#include "support/ZipFixtures.h"

#include <QAbstractItemView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace packwin {

constexpr int kTickMs = 40;

// Environment switches of the stand-ins for one test, removed afterwards.
class ScopedEnv
{
public:
    ~ScopedEnv()
    {
        for (const QByteArray& name : m_names)
            qunsetenv(name.constData());
    }
    void set(const QByteArray& name, const QByteArray& value)
    {
        qputenv(name.constData(), value);
        m_names << name;
    }

private:
    QList<QByteArray> m_names;
};

// An editor the view opened on one of its cells.
inline bool openEditor(const QAbstractItemView& view)
{
    for (QWidget* child : view.viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!child->isHidden())
            return true;
    return false;
}

inline QPushButton* pageButton(PackWin& page, const char* name)
{
    return page.findChild<QPushButton*>(QLatin1String(name));
}

} // namespace packwin

class PackWinFixture
{
protected:
    // initTestCase(), init(), cleanup() and cleanupTestCase() of a test of the page.
    void setUpService();
    void setUpCase();
    void tearDownCase();
    void tearDownService();

    QString makeApk(const QString& relative, bool chineseEntry = false);
    // A real package of the demo account, "my games/game.apk", with the Sign
    // stand-in and the bar colours in place; empty when it cannot be made.
    QString gameToMergeAndSign();
    int addRows(PackWin& page, const QStringList& paths);
    void placeSdkPackage();
    void configureRow(PackWin& page, int row, const QString& clientChid);
    QList<QStringList> mergerRuns() const;

    std::unique_ptr<DevService> m_service;
    std::unique_ptr<TempWorkDir> m_work;
    std::unique_ptr<TestSecretKey> m_key;
    std::unique_ptr<packwin::ScopedEnv> m_env;
    QStringList m_choose;
};

inline void PackWinFixture::setUpService()
{
    applyConsoleLook();
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    choosers::setFileChooserHookForTesting([this](const QString&, const QString&) { return m_choose; });
}

inline void PackWinFixture::setUpCase()
{
    m_key = std::make_unique<TestSecretKey>();
    m_work = std::make_unique<TempWorkDir>();
    QVERIFY(signInForTest(*m_service, {{"plat", "a"}, {"main_chid", "80001"}, {"subpack", "1"}, {"mhot", "1"},
                                       {"secid", "sec-80001"}}));
    m_service->clearJournal();
    QVERIFY(m_service->clearFaults());
    g_noRegionRemind = false;
    m_choose.clear();

    // The working directory as the build lays it out: Merger, the overlay
    // template, the SDK package and a keystore for the account.
    QVERIFY(QDir().mkpath("data/apkmerger"));
    QVERIFY(QFile::link(testpaths::workDir() + "/data/apkmerger/Merger", "data/apkmerger/Merger"));
    QVERIFY(ensureDirExists(m_work->filePath("data/apkmerger/overlay/common")));
    QVERIFY(copyDirectory(testpaths::workDir() + "/data/apkmerger/overlay/common",
                          m_work->filePath("data/apkmerger/overlay/common"), true));
    placeSdkPackage();
    QVERIFY(m_work->writeFile("data/signcfg/80001/default.keystore", "keystore"));
    m_env = std::make_unique<packwin::ScopedEnv>();
    m_env->set("MOVANE_MERGER_RECORD", m_work->filePath("merger.jsonl").toLocal8Bit());
}

inline void PackWinFixture::tearDownCase()
{
    m_env.reset();
    m_work.reset();
    m_key.reset();
}

inline void PackWinFixture::tearDownService()
{
    choosers::setFileChooserHookForTesting({});
    m_service.reset();
}

inline void PackWinFixture::placeSdkPackage()
{
    QVERIFY(QDir().mkpath("data/apkmerger/sdkapk/downloading/80001"));
    QVERIFY(ZipFixtures::writeZip(m_work->filePath("data/apkmerger/sdkapk/downloading/80001/sdk.apk"),
                                  {{"classes.dex", "sdk"}}));
}

inline QString PackWinFixture::makeApk(const QString& relative, bool chineseEntry)
{
    const QString path = m_work->filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QList<ZipFixtureEntry> entries {{"AndroidManifest.xml", "manifest"},
                                    {"classes.dex", ZipFixtures::markerBytes(2048, 3)},
                                    {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"},
                                    {"META-INF/CERT.RSA", "rsa"}};
    if (chineseEntry)
        entries.append(ZipFixtureEntry {"assets/图片/背景.png", "png"});
    return ZipFixtures::writeZip(path, entries) ? path : QString();
}

inline QString PackWinFixture::gameToMergeAndSign()
{
    const QString apk = m_work->filePath("my games/game.apk");
    QString error;
    if (!ApkFixtureBuilder::toolsAvailable() || !HelperToolFixture::installBuilt(m_work->path(), g_signToolPath)
        || !QDir().mkpath(m_work->filePath("my games"))
        || !ApkFixtureBuilder::movaneApk("80001", "store_01", "sec-80001").build(apk, &error)) {
        qWarning().noquote() << "no package to merge and sign:" << error;
        return QString();
    }
    writeIniValues(MergeSettings::path(), {{"color_bar", "#aebdff"}, {"color_bar_bgd", "#99ff99"}});
    return apk;
}

inline int PackWinFixture::addRows(PackWin& page, const QStringList& paths)
{
    m_choose = paths;
    const int before = page.model()->packRowCount();
    packwin::pageButton(page, "packfilebtn")->click();
    m_choose.clear();
    return page.model()->packRowCount() - before;
}

// ClientChID and an overlay folder made from the template, as the row's
// own configuration leaves them.
inline void PackWinFixture::configureRow(PackWin& page, int row, const QString& clientChid)
{
    PackModel* model = page.model();
    QVERIFY(model->setData(model->index(row, PackColumn::ClientChid), clientChid));
    QCOMPARE(OverlayFolder::prepare(80001, clientChid), OverlayFolder::None);
    QVERIFY(model->setData(model->index(row, PackColumn::Overlay), 1));
}

inline QList<QStringList> PackWinFixture::mergerRuns() const
{
    QList<QStringList> runs;
    QFile file(m_work->filePath("merger.jsonl"));
    if (!file.open(QIODevice::ReadOnly))
        return runs;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        QStringList arguments;
        for (const QJsonValue& value : QJsonDocument::fromJson(line).array())
            arguments << value.toString();
        runs << arguments;
    }
    return runs;
}
