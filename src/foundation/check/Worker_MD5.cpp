/*
 * Computes a file's MD5 in run() and keeps the text for its starter.
 */
#include "foundation/check/Worker_MD5.h"

#include "foundation/Helpers.h"

Worker_MD5::Worker_MD5(const QString& path, QObject* parent)
    : QThread(parent)
    , m_path(path)
{
}

void Worker_MD5::run()
{
    quint32 blockSize = kFileMd5BlockSize;
    m_result = getFileMd5(m_path, blockSize);
}
