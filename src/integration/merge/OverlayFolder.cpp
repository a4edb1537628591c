/*
 * Prepares one folder per channel and client id by copying a common template and writing both ids
 * into the copied manifest. The steps run in a fixed order, and the first one that fails decides
 * the failure value, which failureText() turns into a message. Paths are built from the current
 * directory on each call, so it has to stay the same between preparing a folder and using it.
 */
#include "integration/merge/OverlayFolder.h"

#include "foundation/Helpers.h"
#include "foundation/WorkingPaths.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>

QString OverlayFolder::commonDir()
{
    return QDir::currentPath() + g_overlayDir + QStringLiteral("common");
}

QString OverlayFolder::rowDir(int chid, const QString& clientChid)
{
    // For chid 100 and "abc_1" the path ends in "100/abc_1".
    return QDir::currentPath() + g_overlayDir + QString::number(chid) + QLatin1Char('/') + clientChid;
}

QString OverlayFolder::failureText(Failure failure)
{
    switch (failure) {
    case CreateFailed:
        return QStringLiteral("资源路径创建失败");
    case CopyFailed:
        return QStringLiteral("资源路径复制失败");
    case ManifestFailed:
        return QStringLiteral("渠道信息配置错误");
    case None:
        break;
    }
    return QString();
}

bool OverlayFolder::validClientChid(const QString& clientChid)
{
    // An empty id fails, and so do separators and dots, so "../x" cannot lead out of the overlay
    // folder.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_]+$"));
    return pattern.match(clientChid).hasMatch();
}

OverlayFolder::Failure OverlayFolder::prepare(int chid, const QString& clientChid, bool refresh)
{
    // The ClientChID becomes a folder name: nothing else may reach the path.
    if (!validClientChid(clientChid))
        return CreateFailed;
    const QString dir = rowDir(chid, clientChid);
    // Returns ahead of both the copy and the manifest step, so whatever the folder holds is kept.
    if (!refresh && QFileInfo(dir).isDir())
        return None;
    if (!ensureDirExists(dir))
        return CreateFailed;
    if (!QFileInfo(commonDir()).isDir() || !copyDirectory(commonDir(), dir, true))
        return CopyFailed;
    // Has to follow the copy, which brings the manifest in and on a refresh would overwrite the
    // ids with the template's.
    if (!setManifestChannel(dir + QStringLiteral("/AndroidManifest.xml"), chid, clientChid))
        return ManifestFailed;
    return None;
}

bool OverlayFolder::setManifestChannel(const QString& manifestPath, int mainChId, const QString& clientChId)
{
    QDomDocument document;
    {
        // The inner block closes this handle before the same path is replaced below; Windows does
        // not let an open file be replaced this way.
        QFile file(manifestPath);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return false;
        if (!document.setContent(&file))
            return false;
    }
    // The document is parsed without namespace handling, so attributes are matched by their
    // literal name, prefix included.
    const QDomNodeList metaData = document.elementsByTagName(QStringLiteral("meta-data"));
    for (int i = 0; i < metaData.count(); ++i) {
        QDomElement element = metaData.at(i).toElement();
        const QString name = element.attribute(QStringLiteral("android:name"));
        if (name == QLatin1String("MainChId"))
            element.setAttribute(QStringLiteral("android:value"), QString::number(mainChId));
        else if (name == QLatin1String("ClientChId"))
            element.setAttribute(QStringLiteral("android:value"), clientChId);
    }
    // Written beside the manifest and put in place whole.
    QSaveFile file(manifestPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream stream(&file);
    // Must come before the save, which takes the encoding for the XML declaration from the stream.
    stream.setCodec("UTF-8");
    document.save(stream, 4, QDomNode::EncodingFromTextStream);
    // Text still in the stream's buffer would be missing from the committed file.
    stream.flush();
    // Fails if an earlier write failed, and the old manifest then stays in place.
    return file.commit();
}
