#pragma once

#include "AaptManifest.h"

#include <QByteArray>
#include <QString>

// The manifest of an Android App Bundle: base/manifest/AndroidManifest.xml,
// written by aapt2 in its protocol-buffer form (aapt.pb.XmlNode). Only what
// AaptManifest holds is read: the manifest's package and versions and the
// application's <meta-data> (each attribute's text value).
class ProtoManifest
{
public:
    static const char* const kEntry; // "base/manifest/AndroidManifest.xml"

    // True when the archive is a bundle (it holds kEntry).
    static bool isBundle(const QString& path);
    // False with *error set when the entry cannot be read or parsed.
    static bool read(const QString& path, AaptManifest* manifest, QString* error);
    static bool parse(const QByteArray& bytes, AaptManifest* manifest, QString* error);
};
