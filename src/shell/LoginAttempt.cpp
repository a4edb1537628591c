/*
 * Sends a login to the service, judges the reply and, on request, publishes the result to the rest
 * of the program. post() builds the form and hands the raw answer to fromPost(), which checks it
 * step by step and returns an object with an outcome and either a message or the account's data.
 * The global login values change only when store() is called on an accepted attempt. Choosing the
 * servers by the account's ending is a separate step that post() does not make.
 */
#include "shell/LoginAttempt.h"

#include "foundation/Helpers.h"
#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "foundation/WorkingPaths.h"
#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

#include <cmath>

namespace {

const QString kTag = QStringLiteral("Loggin");

// A whole JSON number, or nothing: texts, fractions and other types are not read.
bool wholeNumber(const QJsonValue& value, qint64* number)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    // From 2 to the 53rd on, a double no longer holds every whole number exactly, so such values
    // are refused; 3.0 is read as 3, while 3.5 is not read.
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) >= 9007199254740992.0)
        return false;
    *number = static_cast<qint64>(d);
    return true;
}

// A number member as an int; 0 when it is missing, no whole number or too large.
int intMember(const QJsonObject& data, const QString& key)
{
    // Callers cannot tell a real 0 from a member that was refused.
    qint64 number = 0;
    if (!wholeNumber(data.value(key), &number) || number < INT_MIN || number > INT_MAX)
        return 0;
    return static_cast<int>(number);
}

QString loginText(const QJsonObject& data, const QString& key)
{
    const QJsonValue value = data.value(key);
    return value.isString() ? value.toString() : QString();
}

} // namespace

bool LoginAttempt::isUsableWorkingDirectory(const QString& path)
{
    static const QRegularExpression rule(QStringLiteral("^[0-9a-zA-Z_:/.-]+$"));
    // The whole path has to consist of these characters, so an empty path, a space or a Chinese
    // letter fails.
    return rule.match(path).hasMatch();
}

bool LoginAttempt::usesAlternateServers(const QString& account)
{
    // The comparison is case-sensitive: name@ahk matches, name@AHK does not.
    return account.endsWith(QLatin1String("@ahk")) || account.endsWith(QLatin1String("@ihk"));
}

void LoginAttempt::chooseServerSet(const QString& account)
{
    if (usesAlternateServers(account))
        useAlternateServers();
    else
        useDefaultServers();
}

QMap<QString, QString> LoginAttempt::requestMap(const QString& account, const QString& password)
{
    return {
        {QStringLiteral("action"), QStringLiteral("login")},
        {QStringLiteral("acc"), account},
        {QStringLiteral("pwd"), getStringMd5(password)},
        {QStringLiteral("ver"), QStringLiteral("215")},
        {QStringLiteral("plat"), QStringLiteral("1")},
    };
}

LoginAttempt LoginAttempt::post(const QString& account, const QString& password)
{
    return fromPost(Http::Post(g_urlLogin, requestMap(account, password), kTag, true));
}

LoginAttempt LoginAttempt::fromPost(const PostResult& post)
{
    LoginAttempt attempt;
    const ServiceReply reply(post, kTag);
    if (reply.isTransportFailure()) {
        attempt.m_outcome = Outcome::TransportFailure;
        attempt.m_message = reply.message();
        return attempt;
    }
    if (!reply.isSuccess()) {
        // The service's "msg", or why its reply could not be read.
        attempt.m_outcome = Outcome::Refused;
        attempt.m_message = reply.message();
        return attempt;
    }
    if (!reply.data().isObject()) {
        attempt.m_outcome = Outcome::Refused;
        attempt.m_message = QStringLiteral("请求功能:\t%1\n\n服务器返回的登录数据无法识别，请稍后重试。").arg(kTag);
        return attempt;
    }

    const QJsonObject data = reply.dataObject();
    attempt.m_id = intMember(data, QStringLiteral("id"));
    attempt.m_name = loginText(data, QStringLiteral("nm"));
    attempt.m_ip = loginText(data, QStringLiteral("ip"));
    attempt.m_date = loginText(data, QStringLiteral("date"));
    attempt.m_publicKey = loginText(data, QStringLiteral("public_key"));
    for (const char* key : {"mhot", "subpack", "compress", "fasten", "plat"})
        attempt.m_values.insert(QLatin1String(key), loginText(data, QLatin1String(key)));
    // These are read as numbers but kept as text; a missing one becomes "0", whereas a missing
    // text member above becomes empty.
    for (const char* key : {"settable_mobile", "is_merge", "is_dirs"})
        attempt.m_values.insert(QLatin1String(key), QString::number(intMember(data, QLatin1String(key))));
    attempt.m_level = intMember(data, QStringLiteral("lvl"));
    attempt.m_sdkGuide = loginText(data, QStringLiteral("sg"));
    attempt.m_rights = intMember(data, QStringLiteral("rw"));

    // The role is checked before anything is stored.
    qint64 role = 0;
    // intMember() would turn 1.5 into 0, a valid role, so a number that is not whole becomes -1
    // here and is refused below. A missing or non-number member leaves the role at 0.
    const QJsonValue re = data.value(QLatin1String("re"));
    if (re.isDouble() && !wholeNumber(re, &role))
        role = -1;
    if (role < 0 || role > 2) {
        attempt.m_outcome = Outcome::RoleRefused;
        attempt.m_message = QStringLiteral("账户权限异常，请联系管理员!");
        return attempt;
    }
    attempt.m_role = static_cast<int>(role);
    attempt.m_outcome = Outcome::Accepted;
    return attempt;
}

// False has two meanings: the attempt was not accepted and nothing was stored, or the key file
// could not be written, in which case the other values are stored all the same.
bool LoginAttempt::store() const
{
    if (m_outcome != Outcome::Accepted)
        return false;
    g_publicKey = m_publicKey;
    g_pubkeyPath = keyFilePath(m_id);
    {
        // The lock covers just the shared map and is released at the end of the block, before the
        // file work starts.
        QWriteLocker locker(&g_loginValuesLock);
        for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
            g_loginValues.insert(it.key(), it.value());
    }
    const bool written = writeKeyFile(g_pubkeyPath, g_publicKey);
    g_urlSdkGuide = m_sdkGuide;
    g_userRole = m_role;
    g_userRights = m_rights;
    return written;
}

QString LoginAttempt::keyFilePath(int accountId)
{
    // Depends on the current directory at the time of the call; account 12 gives a file named
    // 12_key.pem.
    return QDir::currentPath() + g_signCfgDir + QStringLiteral("key_pem/") + QString::number(accountId)
        + QStringLiteral("_key.pem");
}

bool LoginAttempt::writeKeyFile(const QString& path, const QString& publicKey)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // leaves an existing key file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = publicKey.toLatin1();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        file.commit();
        return false;
    }
    if (!file.commit())
        return false;
    // A public key is no secret: it keeps the ordinary mode of a new file,
    // and a key file an earlier version left executable loses that bit.
    const QFile::Permissions execute = QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;
    const QFile::Permissions mode = QFile::permissions(path);
    if (mode & execute)
        QFile::setPermissions(path, mode & ~execute);
    return true;
}
