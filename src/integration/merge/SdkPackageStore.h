#pragma once

#include <QString>

class QMutex;

// The account's local copy of the Movane SDK package that the merge tool puts
// into games: data/apkmerger/sdkapk/downloading/<main chid>/sdk.apk, and in
// downloading.ini beside it the digest of that package ("sdkmd5"; the check
// rules keep "rulemd5" in the same file).
//
// A package only replaces sdk.apk once it has arrived whole and its digest is
// the one the service named; sdkmd5 is written together with it. Anything
// else leaves both as they were, so the next check offers the package again.
// The start-up download (a pool thread) and the integration page (GUI thread)
// may fetch at the same time: each downloads to a file of its own, and only
// the short step that puts a package in place is serialised.
class SdkPackageStore
{
public:
    // Paths are fixed at construction from the current directory.
    explicit SdkPackageStore(const QString& mainChid);
    // The store in this folder (<workdir>/data/apkmerger/sdkapk/downloading/<chid>).
    static SdkPackageStore inFolder(const QString& folder);

    QString folder() const { return m_folder; }
    QString packagePath() const;
    QString iniPath() const;

    bool ensureFolder() const;
    // "sdkmd5" of downloading.ini, empty when there is none.
    QString storedMd5() const;
    // The digest of the package held: "sdkmd5", but only while sdk.apk has
    // it. A package deleted or damaged since is none, so that the next check
    // fetches it again; empty then. Reads the whole package.
    QString heldMd5() const;

    // sdk.apk is there and has this digest: records it as sdkmd5 (the
    // package had arrived but was not recorded) and returns true.
    bool acceptExisting(const QString& md5) const;

    enum class Result { Installed, DownloadFailed, Mismatch };
    struct Outcome {
        Result result = Result::DownloadFailed;
        QString error;         // why the download failed
        QString arrivedMd5;    // digest of what arrived (mismatch)
        bool installed() const { return result == Result::Installed; }
    };
    // Downloads `url` into a file of its own beside sdk.apk and puts it in
    // place when its digest is `md5` (case does not matter). Waits in a
    // local event loop of the calling thread; a download that stays silent
    // for the downloader's limit fails.
    Outcome fetch(const QString& url, const QString& md5) const;

    // Tests shorten the silence limit of fetch(); 0 restores the default.
    static void setSilenceLimitForTesting(int ms);

private:
    SdkPackageStore() = default;
    static QMutex& installLock();
    bool install(const QString& downloaded, const QString& md5) const;

    QString m_folder;
};
