/*
 * Hands existing local files and folders to the desktop and reports what became of them. Both
 * entry points first turn away an empty path or one where nothing exists, then make it absolute
 * and ask either the test hook or the system. The yes or no that comes back goes through told,
 * which on a no logs the path and shows the box with it. That box is modal, so the caller gets
 * NotOpened only after the user has closed it.
 */
#include "foundation/widgets/LocalFiles.h"

#include "foundation/Platform.h"
#include "foundation/widgets/DesktopOpener.h"
#include "foundation/widgets/NotOpenedBox.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace {

// The static inside the function is built on first use, so the hook can be set or read at any
// point of startup.
LocalFilesHook& localFilesHook()
{
    static LocalFilesHook instance;
    return instance;
}

// What the box says the desktop could not show, and the path it gives to copy.
NotOpenedKind notOpenedKind(const QFileInfo& info, NotOpenedKind kindForFile)
{
    // A folder overrides the caller's kind: revealing a folder that fails is reported as Folder,
    // not as Reveal.
    return info.isDir() ? NotOpenedKind::Folder : kindForFile;
}

QString pathToCopy(const QFileInfo& info)
{
    return QDir::toNativeSeparators(info.absoluteFilePath());
}

// The desktop's answer; when it could not, the box that gives the user the
// path instead.
LocalFileOutcome told(bool shown, const QFileInfo& info, NotOpenedKind kindForFile)
{
    if (shown)
        return LocalFileOutcome::Shown;
    qWarning().noquote() << "the desktop could not show" << info.absoluteFilePath();
    showNotOpenedBox(notOpenedKind(info, kindForFile), pathToCopy(info));
    return LocalFileOutcome::NotOpened;
}

LocalFileOutcome openedOnDesktop(const QString& path, const QFileInfo& info, NotOpenedKind kindForFile)
{
    // The URL may point at the enclosing folder while info still describes the requested file, so
    // the path to copy is the file's own.
    return told(openOnDesktop(QUrl::fromLocalFile(path), notOpenedKind(info, kindForFile), pathToCopy(info)), info,
                kindForFile);
}

} // namespace

void setLocalFilesHookForTesting(LocalFilesHook h)
{
    localFilesHook() = std::move(h);
}

LocalFileOutcome revealInFileManager(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        qDebug() << "revealInFileManager: no such file" << path;
        return LocalFileOutcome::Missing;
    }
    const QString absolute = info.absoluteFilePath();
    const NotOpenedKind kind = NotOpenedKind::Reveal;
    // The hook is asked after the existence test and before the platform is looked at, so a test
    // gets the same call on every system.
    if (localFilesHook())
        return told(localFilesHook()(QStringLiteral("reveal"), absolute), info, kind);

    const QString kernel = platform::kernelType();
    if (kernel == QLatin1String("winnt")) {
        // Explorer takes "/select,<path>" as one argument.
        return told(QProcess::startDetached(QStringLiteral("explorer"),
                                            {QStringLiteral("/select,") + QDir::toNativeSeparators(absolute)}),
                    info, kind);
    }
    // startDetached tells only whether the program was started; what it does afterwards is not
    // seen here.
    if (kernel == QLatin1String("darwin"))
        return told(QProcess::startDetached(QStringLiteral("open"), {QStringLiteral("-R"), absolute}), info, kind);
    // A folder is opened itself; for a file such as /tmp/out/a.log the folder /tmp/out is opened.
    return openedOnDesktop(info.isDir() ? absolute : info.absolutePath(), info, kind);
}

LocalFileOutcome openLocalFile(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        qDebug() << "openLocalFile: no such file" << path;
        return LocalFileOutcome::Missing;
    }
    const QString absolute = info.absoluteFilePath();
    if (localFilesHook())
        return told(localFilesHook()(QStringLiteral("open"), absolute), info, NotOpenedKind::File);
    return openedOnDesktop(absolute, info, NotOpenedKind::File);
}
