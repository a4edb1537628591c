// The per-user protection of stored passwords.

#include "foundation/secrets/ProtectedData.h"
#include "support/TestSecretKey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

// Every test builds its own TestSecretKey before it touches ProtectedData, so no test leans on a
// key left by another. A slot ending in _data supplies the rows for the slot of the same name.
class tst_secrets : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void keyIsMadeOnFirstProtectOwnerOnly();
    void keyFollowsTheUsersConfigurationFolder();
    void damagedOrForeignValuesDoNotOpen_data();
    void damagedOrForeignValuesDoNotOpen();
    void textFormKeepsOlderPlainValues();
    void noKeyToBeHadMeansNoProtectedValue();
    void firstUseFromManyThreadsGivesOneKey();
};

void tst_secrets::roundTrip_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("ascii") << QByteArray("s3cret-pass");
    QTest::newRow("chinese") << QStringLiteral("密码口令").toUtf8();
    QByteArray binary;
    // Narrowing i * 7 to a char wraps, for example 37 * 7 = 259 becomes byte 3. As 7 and 256 share
    // no factor, 5000 steps pass through all byte values, zero included.
    for (int i = 0; i < 5000; ++i)
        binary.append(char(i * 7));
    QTest::newRow("binary") << binary;
}

void tst_secrets::roundTrip()
{
    QFETCH(QByteArray, plain);
    TestSecretKey key;
    const QByteArray once = ProtectedData::protect(plain);
    const QByteArray twice = ProtectedData::protect(plain);
    QVERIFY(ProtectedData::isProtected(once));
    QVERIFY(!ProtectedData::isProtected(plain));
    QVERIFY2(once != twice, "each protection draws a fresh nonce");
    // An empty array counts as contained in any other, so the empty row has to skip this check,
    // and a very short text could turn up by chance.
    if (plain.size() >= 4)
        QVERIFY(!once.contains(plain));

    // The starting text makes the empty row meaningful: an unprotect that returned true without
    // writing its output would fail the comparison.
    QByteArray opened = "untouched";
    QVERIFY(ProtectedData::unprotect(once, &opened));
    QCOMPARE(opened, plain);
    QVERIFY(ProtectedData::unprotect(twice, &opened));
    QCOMPARE(opened, plain);
}

void tst_secrets::keyIsMadeOnFirstProtectOwnerOnly()
{
    TestSecretKey key;
    QVERIFY(!QFile::exists(key.keyFilePath()));
    // Opening never makes a key.
    QByteArray plain;
    // The value starts with the right five-byte mark and has 40 bytes after it, so it is not
    // turned away merely for lacking the mark or being too short to hold one.
    QVERIFY(!ProtectedData::unprotect(QByteArray("MVPD\x01") + QByteArray(40, 'x'), &plain));
    QVERIFY(!QFile::exists(key.keyFilePath()));

    QVERIFY(!ProtectedData::protect("pw").isEmpty());
    const QFileInfo file(key.keyFilePath());
    QVERIFY(file.exists());
    QCOMPARE(file.size(), qint64(32));
    // Qt reports owner and user bits separately. The mask 0x0777 drops the owner digit, leaving
    // 0x0600 for a key that its user may read and write.
    QCOMPARE(int(QFile::permissions(file.filePath()) & 0x0777), int(QFileDevice::ReadUser | QFileDevice::WriteUser));
    QCOMPARE(int(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)), 0);
    // The folder is held to the same rule: the group and other digits must both be zero.
    QCOMPARE(int(QFileInfo(file.absolutePath()).permissions() & 0x0077), 0);

    // The key stays: what was protected before opens after a restart of the key cache.
    const QByteArray value = ProtectedData::protect("again");
    const QByteArray before = [&] { QFile f(key.keyFilePath()); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    // The path does not change, so the value has to open with the key read back from disk; the
    // byte comparison below shows that no new key replaced it.
    ProtectedData::setKeyFileForTesting(key.keyFilePath());
    QVERIFY(ProtectedData::unprotect(value, &plain));
    QCOMPARE(plain, QByteArray("again"));
    QFile after(key.keyFilePath());
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);
}

void tst_secrets::keyFollowsTheUsersConfigurationFolder()
{
    TestSecretKey key;
    // An empty path drops the one set for the test, so the key's place is worked out from the
    // configuration folder again.
    ProtectedData::setKeyFileForTesting(QString());
    QCOMPARE(ProtectedData::keyFilePath(), key.configHome() + "/movane-console/secret.key");
    QVERIFY(!ProtectedData::protect("x").isEmpty());
    QVERIFY(QFile::exists(key.configHome() + "/movane-console/secret.key"));
}

void tst_secrets::damagedOrForeignValuesDoNotOpen_data()
{
    QTest::addColumn<int>("flipAt"); // byte to change; -1: none
    QTest::addColumn<int>("cutTo");  // length to cut to; -1: whole
    QTest::addColumn<bool>("otherKey");
    QTest::newRow("mark") << 0 << -1 << false;
    QTest::newRow("nonce") << 6 << -1 << false;
    QTest::newRow("cipher") << 20 << -1 << false;
    // -1 already means no change, so positions from the end start at -2, the last byte but one.
    QTest::newRow("tag") << -2 << -1 << false;
    QTest::newRow("cut short") << -1 << 30 << false;
    QTest::newRow("only the mark") << -1 << 5 << false;
    QTest::newRow("another user's key") << -1 << -1 << true;
}

void tst_secrets::damagedOrForeignValuesDoNotOpen()
{
    QFETCH(int, flipAt);
    QFETCH(int, cutTo);
    QFETCH(bool, otherKey);
    TestSecretKey key;
    QByteArray value = ProtectedData::protect("a password of some length");
    if (flipAt != -1) {
        // For a value of 60 bytes, -2 becomes index 58. The XOR below flips exactly one bit, so
        // the byte is sure to differ.
        const int at = flipAt < 0 ? value.size() + flipAt : flipAt;
        value[at] = char(value.at(at) ^ 0x20);
    }
    if (cutTo >= 0)
        value.truncate(cutTo);
    if (otherKey) {
        key.useOtherKey();
        // This shows that the other key exists and works, so the refusal below comes from the
        // wrong key and not from having none.
        QVERIFY(!ProtectedData::protect("made with the other key").isEmpty());
    }
    QByteArray plain = "untouched";
    QVERIFY(!ProtectedData::unprotect(value, &plain));
    QCOMPARE(plain, QByteArray("untouched"));
    // The text form is a prefix and Base64. The prefix is intact here even when the bytes are not,
    // so readText must answer with an empty string instead of passing the text through as an old
    // plain value.
    const QString text = QStringLiteral("mvpd1:") + QString::fromLatin1(value.toBase64());
    QCOMPARE(ProtectedData::readText(text), QString());
}

void tst_secrets::textFormKeepsOlderPlainValues()
{
    TestSecretKey key;
    const QString password = QStringLiteral("口令-pass");
    const QString text = ProtectedData::protectText(password);
    QVERIFY(ProtectedData::isProtectedText(text));
    QVERIFY(!text.contains(password));
    QCOMPARE(ProtectedData::readText(text), password);
    // A value an older console held in the clear reads as it stands.
    QVERIFY(!ProtectedData::isProtectedText(password));
    QCOMPARE(ProtectedData::readText(password), password);
    QCOMPARE(ProtectedData::readText(QString()), QString());
}

void tst_secrets::noKeyToBeHadMeansNoProtectedValue()
{
    TestSecretKey key;
    // The key's folder cannot be made: a file stands where it would go.
    QVERIFY(QDir().mkpath(key.configHome() + "/blocked"));
    QFile block(key.configHome() + "/blocked/movane-console");
    QVERIFY(block.open(QIODevice::WriteOnly));
    block.close();
    ProtectedData::setKeyFileForTesting(key.configHome() + "/blocked/movane-console/secret.key");
    // Empty can only mean failure: roundTrip shows that even an empty password gives a marked,
    // non-empty value.
    QVERIFY(ProtectedData::protect("pw").isEmpty());
    QCOMPARE(ProtectedData::protectText("pw"), QString());
}

void tst_secrets::firstUseFromManyThreadsGivesOneKey()
{
    TestSecretKey key;
    QList<QFuture<QByteArray>> runs;
    // All the tasks may find the key file missing at the same time. If two of them made different
    // keys, the values made with the lost one would not open below. The lambda copies i because
    // the loop moves on.
    for (int i = 0; i < 8; ++i)
        runs << QtConcurrent::run([i] { return ProtectedData::protect(QByteArray::number(i)); });
    for (int i = 0; i < runs.size(); ++i) {
        // result() waits for the task to finish, so the order in which the threads ran does not
        // matter.
        const QByteArray value = runs[i].result();
        QByteArray plain;
        QVERIFY(ProtectedData::unprotect(value, &plain));
        QCOMPARE(plain, QByteArray::number(i));
    }
}

QTEST_GUILESS_MAIN(tst_secrets)
#include "tst_secrets.moc"
