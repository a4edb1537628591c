#pragma once

#include <QString>

#include <sys/types.h>

#include <cstdint>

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

// Root passes over a file's permission bits; while the object lives, the
// calling thread, and every thread it starts meanwhile, does not: a folder
// without write permission or a file without read permission stops them as
// it stops a user. Capabilities belong to each thread, so make it before the
// threads that touch those files (a page's workers, a poller's thread) are
// started. Nothing to do for a user who is not root.
class FileModesObeyed
{
public:
    FileModesObeyed();
    // The calling thread takes its capabilities back.
    ~FileModesObeyed();
    FileModesObeyed(const FileModesObeyed&) = delete;
    FileModesObeyed& operator=(const FileModesObeyed&) = delete;

    // False when root could not give them up (the test then proves nothing).
    bool isActive() const { return m_active; }

private:
    bool m_active = false;
    bool m_dropped = false;
    std::uint32_t m_effective[2] = {0, 0};
};
