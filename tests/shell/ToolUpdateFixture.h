#pragma once

// What the tests of the self-update share: the stand-in service whose
// mvtool.php is asked and whose admin offers an update (taken back before
// the next case), the download dialog's short start, old tools for an update
// to replace, the state file, and what the desktop was asked to open.

#include "foundation/Platform.h"
#include "foundation/ServerUrls.h"
#include "foundation/WorkingPaths.h"
#include "foundation/widgets/ExternalLink.h"
#include "shell/DownLoad.h"
#include "shell/tool_update.h"
#include "support/ConsoleLook.h"
#include "support/DevService.h"
#include "support/TempWorkDir.h"
#include "support/TestPaths.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QtTest>

#include <memory>

namespace toolupdate {

inline const QString kOldPyScript = QStringLiteral("old py_script");
inline const QString kOldMerger = QStringLiteral("old merger");
inline const QString kOldJar4 = QStringLiteral("old cli4");
// The download dialog's wait before it starts (the one case that keeps the
// real two seconds starts its download after this wait too); longer than
// ModalAnswerer's poll, so the answerer meets each dialog before its download
// begins.
constexpr int kQuickStartMs = 100;

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QMap<QString, QString> iniValues(const QString& path)
{
    QSettings settings(path, QSettings::IniFormat);
    return {{tool_update::kToolMd5Key, settings.value(tool_update::kToolMd5Key).toString()},
            {tool_update::kScriptMd5Key, settings.value(tool_update::kScriptMd5Key).toString()}};
}

inline void writeIni(const QString& path, const QString& toolMd5, const QString& scriptMd5)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(tool_update::kToolMd5Key, toolMd5);
    settings.setValue(tool_update::kScriptMd5Key, scriptMd5);
}

// Every path below `root`, relative, sorted.
inline QStringList tree(const QString& root)
{
    QStringList paths;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << QDir(root).relativeFilePath(it.next());
    paths.sort();
    return paths;
}

} // namespace toolupdate

class ToolUpdateFixture
{
protected:
    // initTestCase(), init() and cleanup() of a test of the self-update.
    void setUpService();
    void setUpCase();
    void tearDownCase();

    // Old tools in the working directory, for the update to replace.
    void seedOldTools(const TempWorkDir& dir);
    QJsonObject offer(const QStringList& arguments);
    void setReply(const QJsonObject& reply);

    std::unique_ptr<DevService> m_service;
    QList<QUrl> m_opened;
    bool m_offered = false; // the stand-in offers something
};

inline void ToolUpdateFixture::setUpService()
{
    applyConsoleLook();
    m_service = std::make_unique<DevService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorString()));
    QVERIFY2(QFile::exists(testpaths::workDir() + g_pyScriptPath), "the py_script stand-in is not built");
}

inline void ToolUpdateFixture::setUpCase()
{
    platform::setKernelTypeForTesting(QString());
    DownLoad::setStartDelayForTesting(toolupdate::kQuickStartMs);
    g_urlMvtool = m_service->url(QStringLiteral("mvtool.php"));
    QVERIFY(m_service->clearFaults());
    m_service->clearJournal();
    // Each offer is a run of the stand-in's admin: only a case that made one
    // takes it back.
    if (m_offered)
        QVERIFY(!offer({QStringLiteral("none")}).isEmpty());
    m_opened.clear();
}

inline void ToolUpdateFixture::tearDownCase()
{
    setWebAddressHookForTesting({});
    platform::setKernelTypeForTesting(QString());
    DownLoad::setStartDelayForTesting(-1);
}

inline void ToolUpdateFixture::seedOldTools(const TempWorkDir& dir)
{
    QVERIFY(dir.writeFile("data/CheckApk/py_script", toolupdate::kOldPyScript.toUtf8()));
    QVERIFY(dir.writeFile("data/apkmerger/Merger", toolupdate::kOldMerger.toUtf8()));
    QVERIFY(dir.writeFile("data/apkmerger/tools/apktool-cli4.jar", toolupdate::kOldJar4.toUtf8()));
}

inline QJsonObject ToolUpdateFixture::offer(const QStringList& arguments)
{
    m_offered = arguments.value(0) != QLatin1String("none");
    return QJsonDocument::fromJson(m_service->admin(QStringList {QStringLiteral("offer-update")} + arguments)).object();
}

inline void ToolUpdateFixture::setReply(const QJsonObject& reply)
{
    QVERIFY(m_service->setFault(QStringLiteral("mvtool.php:wexlorupdate"), {{"reply", reply}}));
}
