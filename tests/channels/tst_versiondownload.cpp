// Where a version from the channel list is downloaded and under which name:
// the parts come from the service, so each is cut to a plain name part and
// the file stays in the download folder; only http and https are fetched;
// the folder is a setting with a default per system.

#include "channels/VersionDownload.h"
#include "foundation/Platform.h"
#include "support/TempWorkDir.h"
#include "support/UploadedFiles.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

// Needs no service: the functions under test work on strings, files and an ini file. The one
// directory lives for the whole run, so files written by one row are still there for the next.
class tst_versiondownload : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void safePart_data();
    void safePart();
    void fileNameStaysInTheFolder_data();
    void fileNameStaysInTheFolder();
    void address_data();
    void address();
    void folderSetting_data();
    void folderSetting();
    void holdsVersion();

private:
    TempWorkDir m_work;
};

void tst_versiondownload::cleanup()
{
    // The kernel type is global to the process. Resetting it here rather than at the end of
    // folderSetting() also covers rows where a failed QCOMPARE returned early.
    platform::setKernelTypeForTesting(QString());
}

void tst_versiondownload::safePart_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("safe");

    QTest::newRow("plain") << "com.movane.xqzj" << "com.movane.xqzj";
    // Separators are removed, not replaced, so the pieces on both sides join up.
    QTest::newRow("slashes") << "com/movane\\xqzj" << "commovanexqzj";
    QTest::newRow("climbing out") << "../../etc/passwd" << "etcpasswd";
    // A run of dots shrinks to one, so ".." cannot survive inside a part while the single dots of
    // a package name do.
    QTest::newRow("dots inside") << "a..b...c" << "a.b.c";
    // When nothing usable is left the part becomes "_", so the file name keeps its number of
    // fields.
    QTest::newRow("only dots") << ".." << "_";
    QTest::newRow("empty") << "" << "_";
    // The delete character 0x7f lies outside the range below 0x20 and needs its own case. It is
    // appended as a QChar to keep it apart from the text before it.
    QTest::newRow("control characters") << QString("a\nb\tc") + QChar(0x7f) << "abc";
    QTest::newRow("Windows reserved characters") << "a:b*c?d\"e<f>g|h" << "abcdefgh";
    QTest::newRow("Chinese stays") << "星穹战记" << "星穹战记";
    // Windows ignores blanks and dots at the end of a name, so they are cut here: " com.x. "
    // becomes "com.x".
    QTest::newRow("blanks at the ends") << " com.x. " << "com.x";
}

void tst_versiondownload::safePart()
{
    QFETCH(QString, part);
    QFETCH(QString, safe);
    QCOMPARE(VersionDownload::safePart(part), safe);
}

void tst_versiondownload::fileNameStaysInTheFolder_data()
{
    QTest::addColumn<QStringList>("parts"); // main chid, subchid, gamever, package
    QTest::addColumn<QString>("name");

    // The fields are joined with "_", and ".1" is added to the game version: 80001, 120004, 4.1,
    // then the package and ".apk".
    QTest::newRow("as the service sends it") << QStringList {"80001", "120004", "4", "com.movane.xqzj.mi"}
                                             << "80001_120004_4.1_com.movane.xqzj.mi.apk";
    QTest::newRow("separators in every part") << QStringList {"8/0001", "12\\0004", "../4", "/abs/pkg"}
                                              << "80001_120004_4.1_abspkg.apk";
    // Four parts of "_" with their joining "_" give five underscores before ".1" and two after it.
    QTest::newRow("empty parts") << QStringList {"", "", "", ""} << "_____.1__.apk";
}

void tst_versiondownload::fileNameStaysInTheFolder()
{
    QFETCH(QStringList, parts);
    QFETCH(QString, name);

    VersionDownload::Version version;
    version.mainChid = parts.at(0);
    version.subchid = parts.at(1);
    version.gamever = parts.at(2);
    version.packageName = parts.at(3);
    QCOMPARE(VersionDownload::fileName(version), name);
    const QString folder = m_work.filePath("downloads");
    QString error;
    // An accepted name is appended to the folder as it is, and the error text stays empty.
    QCOMPARE(VersionDownload::targetPath(folder, name, &error), folder + "/" + name);
    QVERIFY(error.isEmpty());
    // A name that is not a plain name is refused.
    for (const QString& bad : {QStringLiteral("../x.apk"), QStringLiteral("a/b.apk"), QStringLiteral(".."),
                               QStringLiteral("")}) {
        // targetPath() checks the name itself and does not rely on fileName() having cut it: a bad
        // name gives an empty path and an error text.
        QCOMPARE(VersionDownload::targetPath(folder, bad, &error), QString());
        QVERIFY(!error.isEmpty());
    }
}

void tst_versiondownload::address_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("url");

    QTest::newRow("http") << "http://example.com/a.apk" << "http://example.com/a.apk";
    // Blanks around the address are trimmed before the scheme is looked at.
    QTest::newRow("https") << " https://example.com/a.apk " << "https://example.com/a.apk";
    // An address without a scheme is taken as http; one with any other scheme is refused, not
    // rewritten.
    QTest::newRow("no scheme") << "example.com/a.apk" << "http://example.com/a.apk";
    QTest::newRow("ftp") << "ftp://example.com/a.apk" << "";
    QTest::newRow("file") << "file:///etc/passwd" << "";
    QTest::newRow("javascript") << "javascript://x" << "";
    QTest::newRow("empty") << "" << "";
}

void tst_versiondownload::address()
{
    QFETCH(QString, raw);
    QFETCH(QString, url);
    QString error;
    QCOMPARE(VersionDownload::address(raw, &error), url);
    // Exactly one of the two is filled: an address without an error, or an error without an
    // address.
    QCOMPARE(error.isEmpty(), !url.isEmpty());
}

void tst_versiondownload::folderSetting_data()
{
    QTest::addColumn<QString>("kernel");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("folder"); // "<downloads>/" stands for the user's download folder

    // The slash at the end is dropped, so appending "/" and a name does not double it.
    QTest::newRow("set") << "linux" << "/srv/versions/" << "/srv/versions";
    // What scripts/run sets for the stand-in.
    QTest::newRow("below the working directory") << "linux" << "downloads" << QDir::currentPath() + "/downloads";
    QTest::newRow("Linux default") << "linux" << "" << "<downloads>/movane-versions";
    QTest::newRow("macOS default") << "darwin" << "" << "<downloads>/movane-versions";
    // "C:/downloadFiles" has no leading slash, so where drive letters mean nothing it counts as
    // relative and ends up below the working directory.
    QTest::newRow("Windows default") << "winnt" << "" << QDir::currentPath() + "/C:/downloadFiles";
}

void tst_versiondownload::folderSetting()
{
    QFETCH(QString, kernel);
    QFETCH(QString, setting);
    QFETCH(QString, folder);

    platform::setKernelTypeForTesting(kernel);
    const QString ini = m_work.filePath("folder.ini");
    // The directory is shared by all rows, so a setting written by an earlier row would otherwise
    // hide the default that this row expects.
    QFile::remove(ini);
    if (!setting.isEmpty())
        QSettings(ini, QSettings::IniFormat).setValue("paths/download_folder", setting);
    QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Some systems report no download folder; the expected path then falls back to Downloads in
    // the home directory.
    if (downloads.isEmpty())
        downloads = QDir::homePath() + "/Downloads";
    folder.replace("<downloads>", downloads);
    // Windows' own folder is a relative path on this system.
    QCOMPARE(VersionDownload::folder(ini), QDir::cleanPath(folder));
}

void tst_versiondownload::holdsVersion()
{
    const QString path = m_work.filePath("held.apk");
    QVERIFY(m_work.writeFile("held.apk", "version bytes"));
    const QString md5 = uploadedfiles::md5Of(path);
    QVERIFY(VersionDownload::holdsVersion(path, md5));
    // Hex digests may come in either case, so the comparison must ignore it.
    QVERIFY(VersionDownload::holdsVersion(path, md5.toUpper()));
    QVERIFY(!VersionDownload::holdsVersion(path, "0123456789abcdef0123456789abcdef"));
    // Without a digest to compare with, any file is taken.
    QVERIFY(VersionDownload::holdsVersion(path, ""));
    // A file that is not there never counts as held, so the version would be fetched.
    QVERIFY(!VersionDownload::holdsVersion(m_work.filePath("missing.apk"), md5));
}

QTEST_MAIN(tst_versiondownload)
#include "tst_versiondownload.moc"
