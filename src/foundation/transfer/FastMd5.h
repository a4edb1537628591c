#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>

// MD5 with the assembler implementation of libcrypto, a little faster than
// QCryptographicHash: the whole-file digest lies on the critical path of
// every upload.
class FastMd5
{
public:
    FastMd5();
    ~FastMd5();
    FastMd5(const FastMd5&) = delete;
    FastMd5& operator=(const FastMd5&) = delete;

    void addData(const char* data, qint64 length);
    // 32 lower-case hexadecimal digits; the object is spent afterwards.
    QString hexResult();

    // The digest of a byte range of a file, read in blocks of `blockSize`;
    // empty when the file cannot be read or holds fewer bytes. `stop`, when
    // given and true, abandons the read (empty result).
    static QString ofFileRange(const QString& path, qint64 offset, qint64 length,
                               const std::atomic<bool>* stop = nullptr);

private:
    struct evp_md_ctx_st* m_context;
};
