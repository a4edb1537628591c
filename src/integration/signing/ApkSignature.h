#pragma once

#include <QString>

// Whether an APK carries a JAR signature: a signature file META-INF/<name>.SF
// together with its signature block META-INF/<name>.RSA, .DSA or .EC. A
// manifest alone (META-INF/MANIFEST.MF, which any jar tool writes) is no
// signature. An archive that cannot be read counts as unsigned. Any thread.
//
// isApkSigned (foundation/check/PackageProbes.h) keeps its own looser rule
// for the package checks that use it.
bool hasApkSignature(const QString& path);
