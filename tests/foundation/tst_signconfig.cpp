// sign.ini of a channel: the keystore copy and the protected passwords.

#include "foundation/SignConfig.h"
#include "foundation/secrets/ProtectedData.h"
#include "support/FileModes.h"
#include "support/LogCapture.h"
#include "support/TempWorkDir.h"
#include "support/TestSecretKey.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtTest>

namespace {

// Long, unusual texts, so that finding one in a file or a log means it was written there. The
// non-ASCII characters also test the conversion to bytes and back.
const QString kStorePass = QStringLiteral("store-口令-4711");
const QString kAliasPass = QStringLiteral("alias-secret-0815");

// A file that cannot be opened gives the same empty bytes as an empty file, so tests that care
// about the difference ask QFile::exists.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each test works in a temporary directory with its own key. The number passed last to the sign
// functions is the channel, and it names the folder under data/signcfg that holds sign.ini and the
// keystore copy.
class tst_signconfig : public QObject
{
    Q_OBJECT

private slots:
    void missingFileLeavesTheTextsAlone();
    void saveCopiesTheKeystoreAndProtectsThePasswords();
    void copiesOfTheSameNameAreReplacedOthersStay();
    void theChannelsOwnCopyChosenAgainStaysIntact();
    void plainPasswordsOfAnOlderFileAreReadThenProtected();
    void readTellsAMissingKeystoreAndAForeignPassword();
    void failedCopyKeepsTheOldSettings_data();
    void failedCopyKeepsTheOldSettings();
    void noKeyMeansNothingIsSaved();
    void savedFilesAreTheirOwnersAlone_data();
    void savedFilesAreTheirOwnersAlone();
};

void tst_signconfig::missingFileLeavesTheTextsAlone()
{
    TempWorkDir dir;
    TestSecretKey key;
    // Four different starting texts let one joined comparison, "s" + "a" + "sp" + "ap", show that
    // none of them was cleared or overwritten.
    QString store = "s", alias = "a", storePass = "sp", aliasPass = "ap";
    QVERIFY(!readSignConfig(store, alias, storePass, aliasPass, 512));
    QCOMPARE(store + alias + storePass + aliasPass, QStringLiteral("saspap"));
    QCOMPARE(signConfigPath(512), dir.path() + "/data/signcfg/512/sign.ini");
}

void tst_signconfig::saveCopiesTheKeystoreAndProtectsThePasswords()
{
    TempWorkDir dir;
    TestSecretKey key;
    QVERIFY(dir.writeFile("elsewhere/release.jks", "KEYSTORE-BYTES"));
    const QString chosen = dir.filePath("elsewhere/release.jks");

    // Set up before the save, so that it covers both the saving and the reading further down.
    LogCapture log;
    QVERIFY(saveSignConfig(chosen, "mykey", kStorePass, kAliasPass, 512));
    QCOMPARE(readAll(dir.filePath("data/signcfg/512/release.jks")), QByteArray("KEYSTORE-BYTES"));
    QCOMPARE(QDir(dir.filePath("data/signcfg/512")).entryList(QDir::Files),
             QStringList({"release.jks", "sign.ini"}));

    // Exactly the four entries; the passwords as protected byte arrays.
    QSettings ini(signConfigPath(512), QSettings::IniFormat);
    QCOMPARE(ini.allKeys(), QStringList({"sign/alias", "sign/aliaspass", "sign/store", "sign/storepass"}));
    // The entry keeps the path the user chose, not the path of the copy in the channel's folder.
    QCOMPARE(ini.value("sign/store").toString(), chosen);
    QCOMPARE(ini.value("sign/alias").toString(), QStringLiteral("mykey"));
    // An ini file marks byte arrays apart from strings, so the type survives. This is how a
    // protected password differs from the plain string of an older file.
    QCOMPARE(int(ini.value("sign/storepass").type()), int(QVariant::ByteArray));
    QVERIFY(ProtectedData::isProtected(ini.value("sign/storepass").toByteArray()));
    QVERIFY(ProtectedData::isProtected(ini.value("sign/aliaspass").toByteArray()));

    const QByteArray bytes = readAll(signConfigPath(512));
    // Base64 is checked as well, since a password that was merely encoded would pass a search for
    // its plain bytes.
    for (const QString& secret : {kStorePass, kAliasPass}) {
        QVERIFY(!bytes.contains(secret.toUtf8()));
        QVERIFY(!bytes.contains(secret.toUtf8().toBase64()));
        QVERIFY(!log.contains(secret));
    }

    QString store, alias, storePass, aliasPass;
    QVERIFY(readSignConfig(store, alias, storePass, aliasPass, 512));
    QCOMPARE(store, chosen);
    QCOMPARE(alias, QStringLiteral("mykey"));
    QCOMPARE(storePass, kStorePass);
    QCOMPARE(aliasPass, kAliasPass);
    for (const QString& secret : {kStorePass, kAliasPass})
        QVERIFY(!log.contains(secret));
}

void tst_signconfig::copiesOfTheSameNameAreReplacedOthersStay()
{
    TempWorkDir dir;
    TestSecretKey key;
    // Longer than the second keystore on purpose: writing "SECOND" over it without cutting the
    // file would leave "SECOND A LONGER KEYSTORE".
    QVERIFY(dir.writeFile("a/release.jks", "FIRST, A LONGER KEYSTORE"));
    QVERIFY(dir.writeFile("b/release.jks", "SECOND"));
    QVERIFY(dir.writeFile("c/other.keystore", "THIRD"));
    QVERIFY(saveSignConfig(dir.filePath("a/release.jks"), "k", "p1", "p2", 7));
    QVERIFY(saveSignConfig(dir.filePath("b/release.jks"), "k", "p1", "p2", 7));
    QCOMPARE(readAll(dir.filePath("data/signcfg/7/release.jks")), QByteArray("SECOND"));
    // A keystore with another name is put beside the earlier copy. The settings then point to the
    // new one, while the old copy keeps its bytes.
    QVERIFY(saveSignConfig(dir.filePath("c/other.keystore"), "k2", "p1", "p2", 7));
    QCOMPARE(readAll(dir.filePath("data/signcfg/7/release.jks")), QByteArray("SECOND"));
    QCOMPARE(readAll(dir.filePath("data/signcfg/7/other.keystore")), QByteArray("THIRD"));
    QString store, alias, storePass, aliasPass;
    QVERIFY(readSignConfig(store, alias, storePass, aliasPass, 7));
    QCOMPARE(store, dir.filePath("c/other.keystore"));
    QCOMPARE(alias, QStringLiteral("k2"));
}

void tst_signconfig::theChannelsOwnCopyChosenAgainStaysIntact()
{
    TempWorkDir dir;
    TestSecretKey key;
    QVERIFY(dir.writeFile("a/release.jks", "KEYSTORE"));
    QVERIFY(saveSignConfig(dir.filePath("a/release.jks"), "k", "p1", "p2", 9));
    const QString copy = dir.filePath("data/signcfg/9/release.jks");
    // Source and target are the same file here. Clearing the target before copying would destroy
    // the keystore, so the save has to leave the file whole and still store the new password p3.
    QVERIFY(saveSignConfig(copy, "k", "p1", "p3", 9));
    QCOMPARE(readAll(copy), QByteArray("KEYSTORE"));
    QString store, alias, storePass, aliasPass;
    QVERIFY(readSignConfig(store, alias, storePass, aliasPass, 9));
    QCOMPARE(store, copy);
    QCOMPARE(aliasPass, QStringLiteral("p3"));
}

void tst_signconfig::plainPasswordsOfAnOlderFileAreReadThenProtected()
{
    TempWorkDir dir;
    TestSecretKey key;
    QVERIFY(dir.writeFile("ks/old.jks", "KS"));
    {
        // The braces matter: QSettings writes its pending values when it is destroyed, so the file
        // is complete before readSignConfig opens it.
        QSettings older(signConfigPath(3), QSettings::IniFormat);
        older.setValue("sign/store", dir.filePath("ks/old.jks"));
        older.setValue("sign/alias", "legacy");
        older.setValue("sign/storepass", "plain-store");
        // An unquoted comma makes QSettings read a list instead of a string, so this password
        // shows that such a value comes back in one piece.
        older.setValue("sign/aliaspass", "plain, alias");
    }
    QString store, alias, storePass, aliasPass;
    QVERIFY(readSignConfig(store, alias, storePass, aliasPass, 3));
    QCOMPARE(storePass, QStringLiteral("plain-store"));
    QCOMPARE(aliasPass, QStringLiteral("plain, alias"));

    // Saving the texts just read is what turns the plain entries into protected ones; the read
    // after it shows that they kept their meaning.
    QVERIFY(saveSignConfig(store, alias, storePass, aliasPass, 3));
    const QByteArray bytes = readAll(signConfigPath(3));
    QVERIFY(!bytes.contains("plain-store"));
    QVERIFY(!bytes.contains("plain, alias"));
    QVERIFY(readSignConfig(store, alias, storePass, aliasPass, 3));
    QCOMPARE(storePass, QStringLiteral("plain-store"));
    QCOMPARE(aliasPass, QStringLiteral("plain, alias"));
}

void tst_signconfig::readTellsAMissingKeystoreAndAForeignPassword()
{
    TempWorkDir dir;
    TestSecretKey key;
    QVERIFY(dir.writeFile("ks/r.jks", "KS"));
    QVERIFY(saveSignConfig(dir.filePath("ks/r.jks"), "k", "p1", "p2", 4));

    // Another user (another key) reads the same file: the passwords are empty.
    key.useOtherKey();
    // The passwords start non-empty, so the comparisons prove that they were actively cleared. A
    // password that does not open is not a failure of the read, which still returns true.
    QString store, alias, storePass = "x", aliasPass = "y";
    QVERIFY(readSignConfig(store, alias, storePass, aliasPass, 4));
    QCOMPARE(storePass, QString());
    QCOMPARE(aliasPass, QString());

    // The chosen keystore is gone: false, the texts filled all the same.
    QVERIFY(QFile::remove(dir.filePath("ks/r.jks")));
    // The copy in the channel's folder is still there, so the result depends on the chosen path.
    // False therefore has two cases: no settings file, with the texts left alone, and no keystore,
    // with the texts filled.
    QVERIFY(!readSignConfig(store, alias, storePass, aliasPass, 4));
    QCOMPARE(store, dir.filePath("ks/r.jks"));
    QCOMPARE(alias, QStringLiteral("k"));
}

void tst_signconfig::failedCopyKeepsTheOldSettings_data()
{
    QTest::addColumn<QString>("keystore"); // relative to the working directory
    QTest::addColumn<QString>("blockCopy"); // a folder made where the copy would go
    QTest::newRow("keystore missing") << "gone/release.jks" << "";
    QTest::newRow("keystore is a folder") << "folder/release.jks" << "";
    // The source is good in this row; the copy fails because a folder already has the name of the
    // target file.
    QTest::newRow("copy place taken") << "new/taken.jks" << "data/signcfg/5/taken.jks";
}

void tst_signconfig::failedCopyKeepsTheOldSettings()
{
    QFETCH(QString, keystore);
    QFETCH(QString, blockCopy);
    TempWorkDir dir;
    TestSecretKey key;
    QVERIFY(dir.writeFile("old/release.jks", "OLD KEYSTORE"));
    QVERIFY(saveSignConfig(dir.filePath("old/release.jks"), "old", "p1", "p2", 5));
    // Protecting the same password twice gives different bytes, so an unchanged file means that it
    // was not written again, not merely that it holds equal settings.
    const QByteArray iniBefore = readAll(signConfigPath(5));
    // Made for every row, though only the "keystore is a folder" row names it as its source.
    QVERIFY(QDir().mkpath(dir.filePath("folder/release.jks")));
    QVERIFY(dir.writeFile("new/taken.jks", "NEW"));
    if (!blockCopy.isEmpty())
        QVERIFY(QDir().mkpath(dir.filePath(blockCopy)));

    QVERIFY(!saveSignConfig(dir.filePath(keystore), "new", "n1", "n2", 5));
    QCOMPARE(readAll(signConfigPath(5)), iniBefore);
    QCOMPARE(readAll(dir.filePath("data/signcfg/5/release.jks")), QByteArray("OLD KEYSTORE"));
    QString store, alias, storePass, aliasPass;
    QVERIFY(readSignConfig(store, alias, storePass, aliasPass, 5));
    QCOMPARE(alias, QStringLiteral("old"));
    // Nothing half-made is left beside the copies.
    for (const QString& name : QDir(dir.filePath("data/signcfg/5")).entryList(QDir::Files))
        QVERIFY2(name == "release.jks" || name == "sign.ini", qPrintable(name));
}

void tst_signconfig::noKeyMeansNothingIsSaved()
{
    TempWorkDir dir;
    TestSecretKey key;
    QVERIFY(dir.writeFile("ks/r.jks", "KS"));
    QVERIFY(dir.writeFile("blocked", "a file where the key's folder would go"));
    // Set after TestSecretKey so that it replaces the path chosen there. The parent of the new
    // path is a plain file, so no key can be created.
    ProtectedData::setKeyFileForTesting(dir.filePath("blocked/secret.key"));
    QVERIFY(!saveSignConfig(dir.filePath("ks/r.jks"), "k", "p1", "p2", 6));
    QVERIFY(!QFile::exists(signConfigPath(6)));
    // A refused save must not leave a keystore copy without settings either.
    QVERIFY(!QFile::exists(dir.filePath("data/signcfg/6/r.jks")));
}

void tst_signconfig::savedFilesAreTheirOwnersAlone_data()
{
    // "No file" is told by a null array and not by an empty one, which is why the test asks
    // isNull.
    QTest::addColumn<QByteArray>("olderIni"); // what lies there before the save, readable by all (none: no file)

    QTest::newRow("first save") << QByteArray();
    QTest::newRow("older file readable by all")
        << QByteArray("[sign]\nstore=/old/place.jks\nalias=old\nstorepass=p\naliaspass=p\n");
    // Unreadable old content must not stop the save; the file is replaced by a valid one.
    QTest::newRow("older file that is no ini") << QByteArray("\x01\x02 not [an ini\n=");
}

// sign.ini and the keystore copy beside it are the user's own (0600), whatever
// the umask lets others read and whatever mode the files had before.
void tst_signconfig::savedFilesAreTheirOwnersAlone()
{
    QFETCH(QByteArray, olderIni);
    TempWorkDir dir;
    TestSecretKey key;
    // With this mask a new file normally gets 0666 without 0022, which is 0644. A mode of 0600 can
    // then only come from the save itself.
    ScopedUmask mask(0022);
    QVERIFY(dir.writeFile("ks/release.jks", "KEYSTORE"));
    if (!olderIni.isNull()) {
        QVERIFY(dir.writeFile("data/signcfg/8/sign.ini", olderIni));
        QVERIFY(dir.writeFile("data/signcfg/8/release.jks", "OLDER COPY"));
        // Makes sure that the older files really start out open to others; otherwise the 600
        // checked below would prove nothing about replacing their mode.
        QCOMPARE(fileMode(signConfigPath(8)), 0644);
        QCOMPARE(fileMode(dir.filePath("data/signcfg/8/release.jks")), 0644);
    }

    QVERIFY(saveSignConfig(dir.filePath("ks/release.jks"), "k", kStorePass, kAliasPass, 8));
    // Compared as octal text so that a failure prints 644 and not the decimal 420.
    QCOMPARE(QString::number(fileMode(signConfigPath(8)), 8), QStringLiteral("600"));
    QCOMPARE(QString::number(fileMode(dir.filePath("data/signcfg/8/release.jks")), 8), QStringLiteral("600"));
    QCOMPARE(readAll(dir.filePath("data/signcfg/8/release.jks")), QByteArray("KEYSTORE"));
    QString store, alias, storePass, aliasPass;
    QVERIFY(readSignConfig(store, alias, storePass, aliasPass, 8));
    QCOMPARE(alias, QStringLiteral("k"));
    QCOMPARE(storePass, kStorePass);
    QCOMPARE(aliasPass, kAliasPass);
    // Nothing of the writing is left beside them.
    QCOMPARE(QDir(dir.filePath("data/signcfg/8")).entryList(QDir::Files | QDir::Hidden),
             (QStringList {"release.jks", "sign.ini"}));

    // Saved again over itself: still the owner's alone.
    QVERIFY(saveSignConfig(dir.filePath("ks/release.jks"), "k2", kStorePass, kAliasPass, 8));
    QCOMPARE(QString::number(fileMode(signConfigPath(8)), 8), QStringLiteral("600"));
}

QTEST_GUILESS_MAIN(tst_signconfig)
#include "tst_signconfig.moc"
