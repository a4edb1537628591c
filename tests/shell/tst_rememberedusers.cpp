// The remembered-user file: its layers, byte for byte, and its lists.

#include "foundation/Helpers.h"
#include "foundation/secrets/ProtectedData.h"
#include "shell/RememberedUsers.h"
#include "support/FileModes.h"
#include "support/LogCapture.h"
#include "support/TempWorkDir.h"
#include "support/TestSecretKey.h"

#include <QDataStream>
#include <QFile>
#include <QJsonDocument>
#include <QtTest>

namespace {

// The layers written out independently of the code under test.
QString evenOdd(const QString& text)
{
    QString even;
    QString odd;
    // For "abcde", indexes 0, 2, 4 give "ace" and 1, 3 give "bd", so the result is "acebd". The
    // loop steps through UTF-16 units and would tear a surrogate pair apart, so only text within
    // the BMP may be passed in.
    for (int i = 0; i < text.size(); ++i)
        (i % 2 == 0 ? even : odd).append(text.at(i));
    return even + odd;
}

QByteArray streamOf(const QByteArray& inner)
{
    QByteArray file;
    QDataStream stream(&file, QIODevice::WriteOnly);
    // The version is pinned so that the layout doesn't follow the default of the Qt in use;
    // entriesIn() sets the same number.
    stream.setVersion(16);
    stream << inner;
    return file;
}

QByteArray fileOf(const QByteArray& compactJson)
{
    const QString inner = evenOdd(QString::fromUtf8(compactJson));
    // From the inside out: split the JSON, encode it as UTF-8 and Base64, split that text again,
    // then prefix the length. For "[]" the first split changes nothing, Base64 gives "W10=", the
    // second split gives "W01=", and the stream puts the length 4 in front.
    return streamOf(evenOdd(QString::fromLatin1(inner.toUtf8().toBase64())).toLatin1());
}

// The JSON inside a file, layers taken off by hand.
QJsonArray entriesIn(const QByteArray& file)
{
    QDataStream stream(file);
    stream.setVersion(16);
    QByteArray inner;
    stream >> inner;
    // Undoes the layers of fileOf() in reverse order. It leans on joinEvenOdd(), which
    // splitAndJoin() checks on its own. Text that doesn't parse gives an empty array rather than
    // an error.
    return QJsonDocument::fromJson(joinEvenOdd(QByteArray::fromBase64(joinEvenOdd(inner)))).array();
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A file that can't be opened looks the same as an empty one, so callers must compare with
    // content that is known not to be empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write counts as a failure. The file is closed when the function returns, so a read
    // that follows sees the bytes.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

// Tests RememberedUsers against files built by the helpers above, so a format change made alike in
// its write() and read() would still show. Each test gets its own directory and key from init().
class tst_rememberedusers : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void splitAndJoin_data();
    void splitAndJoin();
    void fileLayersByteForByte();
    void pathIsTheMd5OfTheWorkingDirectory();
    void writeKeepsTheLastOccurrenceOfEachUser();
    void passwordsAreNeverInTheClear();
    void olderPlainPasswordsAreReadThenProtected();
    void damagedFilesGiveNoUsers_data();
    void damagedFilesGiveNoUsers();
    void passwordOfAnotherUserReadsEmpty();
    void failedWriteKeepsTheOldFile();

private:
    std::unique_ptr<TempWorkDir> m_dir;
    std::unique_ptr<TestSecretKey> m_key;
    QString m_path;
};

void tst_rememberedusers::init()
{
    m_dir = std::make_unique<TempWorkDir>();
    m_key = std::make_unique<TestSecretKey>();
    // write() doesn't create missing folders, as failedWriteKeepsTheOldFile() shows, so the folder
    // must be there first.
    QVERIFY(QDir().mkpath(m_dir->filePath("data/users")));
    m_path = RememberedUsers::filePathFor(m_dir->path());
}

void tst_rememberedusers::cleanup()
{
    m_key.reset();
    m_dir.reset();
}

void tst_rememberedusers::splitAndJoin_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("split");
    QTest::newRow("the example") << "abcdefg" << "acegbdf";
    QTest::newRow("even length") << "abcdef" << "acebdf";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("one") << "a" << "a";
    // Each of these characters takes three bytes in UTF-8, so this row fails if the split counts
    // bytes instead of characters.
    QTest::newRow("chinese, odd length") << "张三丰" << "张丰三";
    QTest::newRow("mixed") << "管a理b员" << "管理员ab";
    // An emoji takes two UTF-16 units but must count as one character: positions 0, 2, 4 are a, b,
    // c and positions 1, 3 are the emoji.
    QTest::newRow("outside the BMP") << "a😀b😃c" << "abc😀😃";
}

void tst_rememberedusers::splitAndJoin()
{
    QFETCH(QString, plain);
    QFETCH(QString, split);
    // Each direction is compared with a written-out value, because a round trip alone would also
    // pass if both functions did nothing.
    QCOMPARE(QString::fromUtf8(splitEvenOdd(plain.toUtf8())), split);
    QCOMPARE(QString::fromUtf8(joinEvenOdd(split.toUtf8())), plain);
}

void tst_rememberedusers::fileLayersByteForByte()
{
    QVERIFY(RememberedUsers::write(m_path, {"alice", "张三丰"}, {"", ""}));
    // The keys stand in alphabetical order because QJsonObject sorts them. Empty passwords are
    // stored as they are, which keeps the bytes predictable; a filled one would become protected
    // text.
    const QByteArray expected = fileOf(R"([{"pwd":"","user":"alice"},{"pwd":"","user":"张三丰"}])");
    QCOMPARE(readAll(m_path), expected);
    // The stream: a 32-bit big-endian length, then the bytes.
    QCOMPARE(qFromBigEndian<quint32>(expected.constData()), quint32(expected.size() - 4));

    const QJsonArray entries = RememberedUsers::read(m_path);
    QCOMPARE(stringListFromJsonArrayUsername(entries), QStringList({"alice", "张三丰"}));
    QCOMPARE(stringListFromJsonArray(entries), QStringList({"", ""}));
    // Owner only.
    QCOMPARE(fileMode(m_path), 0600);
}

void tst_rememberedusers::pathIsTheMd5OfTheWorkingDirectory()
{
    QCOMPARE(RememberedUsers::filePathFor("/opt/console"),
             "/opt/console/data/users/" + getStringMd5("/opt/console") + "_mv_pc.dat");
}

void tst_rememberedusers::writeKeepsTheLastOccurrenceOfEachUser()
{
    // The first "A" gives way to the one at index 3, which keeps its later place and its password
    // "pa2". "a" is another user, since names are compared with case, so B, a, A, C remain.
    QVERIFY(RememberedUsers::write(m_path, {"A", "B", "a", "A", "C"}, {"pa1", "pb", "", "pa2", "pc"}));
    const QJsonArray entries = RememberedUsers::read(m_path);
    QCOMPARE(stringListFromJsonArrayUsername(entries), QStringList({"B", "a", "A", "C"}));
    QCOMPARE(stringListFromJsonArray(entries), QStringList({"pb", "", "pa2", "pc"}));
    QCOMPARE(RememberedUsers::entryFor(entries, "A").value("pwd").toString(), QStringLiteral("pa2"));
    QVERIFY(RememberedUsers::entryFor(entries, "nobody").isEmpty());

    // A hand-edited file holding a user twice: read as it is, the first entry answers.
    QVERIFY(writeBytes(m_path, fileOf(R"([{"user":"X","pwd":"one"},{"user":"Y","pwd":""},{"user":"X","pwd":"two"}])")));
    const QJsonArray twice = RememberedUsers::read(m_path);
    QCOMPARE(stringListFromJsonArrayUsername(twice), QStringList({"X", "Y", "X"}));
    QCOMPARE(RememberedUsers::entryFor(twice, "X").value("pwd").toString(), QStringLiteral("one"));
}

void tst_rememberedusers::passwordsAreNeverInTheClear()
{
    const QString password = QStringLiteral("密码Pass7");
    LogCapture log;
    QVERIFY(RememberedUsers::write(m_path, {"alice", "bob"}, {password, ""}));
    // Looks at the stored value through entriesIn(), because read() would hand back the password
    // already decoded.
    const QJsonArray stored = entriesIn(readAll(m_path));
    QCOMPARE(stored.size(), 2);
    const QString pwd = stored.at(0).toObject().value("pwd").toString();
    QVERIFY(ProtectedData::isProtectedText(pwd));
    QVERIFY(!pwd.contains(password));
    QCOMPARE(stored.at(1).toObject().value("pwd").toString(), QString()); // empty stays empty
    // The Base64 layer would hide the password from this search anyway, so the checks on the pwd
    // member above carry the real proof.
    QVERIFY(!readAll(m_path).contains(password.toUtf8()));

    QCOMPARE(stringListFromJsonArray(RememberedUsers::read(m_path)), QStringList({password, ""}));
    QVERIFY(!log.contains(password));
}

void tst_rememberedusers::olderPlainPasswordsAreReadThenProtected()
{
    QVERIFY(writeBytes(m_path, fileOf(R"([{"user":"old","pwd":"clear-text-pw"}])")));
    // A stored password that isn't protected text comes back unchanged, and the next write() puts
    // it into protected form. The user therefore loses nothing in the move.
    const QJsonArray entries = RememberedUsers::read(m_path);
    QCOMPARE(stringListFromJsonArray(entries), QStringList({"clear-text-pw"}));
    QVERIFY(RememberedUsers::write(m_path, stringListFromJsonArrayUsername(entries), stringListFromJsonArray(entries)));
    QVERIFY(!readAll(m_path).contains("clear-text-pw"));
    QVERIFY(ProtectedData::isProtectedText(entriesIn(readAll(m_path)).at(0).toObject().value("pwd").toString()));
    QCOMPARE(stringListFromJsonArray(RememberedUsers::read(m_path)), QStringList({"clear-text-pw"}));
}

void tst_rememberedusers::damagedFilesGiveNoUsers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty file") << QByteArray();
    // The "" matters: a null QByteArray would be streamed with the length marker 0xFFFFFFFF
    // instead of the length 0.
    QTest::newRow("zero-length array") << streamOf(QByteArray(""));
    // The length field says 0x1000, which is 4096 bytes, but only the two bytes "ab" follow.
    QTest::newRow("length beyond the file") << QByteArray::fromHex("000010006162");
    QTest::newRow("not json") << fileOf("this is not json");
    QTest::newRow("json object") << fileOf(R"({"user":"a","pwd":""})");
    // '%' is outside the Base64 alphabet and is skipped in decoding, so nothing is left to parse.
    QTest::newRow("not base64 text") << streamOf("%%%%");
    QTest::newRow("members of other types") << fileOf(R"([{"user":5,"pwd":[1]}])");
}

void tst_rememberedusers::damagedFilesGiveNoUsers()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(writeBytes(m_path, bytes));
    const QJsonArray entries = RememberedUsers::read(m_path);
    // This row holds a well-formed array, so its entry survives; the number and the list merely
    // read as empty strings.
    if (QTest::currentDataTag() == QLatin1String("members of other types")) {
        QCOMPARE(stringListFromJsonArrayUsername(entries), QStringList({""}));
        QCOMPARE(stringListFromJsonArray(entries), QStringList({""}));
        return;
    }
    QVERIFY(entries.isEmpty());
    QVERIFY(RememberedUsers::read(m_path + ".missing").isEmpty());
}

void tst_rememberedusers::passwordOfAnotherUserReadsEmpty()
{
    QVERIFY(RememberedUsers::write(m_path, {"alice"}, {"secret"}));
    m_key->useOtherKey();
    // The name is stored unprotected and stays readable under another key. Only the password is
    // lost, and it reads as empty instead of failing the whole file.
    const QJsonArray entries = RememberedUsers::read(m_path);
    QCOMPARE(stringListFromJsonArrayUsername(entries), QStringList({"alice"}));
    QCOMPARE(stringListFromJsonArray(entries), QStringList({""}));
}

void tst_rememberedusers::failedWriteKeepsTheOldFile()
{
    QVERIFY(RememberedUsers::write(m_path, {"alice"}, {""}));
    const QByteArray before = readAll(m_path);
    // A folder stands where the temporary file would be renamed to.
    const QString blocked = m_dir->filePath("data/users/blocked");
    QVERIFY(QDir().mkpath(blocked));
    QVERIFY(!RememberedUsers::write(blocked, {"bob"}, {""}));
    // Here the parent folder is missing, so the write fails for want of a place to put any file.
    QVERIFY(!RememberedUsers::write(m_dir->filePath("no/such/folder/x.dat"), {"bob"}, {""}));
    QCOMPARE(readAll(m_path), before);
}

QTEST_GUILESS_MAIN(tst_rememberedusers)
#include "tst_rememberedusers.moc"
