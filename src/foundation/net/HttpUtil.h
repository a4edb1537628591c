#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

// The request envelope: how a request map becomes the text of the form field
// "data". Stateless and safe from any thread; the account key file is read
// anew for every piece, so a key replaced by a later login is used at once.
namespace http {

// Every caller cuts the base64 text into pieces of this many characters.
constexpr int kPieceSize = 50;

// The request map as compact JSON: UTF-8, members in key order, all strings.
QByteArray requestJson(const QMap<QString, QString>& data);

// The compact JSON {"chid": chid, "encdata": [...]}: the base64 text of
// `message_data` cut into `size`-character pieces, each encrypted with the key
// file g_pubkeyPath. A piece that cannot be encrypted is written as "" and
// `ok` (when given) turns false: such an envelope must not be sent.
QByteArray split(const QByteArray& message_data, const QString& chid, int size, bool* ok = nullptr);

// Base64 of the RSA block (PKCS#1 v1.5) of `str` up to its NUL, encrypted
// with the public key (PEM, SubjectPublicKeyInfo) in the file `pubkey_path`.
// Empty on any failure.
QByteArray encode_c(const char* str, const char* pubkey_path);

// ---- Texts that follow "data=" (or form the "data" part of a multipart post) ----

// Base64 of the request JSON: the login and the macOS version report.
QByteArray plainForm(const QMap<QString, QString>& data);
// Base64 of the envelope of the request JSON, keyed by `chid`. `ok` as for split().
QByteArray encryptedForm(const QMap<QString, QString>& data, const QString& chid, bool* ok = nullptr);
// Base64 of the compact JSON with every "+" written as "%2B": the self-update check.
QByteArray selfUpdateForm(const QJsonObject& request);

// "data=" followed by `formText`, unescaped.
QByteArray formBody(const QByteArray& formText);

// Why an envelope could not be built with the current key file, for a message box.
QString envelopeFailureReason();

namespace detail {
// Writes one debug-log line as it stands (tabs and line breaks included).
void logLine(const QString& text);
// The requests whose replies carry keystore passwords or key files: their
// replies stay out of the log.
bool isSigningTag(const QString& tag);
// split() and encode_c() without their debug lines, shared with Http.
QByteArray splitQuietly(const QByteArray& message_data, const QString& chid, int size, bool* ok);
QByteArray encodeQuietly(const char* str, const char* pubkey_path);
} // namespace detail

} // namespace http
