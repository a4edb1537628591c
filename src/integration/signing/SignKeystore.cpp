/*
 * Fetches a channel's keystore from the service, stores it below the working directory and
 * remembers where it went. The channel id, the address, the transport and the form of the reply
 * are tested in turn, and each failure logs its reason and returns false before the disk is
 * touched. Only after a complete write does the target path go into a process-wide string, which a
 * mutex guards because callers may be in different threads.
 */
#include "integration/signing/SignKeystore.h"

#include "foundation/Helpers.h"
#include "foundation/WorkingPaths.h"
#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/secrets/OwnerOnlyFile.h"
#include "integration/signing/SignCredentials.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutex>
#include <QRegularExpression>

namespace {

QMutex lastPathLock;
// Hands out a reference to the one shared string, so a caller must hold lastPathLock for as long
// as it uses the result.
QString& lastPath()
{
    static QString path;
    return path;
}

// The service refuses a download with its usual JSON reply; a keystore
// (JKS, PKCS#12) never reads as JSON.
bool looksLikeReply(const QByteArray& body)
{
    // The parsed document is dropped and only the error code decides: {"code":1} parses and counts
    // as a reply, while binary keystore bytes end in a parse error.
    QJsonParseError error {};
    QJsonDocument::fromJson(body, &error);
    return error.error == QJsonParseError::NoError;
}

} // namespace

QString channelKeystorePath(const QString& chid)
{
    return QDir::currentPath() + g_signCfgDir + chid + QStringLiteral("/default.keystore");
}

bool get_keyfile(QString keystorefile, QString chid, QString url)
{
    const QMap<QString, QString> request {
        {QStringLiteral("keystorefile"), keystorefile},
        {QStringLiteral("chid"), chid},
        {QStringLiteral("action"), QStringLiteral("downloadSignFile")},
    };
    qDebug().noquote() << QStringLiteral("get_keyfile 278 {\"action\":\"downloadSignFile\",\"chid\":\"%1\",\"keystorefile\":\"%2\"}")
                              .arg(chid, keystorefile);
    // The channel id names a folder: digits only.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    // Tested before the id is sent or becomes part of a path: an empty id, "../1" or one of 19
    // digits ends here.
    if (!digits.match(chid).hasMatch()) {
        qDebug().noquote() << QStringLiteral("get_keyfile: not a channel id: ") + chid;
        return false;
    }
    if (!SignCredentials::isTrustedAddress(url)) {
        qDebug().noquote() << QStringLiteral("get_keyfile: %1 is neither https nor this machine; nothing asked").arg(url);
        return false;
    }

    const PostResult post = Http::Post(url, request, QStringLiteral("Get_Pem"), false);
    if (!post.ok()) {
        qDebug().noquote() << QStringLiteral("get_keyfile: download failed: ") + post.errorText;
        return false;
    }
    if (post.body.isEmpty()) {
        qDebug().noquote() << QStringLiteral("get_keyfile: the service sent no keystore");
        return false;
    }
    if (looksLikeReply(post.body)) {
        const ServiceReply reply = ServiceReply::fromBody(post.body, QStringLiteral("Get_Pem"));
        qDebug().noquote() << QStringLiteral("get_keyfile: the service sent no keystore: ")
                                  + (reply.message().isEmpty() ? QStringLiteral("(a JSON reply)") : reply.message());
        return false;
    }

    const QString target = channelKeystorePath(chid);
    if (!ensureDirExists(QFileInfo(target).absolutePath())) {
        qDebug().noquote() << QStringLiteral("get_keyfile: cannot create ") + QFileInfo(target).absolutePath();
        return false;
    }
    // The keystore holds the account's signing key.
    QString error;
    if (!writeOwnerOnlyFile(target, post.body, &error)) {
        qDebug().noquote() << QStringLiteral("get_keyfile: cannot write %1: %2").arg(target, error);
        return false;
    }
    QMutexLocker locker(&lastPathLock);
    lastPath() = target;
    return true;
}

QString lastKeyfilePath()
{
    // The returned copy is made while the lock is still held, since the locker is destroyed only
    // after the return value exists.
    QMutexLocker locker(&lastPathLock);
    return lastPath();
}
