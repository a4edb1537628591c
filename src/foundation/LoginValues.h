#pragma once

#include <QMap>
#include <QReadWriteLock>
#include <QString>

#include <optional>

// Process-wide values of the signed-in account.
//
// g_loginValues is filled by the login, the main window ("main_chid") and the
// admin home page ("secid", "gamedomain", "flag_"), always in the GUI thread;
// pages and worker threads read it. Readers off the GUI thread go through
// loginValue(); writers use setLoginValue(). Both take g_loginValuesLock.
extern QMap<QString, QString> g_loginValues;
extern QReadWriteLock g_loginValuesLock;

// The value of `key`, empty when missing. Safe from any thread.
QString loginValue(const QString& key);
// The value of `key`, or nothing while it has not been written: a value that
// a page loads (the account's "secid") is then unknown, not empty. Safe from
// any thread.
std::optional<QString> loadedLoginValue(const QString& key);
// GUI thread only.
void setLoginValue(const QString& key, const QString& value);
void clearLoginValues();

// Account rights from the login reply: "re" (0 refuses guarded actions, 1 allows
// all, 2 allows those whose bit is set in "rw") and the "rw" bit set.
extern int g_userRole;
extern int g_userRights;

namespace rights {
constexpr int AddChannel = 0x1;
constexpr int BatchEdit = 0x2;
constexpr int DeleteChannel = 0x4;
constexpr int UploadVersion = 0x8;
constexpr int UpdateSettings = 0x20;
constexpr int OnlineOffline = 0x40;
constexpr int DeleteVersion = 0x100;
constexpr int NotifySwitches = 0x200;
} // namespace rights

// The account's RSA public key (PEM text) from the login reply, and the file
// the login writes it to; the request envelope encrypts with that file. Both
// are written by the login before any worker thread exists.
extern QString g_publicKey;
extern QString g_pubkeyPath;
