#pragma once

#include <QString>

// The operating system the console behaves as. Paths and a few behaviours have
// macOS ("darwin") and Windows ("winnt") variants; everything asks here, so a
// test can take either branch on any machine.
namespace platform {

// QSysInfo::kernelType(), unless a test has set another kernel type.
QString kernelType();

// Makes kernelType() answer `type`; an empty text restores the real one.
void setKernelTypeForTesting(const QString& type);

bool isDarwin();

// Suffix of a helper tool's program file: ".exe" on Windows, nothing elsewhere
// (macOS tools live in .app bundles and are addressed by their bundle path).
QString programSuffix();

} // namespace platform
