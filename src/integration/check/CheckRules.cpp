/*
 * Keeps the unpacked check rules under the working directory and replaces them from a downloaded
 * zip. stage checks the archive's digest and unpacks it into a fresh folder beside the rules;
 * commit then renames that folder into place, stores the archive and records its digest. The
 * m_staged fields carry the update from one call to the other. unpackStored goes through commit as
 * well, starting from the archive already stored, while ruleSet builds paths into the rule folder
 * and scan lists it.
 */
#include "integration/check/CheckRules.h"

#include "foundation/Helpers.h"
#include "foundation/WorkingPaths.h"
#include "foundation/check/ZipExtractor.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cstdio>

namespace {

const QString kRuleFolder = QStringLiteral("/data/checksdk/check_rule");

// Returns false in every case, so that callers can log, report and leave in one statement; problem
// may be null.
bool fail(QString* problem, const QString& text)
{
    qWarning().noquote() << "check rules:" << text;
    if (problem)
        *problem = text;
    return false;
}

// rename(2) replaces a file in one step.
bool replaceFile(const QString& from, const QString& to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    // Reached where rename refuses an existing target, as on Windows, so the old file has to go
    // first.
    QFile::remove(to);
    return QFile::rename(from, to);
}

} // namespace

// An empty workDir is replaced by the current directory once, here; a later change of directory
// does not move the rules.
CheckRules::CheckRules(const QString& workDir)
    : m_workDir(workDir.isEmpty() ? QDir::currentPath() : workDir)
{
}

QString CheckRules::ruleFolder() const
{
    return m_workDir + kRuleFolder;
}

QString CheckRules::accountFolder(const QString& mainChid) const
{
    return m_workDir + g_sdkApkDownloadingDir + mainChid;
}

QString CheckRules::archivePath(const QString& mainChid) const
{
    return accountFolder(mainChid) + QStringLiteral("/123.zip");
}

QString CheckRules::iniPath(const QString& mainChid) const
{
    return accountFolder(mainChid) + g_downloadingIni;
}

QString CheckRules::storedRuleMd5(const QString& mainChid) const
{
    return readIniToMap(iniPath(mainChid)).value(QStringLiteral("rulemd5"));
}

QString CheckRules::storedSdkMd5(const QString& mainChid) const
{
    return readIniToMap(iniPath(mainChid)).value(QStringLiteral("sdkmd5"));
}

// subpack wins when both flags are set, and with neither the set is returned as constructed. Any
// orientation other than "portrait" selects the "_l" file. Only paths are built; whether the files
// exist is not checked.
CheckRules::RuleSet CheckRules::ruleSet(const QString& type, const QString& version, const QString& orientation,
                                        bool subpack, bool mhot) const
{
    const QString folder = ruleFolder() + QLatin1Char('/') + type + QLatin1Char('/') + version;
    const bool portrait = orientation == QLatin1String("portrait");
    RuleSet set;
    if (subpack) {
        set.json = folder + QStringLiteral("/subpackage/compare_file_fenbao.json");
        set.xml = folder
            + (portrait ? QStringLiteral("/subpackage/compare_content_fenbao_p.xml")
                        : QStringLiteral("/subpackage/compare_content_fenbao_l.xml"));
        set.res = folder + QStringLiteral("/subpackage/res");
    } else if (mhot) {
        set.json = folder + QStringLiteral("/update/compare_file_regeng.json");
        set.xml = folder
            + (portrait ? QStringLiteral("/update/compare_content_regeng_p.xml")
                        : QStringLiteral("/update/compare_content_regeng_l.xml"));
        set.res = folder + QStringLiteral("/update/res");
    }
    return set;
}

// The folder is a sibling of the rules, such as check_rule.new- plus eight hex digits, so commit
// can swap it in by a rename within one directory and scan does not take it for a rule type.
// removeLeftovers finds these folders by the same prefixes.
QString CheckRules::freshFolder(const QString& tag) const
{
    return ruleFolder() + QLatin1Char('.') + tag + QLatin1Char('-')
        + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
}

QString CheckRules::newDownloadPath(const QString& mainChid) const
{
    return archivePath(mainChid) + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8)
        + QStringLiteral(".download");
}

// Takes over the downloaded file: it is deleted when the digest or the unpacking fails, and
// otherwise kept until commit or discardStaged. An update staged earlier survives until the new
// one has been unpacked.
bool CheckRules::stage(const QString& mainChid, const QString& downloaded, const QString& md5, QString* problem)
{
    if (!QFileInfo(downloaded).isFile())
        return fail(problem, QStringLiteral("没有下载到校验规则包"));
    quint32 block = kFileMd5BlockSize;
    const QString arrived = getFileMd5(downloaded, block);
    // An empty expected digest is refused as well, since there would be nothing to check against.
    // Case is ignored because hex digests may come in either.
    if (md5.isEmpty() || arrived.compare(md5, Qt::CaseInsensitive) != 0) {
        QFile::remove(downloaded);
        return fail(problem, QStringLiteral("校验规则包的MD5 %1 与服务器给出的 %2 不符").arg(arrived, md5));
    }
    const QString fresh = freshFolder(QStringLiteral("new"));
    QString why;
    if (!ZipExtractor::extractAll(downloaded, fresh, &why)) {
        QDir(fresh).removeRecursively();
        QFile::remove(downloaded);
        return fail(problem, why);
    }
    // Must come before the assignments, as it deletes whatever the fields name at that moment.
    discardStaged();
    m_staged = fresh;
    m_stagedArchive = downloaded;
    m_stagedMd5 = md5.toLower();
    m_stagedChid = mainChid;
    return true;
}

// The old rules are moved aside rather than deleted, so they can be put back if the new folder
// cannot take their place; they are removed only after the second rename has worked.
bool CheckRules::commit(QString* problem)
{
    if (m_staged.isEmpty())
        return fail(problem, QStringLiteral("没有待换上的校验规则"));
    const QString rules = ruleFolder();
    const QString old = freshFolder(QStringLiteral("old"));
    const bool hadRules = QFileInfo(rules).exists();
    if (hadRules && !QDir().rename(rules, old)) {
        discardStaged();
        return fail(problem, QStringLiteral("无法移开旧的校验规则 %1").arg(rules));
    }
    QDir().mkpath(QFileInfo(rules).absolutePath());
    if (!QDir().rename(m_staged, rules)) {
        if (hadRules)
            QDir().rename(old, rules);
        discardStaged();
        return fail(problem, QStringLiteral("无法换上新的校验规则 %1").arg(rules));
    }
    if (hadRules)
        QDir(old).removeRecursively();
    m_staged.clear();

    // The new rules are in place from here on, so a false result now means that the archive or its
    // digest was not stored. The digest is written last: an archive that arrived without it does
    // not match the older record, and unpackStored refuses it.
    bool ok = true;
    if (m_stagedArchive.isEmpty()) {
        // unpacked from the stored archive: nothing else changes
    } else if (!replaceFile(m_stagedArchive, archivePath(m_stagedChid))) {
        ok = fail(problem, QStringLiteral("无法写入 %1").arg(archivePath(m_stagedChid)));
    } else if (!writeMapToIni(iniPath(m_stagedChid), {{QStringLiteral("rulemd5"), m_stagedMd5}})) {
        ok = fail(problem, QStringLiteral("无法写入 %1").arg(iniPath(m_stagedChid)));
    }
    m_stagedArchive.clear();
    m_stagedMd5.clear();
    m_stagedChid.clear();
    return ok;
}

void CheckRules::discardStaged()
{
    // The empty check matters: QDir takes an empty path for the current directory, which would
    // then be deleted with all its contents.
    if (!m_staged.isEmpty())
        QDir(m_staged).removeRecursively();
    if (!m_stagedArchive.isEmpty())
        QFile::remove(m_stagedArchive);
    m_staged.clear();
    m_stagedArchive.clear();
    m_stagedMd5.clear();
    m_stagedChid.clear();
}

// The patterns also match a folder or download that belongs to an update still under way, so call
// this only when none is.
void CheckRules::removeLeftovers(const QString& mainChid) const
{
    // What an update that was cut short (the program ended) left beside the rules.
    const QFileInfo rules(ruleFolder());
    const QDir parent = rules.absoluteDir();
    const QStringList names = parent.entryList({rules.fileName() + QStringLiteral(".new-*"),
                                                rules.fileName() + QStringLiteral(".old-*")},
                                               QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names)
        QDir(parent.filePath(name)).removeRecursively();
    const QFileInfo archive(archivePath(mainChid));
    const QStringList downloads =
        archive.absoluteDir().entryList({archive.fileName() + QStringLiteral("*.download")}, QDir::Files);
    for (const QString& name : downloads)
        QFile::remove(archive.absoluteDir().filePath(name));
}

bool CheckRules::unpackStored(const QString& mainChid, QString* problem)
{
    removeLeftovers(mainChid);
    const QString archive = archivePath(mainChid);
    const QString md5 = storedRuleMd5(mainChid);
    // Reported to the caller but not logged, unlike the failures that go through fail.
    if (!QFileInfo(archive).isFile()) {
        // Nothing was downloaded yet: the usual first start.
        if (problem)
            *problem = QStringLiteral("没有已下载的校验规则包");
        return false;
    }
    quint32 block = kFileMd5BlockSize;
    if (md5.isEmpty() || getFileMd5(archive, block).compare(md5, Qt::CaseInsensitive) != 0)
        return fail(problem, QStringLiteral("%1 不是记录的校验规则包 (rulemd5)").arg(archive));
    discardStaged();
    const QString fresh = freshFolder(QStringLiteral("new"));
    QString why;
    if (!ZipExtractor::extractAll(archive, fresh, &why)) {
        QDir(fresh).removeRecursively();
        return fail(problem, why);
    }
    // m_stagedArchive stays empty, which tells commit to leave the archive and the ini alone.
    m_staged = fresh;
    return commit(problem);
}

// Reads the two folder levels that ruleSet builds its paths from, type and then version. A type
// without versions keeps an empty list, and a missing rule folder gives an empty map.
QMap<QString, QStringList> CheckRules::scan() const
{
    QMap<QString, QStringList> versions;
    const QDir rules(ruleFolder());
    const QStringList types = rules.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& type : types)
        versions.insert(type, QDir(rules.filePath(type)).entryList(QDir::Dirs | QDir::NoDotAndDotDot));
    return versions;
}
