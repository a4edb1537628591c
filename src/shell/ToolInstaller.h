#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Puts the helper tools of a self-update archive in place of the installed
// ones, all or nothing: the archive is unpacked into a temporary folder
// (entries that would land outside it refuse the archive), each new tool is
// first copied beside its target, and only when every copy succeeded are the
// targets swapped; a failed swap puts the old tools back.
//
// The archive holds one folder named after it ("toolupdate/") with
// Merger/Merger, CheckSDK/CheckSdk, SignAlign/Sign, CheckApk/py_script and
// the apktool jars. Tool names carry the platform's program form:
// "<name>.exe" on Windows, the bundle "<name>.app" on macOS, the bare name
// elsewhere. A tool missing from the archive leaves the installed one alone.
class ToolInstaller
{
public:
    struct Tool {
        QString name;   // as the archive lists it, without the program form
        QString source; // below the archive's folder, without the program form
        QString target; // below the working directory, without the program form
    };
    // In the order they are installed.
    static const QList<Tool>& tools();
    // The merge tool's apktool archives, at the archive folder's top.
    static const QStringList& jars();
    // Below the working directory; the jar's name follows.
    static QString jarFolder();

    // ".exe" on Windows, ".app" on macOS, nothing elsewhere (platform::).
    static QString toolSuffix();

    // `workDir`: the folder the tool targets are below (the current directory).
    explicit ToolInstaller(const QString& workDir);

    // Unpacks `archivePath` below the working directory's data/tools/ and
    // installs what it holds. False, with nothing replaced and the reason in
    // *problem, when any step fails.
    bool install(const QString& archivePath, QString* problem = nullptr);

    // Replaces one tool: `source` + toolSuffix() over `target` + toolSuffix()
    // (on macOS the new bundle's files over a copy of the old bundle). The
    // source stays. False with the reason, and the old tool kept, on failure.
    static bool replaceTool(const QString& source, const QString& target, QString* problem = nullptr);

    // What the last install() replaced: tool names (with their program form) and jar names.
    QStringList installed() const { return m_installed; }

private:
    QString m_workDir;
    QStringList m_installed;
};
