#pragma once

#include "foundation/net/PostResult.h"

#include <QMap>
#include <QString>

// What one press of the login button decides, apart from the dialog that
// shows it: the working-directory rule, the choice of the server set, the
// request, and the reading of the reply. Nothing is stored until the whole
// reply has passed every check; store() then writes the login values, the
// account rights, the public key and its file, and the SDK guide address.
class LoginAttempt
{
public:
    enum class Outcome {
        Accepted,         // store() and close the dialog
        TransportFailure, // message(): the post's error text
        Refused,          // message(): the reply's "msg" (or why it could not be read)
        RoleRefused,      // "re" outside 0 to 2
    };

    // The whole working-directory path must be made of ASCII letters, digits
    // and _ : / . - (the helper tools cannot cope with anything else).
    static bool isUsableWorkingDirectory(const QString& path);

    // "@ahk" and "@ihk" accounts (case-sensitive suffix) use the alternate set.
    static bool usesAlternateServers(const QString& account);
    // useAlternateServers() or useDefaultServers() for this account.
    static void chooseServerSet(const QString& account);

    // The "login" request: the account, the MD5 of the password (what the
    // service checks), the console's version and platform.
    static QMap<QString, QString> requestMap(const QString& account, const QString& password);

    // Posts the request to g_urlLogin (plain form, tag "Loggin") and reads the reply.
    static LoginAttempt post(const QString& account, const QString& password);
    static LoginAttempt fromPost(const PostResult& post);

    Outcome outcome() const { return m_outcome; }
    QString message() const { return m_message; }

    int accountId() const { return m_id; }
    int level() const { return m_level; }
    QString name() const { return m_name; }
    QString ip() const { return m_ip; }
    QString date() const { return m_date; }
    QString publicKey() const { return m_publicKey; }
    int role() const { return m_role; }
    int rights() const { return m_rights; }
    QString sdkGuide() const { return m_sdkGuide; }
    // The switches the login stores in g_loginValues.
    QMap<QString, QString> values() const { return m_values; }

    // Writes everything of an accepted reply (GUI thread). False when the key
    // file could not be written; the login goes on, the envelope then tells why
    // encrypted requests fail.
    bool store() const;

    // data/signcfg/key_pem/<id>_key.pem below the current directory.
    static QString keyFilePath(int accountId);
    // Replaces the key file whole (a shorter key leaves nothing of a longer one).
    static bool writeKeyFile(const QString& path, const QString& publicKey);

private:
    Outcome m_outcome = Outcome::Refused;
    QString m_message;
    int m_id = 0;
    int m_level = 0;
    QString m_name;
    QString m_ip;
    QString m_date;
    QString m_publicKey;
    int m_role = 0;
    int m_rights = 0;
    QString m_sdkGuide;
    QMap<QString, QString> m_values;
};
