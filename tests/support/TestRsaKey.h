#pragma once

#include <QByteArray>
#include <QString>

// An RSA key pair made for a test, to write account key files and to open
// what the console encrypted with them.
class TestRsaKey
{
public:
    explicit TestRsaKey(int bits = 2048);
    ~TestRsaKey();
    TestRsaKey(const TestRsaKey&) = delete;
    TestRsaKey& operator=(const TestRsaKey&) = delete;

    bool isValid() const { return m_key != nullptr; }
    // "-----BEGIN PUBLIC KEY-----" (SubjectPublicKeyInfo), as the login writes it.
    QByteArray publicPem() const;
    bool writePublicPem(const QString& path) const;
    // Size of one cipher block in bytes.
    int blockSize() const;

    // The plain bytes of one base64 cipher block (PKCS#1 v1.5); empty on failure.
    QByteArray decrypt(const QByteArray& cipherBase64) const;
    // The same with a private key in a PEM file (the stand-in's keys/<id>.pem).
    static QByteArray decryptWithFile(const QString& privatePemPath, const QByteArray& cipherBase64);

    // Opens a whole envelope {"chid", "encdata"}: the concatenated plain pieces.
    QByteArray openEnvelope(const QByteArray& envelopeJson) const;

private:
    struct evp_pkey_st* m_key = nullptr;
};
