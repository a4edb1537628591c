#pragma once

#include <QString>

// Where and under which name a version from the channel list is downloaded,
// and whether a file there holds that version. The folder is a setting,
// data/console.ini [paths] download_folder; without it "C:/downloadFiles" on
// Windows and "movane-versions" in the user's download folder elsewhere.
//
// The parts of the name come from the service, so each is cut down to a
// plain name part and the result must lie inside the folder.
class VersionDownload
{
public:
    struct Version {
        QString mainChid;
        QString subchid;
        QString gamever;
        QString packageName;
        QString address; // "durl"
        QString md5;     // "dmd5"
    };

    // The download folder as set (an absolute path, no trailing separator).
    static QString folder();
    static QString folder(const QString& settingsPath);

    // `part` without path separators, "..", control characters and the
    // characters Windows refuses in names; "_" when nothing is left.
    static QString safePart(const QString& part);
    // <mainChid>_<subchid>_<gamever>.1_<package>.apk
    static QString fileName(const Version& version);
    // `fileName` inside `folder`; empty with the reason in *error when the
    // result would lie anywhere else.
    static QString targetPath(const QString& folder, const QString& fileName, QString* error);
    // The address to fetch: an address without a scheme is taken as http;
    // only http and https are fetched. Empty with the reason in *error.
    static QString address(const QString& raw, QString* error);

    // 32 hexadecimal digits.
    static bool isDigest(const QString& md5);
    // The file at `path` is this version: its MD5 is `md5` (any file when
    // the service gave no digest to compare with).
    static bool holdsVersion(const QString& path, const QString& md5);
};
