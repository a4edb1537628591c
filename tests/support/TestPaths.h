#pragma once

#include <QString>

// Locations of the source and build trees, for tests that need fixtures,
// the stand-in service or the built console.
namespace testpaths {

inline QString sourceDir() { return QStringLiteral(CONSOLE_SOURCE_DIR); }
inline QString binaryDir() { return QStringLiteral(CONSOLE_BINARY_DIR); }
inline QString workDir() { return QStringLiteral(CONSOLE_WORKDIR); }
inline QString binDir() { return QStringLiteral(CONSOLE_BIN_DIR); }

} // namespace testpaths
