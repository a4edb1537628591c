/*
 * Answers which kernel the program behaves as, taking it from QSysInfo or from one mutex-guarded
 * override that isDarwin and programSuffix also see.
 */
#include "foundation/Platform.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSysInfo>

namespace platform {
namespace {

QBasicMutex overrideLock;
QString& kernelTypeOverride()
{
    static QString value;
    return value;
}

} // namespace

QString kernelType()
{
    QMutexLocker locker(&overrideLock);
    const QString& forced = kernelTypeOverride();
    // The returned text is a copy made before the lock is released.
    return forced.isEmpty() ? QSysInfo::kernelType() : forced;
}

void setKernelTypeForTesting(const QString& type)
{
    QMutexLocker locker(&overrideLock);
    kernelTypeOverride() = type;
}

bool isDarwin()
{
    return kernelType() == QLatin1String("darwin");
}

QString programSuffix()
{
    return kernelType() == QLatin1String("winnt") ? QStringLiteral(".exe") : QString();
}

} // namespace platform
