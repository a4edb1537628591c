#pragma once

#include <QString>

#include <sys/types.h>

// The process's umask set to a known value while the object lives, so that a
// test can tell which mode a file the console writes is given.
class ScopedUmask
{
public:
    explicit ScopedUmask(mode_t mask);
    ~ScopedUmask();
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t m_previous;
};

// The permission bits of `path` (0777 at most), or -1 when it cannot be read.
int fileMode(const QString& path);
