/*
 * Holds the signed-in account's values for the whole process. The map functions share one lock,
 * with many readers or one writer at a time, and return copies that stay valid after it is
 * released.
 */
#include "foundation/LoginValues.h"

QMap<QString, QString> g_loginValues;
QReadWriteLock g_loginValuesLock;

int g_userRole = 0;
int g_userRights = 0;

QString g_publicKey;
QString g_pubkeyPath;

QString loginValue(const QString& key)
{
    QReadLocker locker(&g_loginValuesLock);
    return g_loginValues.value(key);
}

std::optional<QString> loadedLoginValue(const QString& key)
{
    QReadLocker locker(&g_loginValuesLock);
    const auto it = g_loginValues.constFind(key);
    // A key stored with an empty text is found, so it stays distinct from an absent one.
    if (it == g_loginValues.constEnd())
        return std::nullopt;
    return it.value();
}

void setLoginValue(const QString& key, const QString& value)
{
    QWriteLocker locker(&g_loginValuesLock);
    g_loginValues.insert(key, value);
}

void clearLoginValues()
{
    QWriteLocker locker(&g_loginValuesLock);
    g_loginValues.clear();
}
