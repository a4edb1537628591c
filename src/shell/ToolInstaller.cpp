/*
 * Replaces helper tools in two phases, copying before renaming, so that a failed copy never
 * touches an installed tool. install() unpacks the archive into a temporary folder, makes a Step
 * of each tool and jar found there and hands the list to replaceAll(); replaceTool() does the same
 * with a single Step. replaceAll() has stage() write each new tool as ".new" beside its target,
 * then renames the old tool to ".old" and the new one into its place. When a rename fails,
 * rollBack() reverses the finished swaps, guided by the flags kept in each Step.
 */
#include "shell/ToolInstaller.h"

#include "foundation/Helpers.h"
#include "foundation/Platform.h"
#include "foundation/WorkingPaths.h"
#include "foundation/check/ZipExtractor.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

namespace {

// One replacement: the new tool, where it goes, and the paths used on the way.
struct Step {
    QString source;
    QString target;
    bool bundle = false;
    bool executable = true;
    QString staged() const { return target + QStringLiteral(".new"); }
    QString previous() const { return target + QStringLiteral(".old"); }
    // Set by replaceAll() just before the swap; tells rollBack() whether there is a ".old" to
    // bring back or only a new file to remove.
    bool hadTarget = false;
    // True only once both renames are done, so rollBack() leaves a half-finished step alone.
    bool swapped = false;
};

// Logs the reason, stores it if the caller passed a place for it, and returns false so that
// callers can return the result directly.
bool fail(QString* problem, const QString& text)
{
    if (problem)
        *problem = text;
    qDebug().noquote() << QStringLiteral("\"tool update: %1\"").arg(text);
    return false;
}

// QFileInfo::exists() follows links and is false for a link whose destination is gone; such a link
// still occupies the name, so it counts here.
bool exists(const QString& path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

// A link to a folder is removed as a link, leaving the folder's contents alone. A path that does
// not exist counts as success, which lets callers clean up without checking first.
bool removePath(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    if (exists(path))
        return QFile::remove(path);
    return true;
}

// The new tool beside its target, ready to take its name.
bool stage(const Step& step, QString* problem)
{
    const QString staged = step.staged();
    // QFile::copy() does not overwrite, so a ".new" left by an interrupted run has to go first.
    if (!removePath(staged))
        return fail(problem, QStringLiteral("无法删除 %1").arg(staged));
    if (!ensureDirExists(QFileInfo(step.target).absolutePath()))
        return fail(problem, QStringLiteral("无法创建文件夹 %1").arg(QFileInfo(step.target).absolutePath()));
    if (step.bundle) {
        // The new bundle's files over the old ones, as a copy.
        if (QFileInfo(step.target).isDir() && !copyDirectory(step.target, staged, true))
            return fail(problem, QStringLiteral("无法复制 %1").arg(step.target));
        if (!copyDirectory(step.source, staged, true))
            return fail(problem, QStringLiteral("无法复制 %1 到 %2").arg(step.source, staged));
        return true;
    }
    if (!QFile::copy(step.source, staged))
        return fail(problem, QStringLiteral("无法复制 %1 到 %2").arg(step.source, staged));
    // Bits are only added to those the copy already has; jars get no execute bit.
    QFile::Permissions permissions = QFile::permissions(staged) | QFile::ReadOwner | QFile::WriteOwner
        | QFile::ReadUser | QFile::WriteUser;
    if (step.executable)
        permissions |= QFile::ExeOwner | QFile::ExeUser;
    if (!QFile::setPermissions(staged, permissions))
        return fail(problem, QStringLiteral("无法设置 %1 的权限").arg(staged));
    return true;
}

// Undoes the swaps done so far, newest first.
void rollBack(QList<Step>& steps)
{
    // The new file must be removed before the old one can return, because the rename does not
    // replace an existing file.
    for (int i = steps.size() - 1; i >= 0; --i) {
        Step& step = steps[i];
        if (!step.swapped)
            continue;
        removePath(step.target);
        if (step.hadTarget)
            QDir().rename(step.previous(), step.target);
        step.swapped = false;
    }
}

// Stages every step, then swaps them all; all or nothing.
bool replaceAll(QList<Step>& steps, QString* problem)
{
    // No target is renamed in this pass, so a failure needs only the ".new" copies removed,
    // including those of steps not reached yet, for which removePath() does nothing.
    for (const Step& step : steps) {
        if (!stage(step, problem)) {
            for (const Step& s : steps)
                removePath(s.staged());
            return false;
        }
    }
    for (Step& step : steps) {
        step.hadTarget = exists(step.target);
        if (step.hadTarget) {
            // A ".old" left from an earlier run would block the rename below.
            removePath(step.previous());
            if (!QDir().rename(step.target, step.previous())) {
                rollBack(steps);
                for (const Step& s : steps)
                    removePath(s.staged());
                return fail(problem, QStringLiteral("无法替换 %1（文件可能正在使用）").arg(step.target));
            }
        }
        if (!QDir().rename(step.staged(), step.target)) {
            // This step is not marked as swapped, so rollBack() would skip it and its old tool is
            // put back here. With three steps and a failure at the third, the third is restored
            // here, then rollBack() restores the second and the first.
            if (step.hadTarget)
                QDir().rename(step.previous(), step.target);
            rollBack(steps);
            for (const Step& s : steps)
                removePath(s.staged());
            return fail(problem, QStringLiteral("无法替换 %1").arg(step.target));
        }
        step.swapped = true;
        qDebug().noquote() << QStringLiteral("\"tool update: %1 -> %2\"").arg(step.source, step.target);
    }
    // The old tools are dropped only after the last swap, since until then rollBack() may need
    // them.
    for (const Step& step : steps) {
        if (step.hadTarget)
            removePath(step.previous());
    }
    return true;
}

// Names of what the archive folder holds that the installation looks for:
// the tools in the platform's program form, and jars.
QSet<QString> collectNames(const QString& folder, const QString& suffix)
{
    QSet<QString> names;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    // Bundles are folders, so a suffix match accepts folders too; without a suffix only files
    // count, or a folder such as "Merger" would pass for the tool inside it.
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString name = info.fileName();
        if (name.endsWith(QLatin1String(".jar"), Qt::CaseInsensitive))
            names.insert(name);
        else if (!suffix.isEmpty() && name.endsWith(suffix, Qt::CaseInsensitive))
            names.insert(name);
        else if (suffix.isEmpty() && info.isFile())
            names.insert(name);
    }
    return names;
}

} // namespace

const QList<ToolInstaller::Tool>& ToolInstaller::tools()
{
    static const QList<Tool> list {
        {QStringLiteral("Merger"), QStringLiteral("/Merger/Merger"), g_mergerPath},
        {QStringLiteral("CheckSdk"), QStringLiteral("/CheckSDK/CheckSdk"), g_checkSdkPath},
        {QStringLiteral("Sign"), QStringLiteral("/SignAlign/Sign"), g_signToolPath},
        {QStringLiteral("py_script"), QStringLiteral("/CheckApk/py_script"), g_pyScriptPath},
    };
    return list;
}

const QStringList& ToolInstaller::jars()
{
    static const QStringList list {QStringLiteral("apktool-cli4.jar"), QStringLiteral("apktool-cli3.jar"),
                                   QStringLiteral("apktool-cli2.jar")};
    return list;
}

QString ToolInstaller::jarFolder()
{
    return QStringLiteral("/data/apkmerger/tools/");
}

QString ToolInstaller::toolSuffix()
{
    return platform::isDarwin() ? QStringLiteral(".app") : platform::programSuffix();
}

ToolInstaller::ToolInstaller(const QString& workDir)
    : m_workDir(workDir)
{
}

bool ToolInstaller::install(const QString& archivePath, QString* problem)
{
    m_installed.clear();
    const QString toolsDir = m_workDir + g_toolsDir;
    if (!ensureDirExists(toolsDir))
        return fail(problem, QStringLiteral("无法创建文件夹 %1").arg(toolsDir));

    // Deleted with its contents when this object goes out of scope, on the failing returns as
    // well.
    QTemporaryDir unpacked(toolsDir + QStringLiteral("toolupdate-XXXXXX"));
    if (!unpacked.isValid())
        return fail(problem, QStringLiteral("无法在 %1 中创建临时文件夹：%2").arg(toolsDir, unpacked.errorString()));
    QString reason;
    if (!ZipExtractor::extractAll(archivePath, unpacked.path(), &reason))
        return fail(problem, reason);

    // baseName() stops at the first dot: "toolupdate.zip" gives the folder "toolupdate".
    const QString folder = unpacked.path() + QLatin1Char('/') + QFileInfo(archivePath).baseName();
    const QString suffix = toolSuffix();
    const bool bundles = platform::isDarwin();
    const QSet<QString> names = collectNames(folder, suffix);

    QList<Step> steps;
    QStringList installing;
    for (const Tool& tool : tools()) {
        const QString name = tool.name + suffix;
        if (!names.contains(name))
            continue;
        Step step;
        step.source = folder + tool.source + suffix;
        step.target = m_workDir + tool.target + suffix;
        step.bundle = bundles;
        const QFileInfo source(step.source);
        // The name was found somewhere in the folder but not at its expected place, which refuses
        // the archive instead of skipping the tool. The message names the expected subfolder:
        // "/SignAlign/Sign" gives "SignAlign".
        if (bundles ? !source.isDir() : !source.isFile())
            return fail(problem, QStringLiteral("压缩包中的 %1 不在 %2").arg(name, tool.source.section(QLatin1Char('/'), 1, 1)));
        steps.append(step);
        installing.append(name);
    }
    for (const QString& jar : jars()) {
        if (!names.contains(jar))
            continue;
        Step step;
        step.source = folder + QLatin1Char('/') + jar;
        step.target = m_workDir + jarFolder() + jar;
        step.executable = false;
        if (!QFileInfo(step.source).isFile())
            return fail(problem, QStringLiteral("压缩包中的 %1 不在压缩包文件夹的顶层").arg(jar));
        steps.append(step);
        installing.append(jar);
    }

    // An archive with none of the known names gives an empty list, which succeeds and leaves
    // installed() empty.
    if (!replaceAll(steps, problem))
        return false;
    m_installed = installing;
    qDebug().noquote() << QStringLiteral("\"tool update: installed [%1], removing %2\"")
                              .arg(installing.join(QStringLiteral(", ")), folder);
    return true;
}

bool ToolInstaller::replaceTool(const QString& source, const QString& target, QString* problem)
{
    const QString suffix = toolSuffix();
    Step step;
    step.source = source + suffix;
    step.target = target + suffix;
    step.bundle = platform::isDarwin();
    if (!exists(step.source))
        return fail(problem, QStringLiteral("找不到 %1").arg(step.source));
    QList<Step> steps {step};
    return replaceAll(steps, problem);
}
