/*
 * Reads a file's permission bits and, in two scope guards, changes the umask or the thread's
 * capabilities for the object's lifetime. FileModesObeyed saves the effective set, clears two bits
 * in it and writes it back on destruction. The permitted set stays as it was, which is what lets
 * the kernel grant those bits again.
 */
#include "support/FileModes.h"

#include <QFile>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool capabilities(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

bool setCapabilities(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace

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

FileModesObeyed::FileModesObeyed()
{
    if (::geteuid() != 0) {
        m_active = true;
        return;
    }
    __user_cap_data_struct data[2] {};
    if (!capabilities(data))
        return;
    // Each word covers 32 capabilities; CAP_DAC_OVERRIDE (1) and CAP_DAC_READ_SEARCH (2) fall into
    // word 0 as masks 0x2 and 0x4.
    m_effective[0] = data[0].effective;
    m_effective[1] = data[1].effective;
    // Writing, reading and searching past the permission bits.
    for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
        data[capability / 32].effective &= ~(1u << (capability % 32));
    m_dropped = setCapabilities(data);
    m_active = m_dropped;
}

FileModesObeyed::~FileModesObeyed()
{
    // Set only after a successful drop, so a guard that changed nothing restores nothing.
    if (!m_dropped)
        return;
    __user_cap_data_struct data[2] {};
    if (!capabilities(data))
        return;
    data[0].effective = m_effective[0];
    data[1].effective = m_effective[1];
    setCapabilities(data);
}
