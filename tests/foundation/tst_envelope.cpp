// The request envelope and the body forms, without a network.

#include "foundation/LoginValues.h"
#include "foundation/net/Http.h"
#include "foundation/net/HttpUtil.h"
#include "support/LogCapture.h"
#include "support/TempWorkDir.h"
#include "support/TestRsaKey.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent>
#include <QtTest>

#include <functional>
#include <memory>

// Checks the request envelope end to end: request JSON is turned into base64, cut into pieces of
// at most 50 characters, each piece encrypted with the RSA key file, and the result put into a
// JSON object beside the chid. The tests call the functions under test and undo the work with the
// private half of a key pair made for the run, so they compare plain text and never fixed cipher
// text. The encryption finds its key through the global g_pubkeyPath, which has to name the good
// key again before each test. Other cases cover bad and replaced key files, debug lines, the form
// bodies and parallel use.
class tst_envelope : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void splitCutsBase64IntoPieces_data();
    void splitCutsBase64IntoPieces();
    void chidComesFirstAndKeepsItsText_data();
    void chidComesFirstAndKeepsItsText();
    void unusableKeyGivesEmptyPiecesAndNotOk_data();
    void unusableKeyGivesEmptyPiecesAndNotOk();
    void keyFileIsReadForEveryPiece();
    void encodeStopsAtTheNul();
    void debugLinesOfTheHttpNamespaceOnly();
    void requestJsonIsCompactSortedUtf8();
    void bodyForms();
    void splitFromManyThreads();

private:
    std::unique_ptr<TempWorkDir> m_dir;
    std::unique_ptr<TestRsaKey> m_key;
    // Path of the good public key inside m_dir. Tests that need another key file use a name of
    // their own, so this one stays valid for the whole run.
    QString m_keyPath;
};

// Makes the folder and the key pair once for all tests. A failed check here makes Qt Test skip the
// test functions, so they can use m_key without checking it.
void tst_envelope::initTestCase()
{
    m_dir = std::make_unique<TempWorkDir>();
    m_key = std::make_unique<TestRsaKey>(2048);
    QVERIFY(m_key->isValid());
    m_keyPath = m_dir->filePath(QStringLiteral("80001_key.pem"));
    QVERIFY(m_key->writePublicPem(m_keyPath));
}

// Runs before each test and each data row. unusableKeyGivesEmptyPiecesAndNotOk points the global
// at a bad file and does not put it back; without this reset the tests after it would encrypt with
// that file.
void tst_envelope::init()
{
    g_pubkeyPath = m_keyPath;
}

// A request JSON of exactly `bytes` bytes.
static QByteArray jsonOfLength(int bytes)
{
    QByteArray json = "{\"a\":\"\"}";
    // The frame is 8 bytes and index 6 lies between the two quotes of the value, so 75 bytes means
    // 67 times "x". A request for fewer than 8 bytes still gives the 8-byte frame.
    json.insert(6, QByteArray(qMax(0, bytes - json.size()), 'x'));
    return json;
}

void tst_envelope::splitCutsBase64IntoPieces_data()
{
    QTest::addColumn<int>("jsonBytes");
    QTest::addColumn<QList<int>>("pieceLengths");
    // Base64 of n bytes has 4 * ceil(n / 3) characters.
    QTest::newRow("100 characters: two pieces, no empty third") << 75 << QList<int> {50, 50};
    // 76 bytes need 26 groups of 4, so 104 characters: 50, 50 and the 4 left over.
    QTest::newRow("past 100 characters: a short third piece") << 76 << QList<int> {50, 50, 4};
    QTest::newRow("under 50 characters: one piece") << 30 << QList<int> {40};
    QTest::newRow("exactly 50 is impossible, 48 is one piece") << 36 << QList<int> {48};
    QList<int> many;
    for (int i = 0; i < 26; ++i)
        many << 50;
    // 1000 bytes give 4 * 334 = 1336 characters: 26 full pieces make 1300 and the last holds 36.
    QTest::newRow("long request") << 1000 << (many << 36);
}

void tst_envelope::splitCutsBase64IntoPieces()
{
    QFETCH(int, jsonBytes);
    QFETCH(QList<int>, pieceLengths);
    const QByteArray json = jsonOfLength(jsonBytes);
    QCOMPARE(json.size(), jsonBytes);

    // Starts as false, so the check below passes only if split() itself reports success.
    bool ok = false;
    const QByteArray envelope = http::split(json, QStringLiteral("80001"), 50, &ok);
    QVERIFY(ok);
    const QJsonObject object = QJsonDocument::fromJson(envelope).object();
    const QJsonArray pieces = object.value(QLatin1String("encdata")).toArray();
    QCOMPARE(pieces.size(), pieceLengths.size());

    const QByteArray base64 = json.toBase64();
    int start = 0;
    for (int i = 0; i < pieces.size(); ++i) {
        const QByteArray cipher = QByteArray::fromBase64(pieces.at(i).toString().toLatin1());
        // RSA output is as long as the modulus however short the piece, so even the 4-character
        // piece fills a whole block, 256 bytes for this key.
        QCOMPARE(cipher.size(), m_key->blockSize());
        const QByteArray plain = m_key->decrypt(pieces.at(i).toString().toLatin1());
        QCOMPARE(plain.size(), pieceLengths.at(i));
        QCOMPARE(plain, base64.mid(start, pieceLengths.at(i)));
        start += plain.size();
    }
    // Opening the whole envelope yields the base64 text, not the JSON: the pieces are cut from the
    // encoded form.
    QCOMPARE(m_key->openEnvelope(envelope), base64);
}

void tst_envelope::chidComesFirstAndKeepsItsText_data()
{
    QTest::addColumn<QString>("chid");
    QTest::newRow("account id") << QStringLiteral("80001");
    QTest::newRow("no chid in the map") << QString();
    QTest::newRow("text that needs escaping") << QStringLiteral("a\"b\\c渠道");
}

void tst_envelope::chidComesFirstAndKeepsItsText()
{
    QFETCH(QString, chid);
    const QByteArray envelope = http::split(jsonOfLength(80), chid, 50);
    // Order and spacing are checked on the raw bytes, because a parsed QJsonObject no longer tells
    // in which order the keys were written.
    QVERIFY2(envelope.startsWith("{\"chid\":"), envelope.constData());
    QVERIFY(envelope.indexOf("\"chid\"") < envelope.indexOf("\"encdata\""));
    QVERIFY(!envelope.contains(' '));
    QCOMPARE(QJsonDocument::fromJson(envelope).object().value(QLatin1String("chid")).toString(), chid);
}

void tst_envelope::unusableKeyGivesEmptyPiecesAndNotOk_data()
{
    QTest::addColumn<QByteArray>("keyFileContent"); // empty: no file at all
    QTest::newRow("no key file") << QByteArray();
    QTest::newRow("not a PEM file") << QByteArrayLiteral("this is not a key\n");
    QTest::newRow("private-key marker, garbage inside")
        << QByteArrayLiteral("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n");
}

void tst_envelope::unusableKeyGivesEmptyPiecesAndNotOk()
{
    QFETCH(QByteArray, keyFileContent);
    const QString path = m_dir->filePath(QStringLiteral("bad_key.pem"));
    // The rows share this file name in the folder of the whole run, so a file left by another row
    // must go, or the row without a file would find one.
    QFile::remove(path);
    if (!keyFileContent.isEmpty())
        QVERIFY(m_dir->writeFile(QStringLiteral("bad_key.pem"), keyFileContent));
    g_pubkeyPath = path;

    bool ok = true;
    const QByteArray envelope = http::split(jsonOfLength(120), QStringLiteral("80001"), 50, &ok);
    QVERIFY(!ok);
    const QJsonObject object = QJsonDocument::fromJson(envelope).object();
    QCOMPARE(object.value(QLatin1String("chid")).toString(), QStringLiteral("80001"));
    const QJsonArray pieces = object.value(QLatin1String("encdata")).toArray();
    // 120 bytes give 160 base64 characters, cut into 50, 50, 50 and 10. A failed piece keeps its
    // place as an empty string, so the count is the same as with a good key.
    QCOMPARE(pieces.size(), 4);
    for (const QJsonValue& piece : pieces)
        QCOMPARE(piece.toString(), QString());

    QVERIFY(http::encode_c("abc", path.toLatin1().constData()).isEmpty());
    QVERIFY(!http::envelopeFailureReason().isEmpty());
}

// The key must not be cached by path: the same path holds a different key at the second call.
void tst_envelope::keyFileIsReadForEveryPiece()
{
    const QString path = m_dir->filePath(QStringLiteral("rotating_key.pem"));
    TestRsaKey second(1024);
    QVERIFY(m_key->writePublicPem(path));
    const QByteArray first = http::encode_c("piece", path.toLatin1().constData());
    QCOMPARE(m_key->decrypt(first), QByteArrayLiteral("piece"));

    // A later login writes another account's key to the same file.
    QVERIFY(second.writePublicPem(path));
    const QByteArray next = http::encode_c("piece", path.toLatin1().constData());
    // The second key has 1024 bits, so a block of 128 bytes instead of 256 already shows that the
    // new file was read.
    QCOMPARE(QByteArray::fromBase64(next).size(), 128);
    QCOMPARE(second.decrypt(next), QByteArrayLiteral("piece"));
}

void tst_envelope::encodeStopsAtTheNul()
{
    const char text[] = "abc\0def";
    QCOMPARE(m_key->decrypt(http::encode_c(text, m_keyPath.toLatin1().constData())), QByteArrayLiteral("abc"));
    QVERIFY(http::encode_c(nullptr, m_keyPath.toLatin1().constData()).isEmpty());
}

void tst_envelope::debugLinesOfTheHttpNamespaceOnly()
{
    LogCapture log;
    http::split(jsonOfLength(120), QStringLiteral("1"), 50); // four pieces
    QStringList expected {QStringLiteral("QByteArray http::split(QByteArray message_data,QString chid, int size)")};
    for (int i = 0; i < 4; ++i)
        expected << QStringLiteral("QByteArray http::encode_c(char*str,char*pubkey_path)");
    QStringList seen;
    // Drops the first and last character of each message, the quotes around the logged text,
    // before comparing. The order counts too: the split line first, then one line per piece.
    for (const QString& message : log.messages())
        seen << message.mid(1, message.size() - 2);
    QCOMPARE(seen, expected);

    log.clear();
    // The class functions of the same names do the same calls silently; the log was cleared above
    // so that only their output could show up here.
    Http::split(jsonOfLength(120), QStringLiteral("1"), 50);
    Http::encode_c("abc", m_keyPath.toLatin1().constData());
    QCOMPARE(log.messages(), QStringList());
}

void tst_envelope::requestJsonIsCompactSortedUtf8()
{
    QMap<QString, QString> map;
    map.insert(QStringLiteral("ver"), QStringLiteral("215"));
    map.insert(QStringLiteral("action"), QStringLiteral("login"));
    map.insert(QStringLiteral("nm"), QStringLiteral("渠道 \"一\""));
    map.insert(QStringLiteral("Z"), QString());
    QCOMPARE(http::requestJson(map),
             QStringLiteral("{\"Z\":\"\",\"action\":\"login\",\"nm\":\"渠道 \\\"一\\\"\",\"ver\":\"215\"}").toUtf8());
}

void tst_envelope::bodyForms()
{
    // A request whose base64 holds "+", "/" and "=".
    QMap<QString, QString> map;
    QByteArray base64;
    // Tries one character after another until all three signs occur. "=" needs a JSON length that
    // is no multiple of 3: with a plain letter the JSON has 11 bytes, so 16 characters with one
    // "=". The map keeps the value that was found, and the rest of the test uses it.
    for (ushort c = 0x20; c < 0x3000; ++c) {
        map.insert(QStringLiteral("k"), QString(QChar(c)) + QStringLiteral("?~"));
        base64 = http::requestJson(map).toBase64();
        if (base64.contains('+') && base64.contains('/') && base64.contains('='))
            break;
    }
    QVERIFY(base64.contains('+') && base64.contains('/') && base64.contains('='));

    QCOMPARE(http::plainForm(map), base64);
    QCOMPARE(http::formBody(http::plainForm(map)), QByteArrayLiteral("data=") + base64);

    QJsonObject object;
    object.insert(QStringLiteral("k"), map.value(QStringLiteral("k")));
    const QByteArray selfUpdate = http::selfUpdateForm(object);
    QVERIFY(!selfUpdate.contains('+'));
    // Only "+" is escaped, since form decoding would read it as a space; "/" and "=" stay as they
    // are. formBody() above adds its prefix and leaves even "+" alone.
    QCOMPARE(selfUpdate, QByteArray(base64).replace("+", "%2B"));

    bool ok = false;
    const QByteArray encrypted = http::encryptedForm(map, QStringLiteral("80001"), &ok);
    QVERIFY(ok);
    const QByteArray envelope = QByteArray::fromBase64(encrypted);
    // fromBase64 skips characters outside its alphabet, so an escaped "%2B" would come back as
    // other bytes and fail this comparison.
    QCOMPARE(encrypted, envelope.toBase64()); // standard alphabet, "+" kept
    QCOMPARE(QJsonDocument::fromJson(envelope).object().value(QLatin1String("chid")).toString(),
             QStringLiteral("80001"));
    QCOMPARE(m_key->openEnvelope(envelope), base64);
}

void tst_envelope::splitFromManyThreads()
{
    // Pages and the five upload consumers encrypt at the same time.
    QList<int> sizes;
    for (int i = 0; i < 40; ++i)
        sizes << 60 + i;
    const std::function<QByteArray(int)> encrypt = [](int size) {
        return Http::split(jsonOfLength(size), QStringLiteral("7"), 50);
    };
    // blockingMapped returns the results in the order of the input, whichever thread finishes
    // first, so envelope i belongs to size i. The sizes 60 to 99 give 80 to 132 base64 characters,
    // so two or three pieces each. Decryption runs afterwards on the test's own thread.
    const QList<QByteArray> envelopes = QtConcurrent::blockingMapped(sizes, encrypt);
    for (int i = 0; i < sizes.size(); ++i)
        QCOMPARE(m_key->openEnvelope(envelopes.at(i)), jsonOfLength(sizes.at(i)).toBase64());
}

QTEST_GUILESS_MAIN(tst_envelope)
#include "tst_envelope.moc"
