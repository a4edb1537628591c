#include "foundation/transfer/FastMd5.h"

#include <QFile>

#include <openssl/evp.h>

FastMd5::FastMd5()
    : m_context(EVP_MD_CTX_new())
{
    if (m_context)
        EVP_DigestInit_ex(m_context, EVP_md5(), nullptr);
}

FastMd5::~FastMd5()
{
    EVP_MD_CTX_free(m_context);
}

void FastMd5::addData(const char* data, qint64 length)
{
    if (m_context && length > 0)
        EVP_DigestUpdate(m_context, data, size_t(length));
}

QString FastMd5::hexResult()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!m_context || EVP_DigestFinal_ex(m_context, digest, &length) != 1)
        return QString();
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

QString FastMd5::ofFileRange(const QString& path, qint64 offset, qint64 length, const std::atomic<bool>* stop)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || !file.seek(offset))
        return QString();
    constexpr qint64 kBlock = 1 << 20;
    QByteArray buffer(int(qMin(kBlock, qMax<qint64>(length, 1))), Qt::Uninitialized);
    FastMd5 md5;
    qint64 left = length;
    while (left > 0) {
        if (stop && stop->load())
            return QString();
        const qint64 got = file.read(buffer.data(), qMin<qint64>(left, buffer.size()));
        if (got <= 0)
            return QString();
        md5.addData(buffer.constData(), got);
        left -= got;
    }
    return md5.hexResult();
}
