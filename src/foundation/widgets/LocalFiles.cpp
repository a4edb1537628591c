#include "foundation/widgets/LocalFiles.h"

#include "foundation/Platform.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace {

LocalFilesHook& hook()
{
    static LocalFilesHook instance;
    return instance;
}

} // namespace

void setLocalFilesHookForTesting(LocalFilesHook h)
{
    hook() = std::move(h);
}

bool revealInFileManager(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        qDebug() << "revealInFileManager: no such file" << path;
        return false;
    }
    const QString absolute = info.absoluteFilePath();
    if (hook())
        return hook()(QStringLiteral("reveal"), absolute);

    const QString kernel = platform::kernelType();
    if (kernel == QLatin1String("winnt")) {
        // Explorer takes "/select,<path>" as one argument.
        return QProcess::startDetached(QStringLiteral("explorer"),
                                       {QStringLiteral("/select,") + QDir::toNativeSeparators(absolute)});
    }
    if (kernel == QLatin1String("darwin"))
        return QProcess::startDetached(QStringLiteral("open"), {QStringLiteral("-R"), absolute});
    const QString folder = info.isDir() ? absolute : info.absolutePath();
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

bool openLocalFile(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        qDebug() << "openLocalFile: no such file" << path;
        return false;
    }
    const QString absolute = info.absoluteFilePath();
    if (hook())
        return hook()(QStringLiteral("open"), absolute);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(absolute));
}
