#pragma once

#include <QString>

// An OBB expansion file is named by the digest of its tail, both where the
// probe tells which one a package needs and where the console identifies the
// file itself: the MD5 of its last 65,558 bytes (the whole file when shorter).
constexpr qint64 kFileTailLength = 65558;

// The tail digest as lower-case hex; empty text when the file cannot be read.
QString getFileTailMd5(const QString& path);
