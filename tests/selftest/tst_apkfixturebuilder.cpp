// The packages that aapt made of earlier manifests, kept below the temporary
// folder for every later build: one that no longer reads as a package (cut
// short, emptied, overwritten) is made again, never copied into a fixture.

#include "foundation/check/ZipArchive.h"
#include "support/ApkFixtureBuilder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <unistd.h>

// Builds a package, damages the copy that the builder kept, builds again and expects a whole
// package with the same manifest. init() points TMPDIR at a new folder for each row, so the first
// build leaves exactly one kept file to find and damage. The variable belongs to the whole
// process, so its value is saved at the start and put back at the end.
class tst_apkfixturebuilder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void brokenKeptPackageIsMadeAgain_data();
    void brokenKeptPackageIsMadeAgain();

private:
    QTemporaryDir m_temp;
    QByteArray m_oldTemp;
    // Lies inside m_temp and is declared after it, so it is destroyed first.
    std::unique_ptr<QTemporaryDir> m_rowTemp;
};

void tst_apkfixturebuilder::initTestCase()
{
    QVERIFY2(ApkFixtureBuilder::toolsAvailable(), "aapt and android-framework-res are needed (scripts/install-deps)");
    QVERIFY(m_temp.isValid());
    m_oldTemp = qgetenv("TMPDIR");
}

void tst_apkfixturebuilder::init()
{
    // Each row keeps its packages in a temporary folder of its own, not in
    // the one that the user's other programs share.
    m_rowTemp = std::make_unique<QTemporaryDir>(m_temp.filePath(QStringLiteral("row-XXXXXX")));
    QVERIFY(m_rowTemp->isValid());
    qputenv("TMPDIR", QFile::encodeName(m_rowTemp->path()));
}

void tst_apkfixturebuilder::cleanupTestCase()
{
    // A null array means that TMPDIR was not set at all, which differs from set but empty; only
    // then is it removed.
    if (m_oldTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", m_oldTemp);
}

void tst_apkfixturebuilder::brokenKeptPackageIsMadeAgain_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("cut in half") << "half";
    QTest::newRow("emptied") << "empty";
    QTest::newRow("not an archive") << "text";
    // A readable archive, so a check of the zip structure alone would accept it; the missing
    // manifest has to be noticed.
    QTest::newRow("an archive without a manifest") << "nomanifest";
}

void tst_apkfixturebuilder::brokenKeptPackageIsMadeAgain()
{
    QFETCH(QString, damage);
    const ApkFixtureBuilder builder = ApkFixtureBuilder::movaneApk(QStringLiteral("1234"), QStringLiteral("store01"),
                                                                   QStringLiteral("sec-abc"));
    // All rows share m_temp, so the damage goes into the file name to keep their packages apart.
    const QString first = m_temp.filePath(QStringLiteral("first-%1.apk").arg(damage));
    QString error;
    QVERIFY2(builder.build(first, &error), qPrintable(error));
    QByteArray manifest;
    QVERIFY(ZipArchive::readEntry(first, QStringLiteral("AndroidManifest.xml"), &manifest));

    // Must match the folder the builder uses below TMPDIR, which has the user id in its name;
    // otherwise the list is empty and the count below fails.
    const QDir kept(m_rowTemp->filePath(QStringLiteral("movane-tests-%1/aapt").arg(::getuid())));
    const QStringList entries = kept.entryList({QStringLiteral("*.apk")}, QDir::Files);
    QCOMPARE(entries.size(), 1);
    const QString entry = kept.filePath(entries.first());
    QFile file(entry);
    const qint64 size = file.size();
    QVERIFY(size > 0);
    if (damage == QLatin1String("half")) {
        QVERIFY(file.resize(size / 2));
    } else if (damage == QLatin1String("empty")) {
        QVERIFY(file.resize(0));
    } else if (damage == QLatin1String("text")) {
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.write("not a package\n") > 0);
        // Closing writes out the buffered text, so the second build finds it on disk.
        file.close();
    } else {
        QVERIFY(QFile::remove(entry));
        QVERIFY(ZipFixtures::writeZip(entry, {{QStringLiteral("resources.arsc"), QByteArray(64, 'r')}}));
    }

    const QString second = m_temp.filePath(QStringLiteral("second-%1.apk").arg(damage));
    QVERIFY2(builder.build(second, &error), qPrintable(error));
    QString problem;
    QVERIFY2(ZipArchive::testEntries(second, &problem), qPrintable(problem));
    QByteArray secondManifest;
    QVERIFY(ZipArchive::readEntry(second, QStringLiteral("AndroidManifest.xml"), &secondManifest));
    // The same builder with the same values must give the same manifest, byte for byte.
    QCOMPARE(secondManifest, manifest);
    // The entry is whole again for the builds after.
    QVERIFY2(ZipArchive::testEntries(entry, &problem), qPrintable(problem));
    // The same single name as before: the damaged file was replaced, not joined by a second one.
    QCOMPARE(kept.entryList({QStringLiteral("*.apk")}, QDir::Files), entries);
}

QTEST_GUILESS_MAIN(tst_apkfixturebuilder)
#include "tst_apkfixturebuilder.moc"
