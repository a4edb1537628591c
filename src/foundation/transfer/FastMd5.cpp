/*
 * Feeds bytes to an OpenSSL digest context and returns the MD5 as hex text; without a context,
 * addData does nothing and hexResult returns an empty string.
 */
#include "foundation/transfer/FastMd5.h"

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
    // Set by EVP_DigestFinal_ex, to 16 for MD5.
    unsigned int length = 0;
    if (!m_context || EVP_DigestFinal_ex(m_context, digest, &length) != 1)
        return QString();
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}
