#pragma once

#include <QByteArray>
#include <QString>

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

private:
    struct evp_md_ctx_st* m_context;
};
