#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// The integration checker's rule sets on disk and their archive.
//
// <work>/data/checksdk/check_rule/<type>/<version>/{subpackage,update}/...
// is unpacked from the account's rule archive, 123.zip in
// data/apkmerger/sdkapk/downloading/<main chid>/, whose digest downloading.ini
// keeps as "rulemd5" beside the SDK package's "sdkmd5".
//
// The rule folder is only ever replaced whole: an archive is unpacked into a
// fresh folder beside it (ZipExtractor refuses entries that climb out), and
// only a complete unpacking is swapped in. A download that fails its digest
// or its unpacking is deleted and leaves the rules, the archive and
// "rulemd5" as they were. The swap is a separate step so that the page can
// hold it back while a check uses the folder.
class CheckRules
{
public:
    // Paths are fixed from the working directory at construction.
    explicit CheckRules(const QString& workDir = QString());

    QString ruleFolder() const;                       // <work>/data/checksdk/check_rule
    QString accountFolder(const QString& mainChid) const;
    QString archivePath(const QString& mainChid) const; // <account folder>/123.zip
    QString iniPath(const QString& mainChid) const;     // <account folder>/downloading.ini
    QString storedRuleMd5(const QString& mainChid) const;
    QString storedSdkMd5(const QString& mainChid) const;

    struct RuleSet {
        QString json;
        QString xml;
        QString res;
    };
    // The rule set a row is checked against: the subpackage set when the
    // account subpackages ("subpack" "1"), else the hot-update set ("mhot"
    // "1"), else none (three empty paths). The content comparison follows the
    // orientation ("portrait" or anything else for landscape).
    RuleSet ruleSet(const QString& type, const QString& version, const QString& orientation, bool subpack,
                    bool mhot) const;

    // Where the next archive is downloaded to: a name of its own beside
    // 123.zip, so that a download never replaces an archive still waiting
    // for commit().
    QString newDownloadPath(const QString& mainChid) const;
    // A downloaded archive that should become the account's rules: its digest
    // must be `md5` (case ignored) and it must unpack whole into a fresh
    // folder. On failure the download is deleted, an update staged before
    // stays, and *problem says why. On success the fresh folder waits for
    // commit() in place of one staged before.
    bool stage(const QString& mainChid, const QString& downloaded, const QString& md5, QString* problem = nullptr);
    bool hasStaged() const { return !m_staged.isEmpty(); }
    // The digest of the archive waiting for commit(), lower case; empty when none waits.
    QString stagedMd5() const { return m_stagedMd5; }
    // Swaps the staged folder in, puts its archive in place as 123.zip and
    // writes its digest as "rulemd5". The caller makes sure no check runs.
    bool commit(QString* problem = nullptr);
    // Forgets a staged folder (deleting it and its download).
    void discardStaged();

    // At start: removes what an update cut short left behind, then unpacks
    // the stored 123.zip afresh, but only when its digest is the stored
    // "rulemd5"; anything else leaves the rule folder alone.
    bool unpackStored(const QString& mainChid, QString* problem = nullptr);

    // SDK type -> its version folders, as the rule folder holds them.
    QMap<QString, QStringList> scan() const;

private:
    QString freshFolder(const QString& tag) const;
    void removeLeftovers(const QString& mainChid) const;

    QString m_workDir;
    QString m_staged;         // unpacked folder waiting for commit()
    QString m_stagedArchive;  // its archive (the download)
    QString m_stagedMd5;
    QString m_stagedChid;
};
