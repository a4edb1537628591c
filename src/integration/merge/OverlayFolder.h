#pragma once

#include <QString>

// The update-dialog overlays the merge tool merges into each package:
// data/apkmerger/overlay/common/ (the template installed with the console)
// and data/apkmerger/overlay/<chid>/<ClientChID>/ (one row's copy, whose
// AndroidManifest.xml names the channel in its "MainChId" and "ClientChId"
// meta-data).
class OverlayFolder
{
public:
    enum Failure {
        None,
        CreateFailed,    // 资源路径创建失败
        CopyFailed,      // 资源路径复制失败
        ManifestFailed,  // 渠道信息配置错误
    };

    static QString commonDir();
    static QString rowDir(int chid, const QString& clientChid);
    // The text the callers show for a failure (empty for None).
    static QString failureText(Failure failure);

    // A ClientChID that may name a folder: letters, digits and "_".
    static bool validClientChid(const QString& clientChid);

    // Makes the row's folder from the template and writes the channel into
    // its manifest. With `refresh` false an existing folder is left as it
    // is; with it true the template is copied over it again and the
    // manifest rewritten (confirming all rows).
    static Failure prepare(int chid, const QString& clientChid, bool refresh = false);

    // Sets "android:value" of every meta-data element named "MainChId"
    // (case-sensitive) to the channel id and of every one named
    // "ClientChId" to the ClientChID; adds nothing. False, with the file
    // untouched, when it cannot be read, parsed or written.
    static bool setManifestChannel(const QString& manifestPath, int mainChId, const QString& clientChId);
};
