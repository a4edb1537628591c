#pragma once

#include <QByteArray>
#include <QString>

// Per-user protection of secrets kept in files (remembered passwords, keystore
// passwords). The data protection service that Windows offers its users is not
// there on Linux, so this is our own: AES-256-GCM under a random key that lives
// in a file only the user can read, in the user's configuration folder
// (movane-console/secret.key), made on first use. A value protected by another
// user or on another machine does not open.
//
// Protected bytes start with a mark, so a reader tells them from a password
// that an older file holds in the clear. Safe from any thread.
class ProtectedData
{
public:
    // The protected form of `plain`; empty when the key is not to be had.
    static QByteArray protect(const QByteArray& plain);
    // True when `bytes` carry the mark of protect().
    static bool isProtected(const QByteArray& bytes);
    // Opens what protect() made. False (and `plain` untouched) for bytes
    // without the mark, a missing or other key, or damaged bytes.
    static bool unprotect(const QByteArray& bytes, QByteArray* plain);

    // The same for values held as text (JSON members): the protected bytes
    // in base64 behind a mark of their own. protectText gives an empty text
    // when the key is not to be had, never the plain text.
    static QString protectText(const QString& plain);
    static bool isProtectedText(const QString& text);
    // A protected text opened; a text without the mark as it stands (an older
    // file); a protected text that does not open gives an empty text.
    static QString readText(const QString& text);

    // Where the key lives: <user configuration folder>/movane-console/secret.key.
    static QString keyFilePath();
    // Tests keep the key in a folder of their own; an empty path restores the default.
    static void setKeyFileForTesting(const QString& path);
};
