#include "foundation/net/HttpUtil.h"

#include "foundation/Helpers.h"
#include "foundation/LoginValues.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>

namespace http {
namespace {

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};

// The RSA public key in the PEM file `path`. The file is read for every
// piece, so a key that a later login writes is used at once; only decoding
// it (far dearer than the encryption, and a lock taken by every thread)
// is spared while the file holds the same bytes.
std::shared_ptr<EVP_PKEY> readPublicKey(const char* path)
{
    std::unique_ptr<BIO, BioFree> file(BIO_new_file(path, "rb"));
    if (!file)
        return nullptr;
    QByteArray pem;
    char block[4096];
    for (;;) {
        const int got = BIO_read(file.get(), block, int(sizeof block));
        if (got <= 0)
            break;
        pem.append(block, got);
        if (pem.size() > (1 << 20))
            return nullptr;
    }

    static QMutex lock;
    static QByteArray cachedPem;
    static std::shared_ptr<EVP_PKEY> cachedKey;
    {
        QMutexLocker locker(&lock);
        if (cachedKey && pem == cachedPem)
            return cachedKey;
    }
    std::unique_ptr<BIO, BioFree> memory(BIO_new_mem_buf(pem.constData(), pem.size()));
    if (!memory)
        return nullptr;
    std::shared_ptr<EVP_PKEY> key(PEM_read_bio_PUBKEY(memory.get(), nullptr, nullptr, nullptr), PkeyFree());
    if (!key || !EVP_PKEY_is_a(key.get(), "RSA"))
        return nullptr;
    QMutexLocker locker(&lock);
    cachedPem = pem;
    cachedKey = key;
    return key;
}

QByteArray splitImpl(const QByteArray& message_data, const QString& chid, int size, bool* ok, bool logPieces)
{
    const QByteArray text = message_data.toBase64();
    // Latin-1, as the key path always was: the login only accepts working
    // directories whose path is plain ASCII.
    const QByteArray keyPath = g_pubkeyPath.toLatin1();
    bool allEncrypted = true;
    QJsonArray pieces;
    if (size > 0) {
        for (int start = 0; start < text.size(); start += size) {
            const QByteArray piece = text.mid(start, size); // QByteArray keeps a NUL after its data
            const QByteArray cipher =
                logPieces ? encode_c(piece.constData(), keyPath.constData())
                          : detail::encodeQuietly(piece.constData(), keyPath.constData());
            if (cipher.isEmpty())
                allEncrypted = false;
            pieces.append(QString::fromLatin1(cipher));
        }
    } else {
        allEncrypted = text.isEmpty();
    }
    if (ok)
        *ok = allEncrypted;

    // Written by hand so that "chid" precedes "encdata" whatever order a JSON
    // object would choose.
    QByteArray envelope("{\"chid\":");
    envelope += QJsonDocument(QJsonArray {chid}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    envelope += ",\"encdata\":";
    envelope += QJsonDocument(pieces).toJson(QJsonDocument::Compact);
    envelope += '}';
    return envelope;
}

} // namespace

namespace detail {

void logLine(const QString& text)
{
    // The debug log drops the first and last character of a message (the
    // quotes QDebug puts around a text); quoting by hand keeps the whole text,
    // with its tabs and line breaks unescaped.
    qDebug().noquote() << QLatin1Char('"') + text + QLatin1Char('"');
}

bool isSigningTag(const QString& tag)
{
    return tag == QLatin1String("GetSign") || tag == QLatin1String("Get_Sign") || tag == QLatin1String("Get_Pem");
}

QByteArray splitQuietly(const QByteArray& message_data, const QString& chid, int size, bool* ok)
{
    return splitImpl(message_data, chid, size, ok, false);
}

QByteArray encodeQuietly(const char* str, const char* pubkey_path)
{
    if (!str || !pubkey_path)
        return QByteArray();
    // Every resource is owned by a guard, so each failure path releases it.
    const std::shared_ptr<EVP_PKEY> key = readPublicKey(pubkey_path);
    if (!key)
        return QByteArray();
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0
        || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0)
        return QByteArray();

    const auto* plain = reinterpret_cast<const unsigned char*>(str);
    const size_t plainLength = qstrlen(str);
    size_t cipherLength = 0;
    if (EVP_PKEY_encrypt(ctx.get(), nullptr, &cipherLength, plain, plainLength) <= 0 || cipherLength == 0)
        return QByteArray();
    QByteArray cipher(static_cast<int>(cipherLength), Qt::Uninitialized);
    if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(cipher.data()), &cipherLength, plain,
                         plainLength)
        <= 0)
        return QByteArray();
    cipher.truncate(static_cast<int>(cipherLength));
    return cipher.toBase64();
}

} // namespace detail

QByteArray requestJson(const QMap<QString, QString>& data)
{
    QJsonObject object;
    for (auto it = data.cbegin(); it != data.cend(); ++it)
        object.insert(it.key(), it.value());
    return jsonToBytes(object);
}

QByteArray split(const QByteArray& message_data, const QString& chid, int size, bool* ok)
{
    detail::logLine(QStringLiteral("QByteArray http::split(QByteArray message_data,QString chid, int size)"));
    return splitImpl(message_data, chid, size, ok, true);
}

QByteArray encode_c(const char* str, const char* pubkey_path)
{
    detail::logLine(QStringLiteral("QByteArray http::encode_c(char*str,char*pubkey_path)"));
    return detail::encodeQuietly(str, pubkey_path);
}

QByteArray plainForm(const QMap<QString, QString>& data)
{
    return requestJson(data).toBase64();
}

QByteArray encryptedForm(const QMap<QString, QString>& data, const QString& chid, bool* ok)
{
    return detail::splitQuietly(requestJson(data), chid, kPieceSize, ok).toBase64();
}

QByteArray selfUpdateForm(const QJsonObject& request)
{
    return jsonToUrlBase64(request);
}

QByteArray formBody(const QByteArray& formText)
{
    return QByteArrayLiteral("data=") + formText;
}

QString envelopeFailureReason()
{
    if (g_pubkeyPath.isEmpty())
        return QStringLiteral("请求加密失败：尚未取得账户公钥，请重新登录。");
    if (!QFileInfo::exists(g_pubkeyPath))
        return QStringLiteral("请求加密失败：找不到账户公钥文件 %1，请重新登录。").arg(g_pubkeyPath);
    return QStringLiteral("请求加密失败：账户公钥文件 %1 无法读取或不是有效的 RSA 公钥，请重新登录。")
        .arg(g_pubkeyPath);
}

} // namespace http
