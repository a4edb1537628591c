#pragma once

#include "shell/ToolUpdateOffer.h"

#include <QObject>
#include <QString>

// The self-update that the start-up runs before the login: asks the tool
// script whether a new console build or a new set of helper tools exists,
// offers the build's download page (and ends the console for it), or
// downloads, checks and installs the tools archive. State of the last update:
// data/tools/tool_update.ini ("tool_update_md5", "script_update_md5").
//
//     tool_update updater;
//     updater.check();
//     updater.apply();
//     if (updater.exitFlag) return 0;   // failed check, or a build to install
//
// GUI thread, before any window of the console exists.
class tool_update : public QObject
{
public:
    // Keys of tool_update.ini.
    static const QString kToolMd5Key;   // "tool_update_md5"
    static const QString kScriptMd5Key; // "script_update_md5"
    static constexpr int kBoxWidth = 500;
    static constexpr int kBoxHeight = 300;

    // The tools folder is fixed here: the current directory + "/data/tools/".
    explicit tool_update(QObject* parent = nullptr);

    // The update query. Sets exitFlag when the request fails in transport.
    void check();
    // Acts on what check() found: opens the build's page, or downloads and
    // installs the tools archive.
    void apply();
    // Installs the downloaded archive (see ToolInstaller); false, with
    // nothing replaced, when any step fails.
    bool installArchive(QString* problem = nullptr);
    // Replaces one installed tool (paths without the program form).
    bool replaceTool(const QString& source, const QString& target);

    // Set by check() when its request fails, by apply() when the console is
    // to end for a new build; the start-up then returns 0.
    bool exitFlag = false;

    // The download dialog's time limit (300000 ms).
    void setDownloadTimeoutMs(int milliseconds) { m_downloadTimeoutMs = milliseconds; }

    const ToolUpdateOffer& offer() const { return m_offer; }
    QString toolsDir() const { return m_toolsDir; }
    QString iniPath() const { return m_iniPath; }
    QString archivePath() const { return m_archivePath; }

private:
    void openChosenUrl();

    QString m_workDir;
    QString m_toolsDir;
    QString m_iniPath;
    QString m_archivePath;
    ToolUpdateOffer m_offer;
    int m_downloadTimeoutMs;
};
