/*
 * Makes an RSA key pair with OpenSSL, gives out its public half as PEM and decrypts with its
 * private half. Both ways to decrypt meet in decryptWith(), which borrows a key its caller owns:
 * the object's own, or one read from a PEM file for that call. A block that cannot be decrypted
 * comes back as an empty array.
 */
#include "support/TestRsaKey.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace {

QByteArray decryptWith(EVP_PKEY* key, const QByteArray& cipherBase64)
{
    const QByteArray cipher = QByteArray::fromBase64(cipherBase64);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
    QByteArray plain;
    size_t length = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(cipher.constData());
    // With no output buffer the first decrypt call only reports the room needed, an upper bound:
    // 256 bytes for a 2048-bit key.
    if (ctx && EVP_PKEY_decrypt_init(ctx) > 0 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0
        && EVP_PKEY_decrypt(ctx, nullptr, &length, in, static_cast<size_t>(cipher.size())) > 0) {
        plain.resize(static_cast<int>(length));
        // This call sets length to the true plain size, so the array is cut from that bound to the
        // text.
        if (EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(plain.data()), &length, in,
                             static_cast<size_t>(cipher.size()))
            > 0)
            plain.truncate(static_cast<int>(length));
        else
            plain.clear();
    }
    EVP_PKEY_CTX_free(ctx);
    return plain;
}

} // namespace

TestRsaKey::TestRsaKey(int bits)
    : m_key(EVP_RSA_gen(static_cast<unsigned int>(bits)))
{
}

TestRsaKey::~TestRsaKey()
{
    EVP_PKEY_free(m_key);
}

QByteArray TestRsaKey::publicPem() const
{
    BIO* bio = BIO_new(BIO_s_mem());
    QByteArray pem;
    if (bio && PEM_write_bio_PUBKEY(bio, m_key) > 0) {
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        // Copied, because data points into the buffer that BIO_free() releases.
        pem = QByteArray(data, static_cast<int>(size));
    }
    BIO_free(bio);
    return pem;
}

bool TestRsaKey::writePublicPem(const QString& path) const
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(publicPem()) > 0;
}

int TestRsaKey::blockSize() const
{
    return EVP_PKEY_get_size(m_key);
}

QByteArray TestRsaKey::decrypt(const QByteArray& cipherBase64) const
{
    return decryptWith(m_key, cipherBase64);
}

QByteArray TestRsaKey::decryptWithFile(const QString& privatePemPath, const QByteArray& cipherBase64)
{
    QFile file(privatePemPath);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray pem = file.readAll();
    // The BIO reads from pem without copying it, so pem must outlive it.
    BIO* bio = BIO_new_mem_buf(pem.constData(), pem.size());
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    const QByteArray plain = key ? decryptWith(key, cipherBase64) : QByteArray();
    EVP_PKEY_free(key);
    return plain;
}

QByteArray TestRsaKey::openEnvelope(const QByteArray& envelopeJson) const
{
    QByteArray text;
    // Malformed JSON or a missing member ends as an empty array here, and so as an empty text.
    const QJsonArray pieces = QJsonDocument::fromJson(envelopeJson).object().value(QLatin1String("encdata")).toArray();
    for (const QJsonValue& piece : pieces)
        text += decrypt(piece.toString().toLatin1());
    return text;
}
