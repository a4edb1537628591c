#include "support/FileModes.h"

#include <QFile>

#include <sys/stat.h>

ScopedUmask::ScopedUmask(mode_t mask)
    : m_previous(::umask(mask))
{
}

ScopedUmask::~ScopedUmask()
{
    ::umask(m_previous);
}

int fileMode(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 0777);
}
