#pragma once

#include <QString>

// The account's signing credentials as the tool script's "getSign" hands
// them out: the service's name of the keystore file, the key alias and the
// two passwords. The passwords stay in memory: they are never logged, and
// are written only in the protected form of sign.ini (saveSignConfig).
class SignCredentials
{
public:
    enum class Outcome {
        Received,         // code 0 and a keystore name
        Insecure,         // not asked: the address is neither https nor this machine
        TransportFailure, // the post failed; message is its text
        Refused,          // an answer other than code 0 (or 0 without a keystore name)
    };

    Outcome outcome = Outcome::Refused;
    // Why not received: the transport's error text or the service's message.
    QString message;

    QString keystoreFile;  // "keystorefile"
    QString keyAlias;      // "keyalias"
    QString storePassword; // "keypwd"
    QString keyPassword;   // "aliaspwd"

    bool received() const { return outcome == Outcome::Received; }

    // Posts {"action": "getSign", "chid"} to `url` with `tag` ("GetSign" for
    // the re-sign worker, "Get_Sign" for the admin home page) and reads the
    // answer. Blocking; any thread with an event loop.
    static SignCredentials fetch(const QString& url, const QString& chid, const QString& tag);
    // Reads a reply body as fetch() does.
    static SignCredentials read(const QByteArray& body, const QString& tag);

    // Credentials and keystores come in replies that anyone on the way can
    // read: they are fetched only over https, or from this machine.
    static bool isTrustedAddress(const QString& url);
};
