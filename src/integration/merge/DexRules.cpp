/*
 * Refreshes a rules file from a service reply. The update makes sure that a file exists, posts the
 * request and passes the body on to apply(), which checks, decodes and writes it. Failures come
 * back in the outcome, with transport errors marked apart from refused or unreadable replies.
 */
#include "integration/merge/DexRules.h"

#include "foundation/Helpers.h"
#include "foundation/ServerUrls.h"
#include "foundation/WorkingPaths.h"
#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
const QString kTag = QStringLiteral("getDexConfig");
} // namespace

QString DexRules::rulesPath()
{
    return QDir::currentPath() + g_dexToolDir + QStringLiteral("mainDexClasses.rules");
}

DexRules::Outcome DexRules::update(const QString& mainChid)
{
    const QString path = rulesPath();
    qDebug().noquote() << "strRulesPath: " << path;
    // Opening for writing truncates, so this test keeps existing rules from being emptied before
    // the request. A failed creation is only logged and the request still goes out.
    if (!QFileInfo::exists(path)) {
        ensureDirExists(QFileInfo(path).absolutePath());
        QFile empty(path);
        if (!empty.open(QIODevice::WriteOnly))
            qWarning().noquote() << "cannot create" << path;
    }
    const PostResult post =
        Http::Post(g_urlMvtool, {{QStringLiteral("chid"), mainChid}, {QStringLiteral("action"), kTag}}, kTag, false);
    if (!post.ok()) {
        Outcome outcome;
        outcome.transportFailed = true;
        outcome.message = post.errorText;
        return outcome;
    }
    return apply(post.body);
}

DexRules::Outcome DexRules::apply(const QByteArray& replyBody)
{
    Outcome outcome;
    const ServiceReply reply = ServiceReply::fromBody(replyBody, kTag);
    if (!reply.isSuccess()) {
        outcome.message = reply.message();
        return outcome;
    }
    const QJsonValue data = reply.data();
    const QByteArray text = data.toString().toLatin1();
    // The abort option rejects the whole text at the first bad character, where the default
    // decoding would skip it and yield damaged rules. Empty text is refused as well, so a reply
    // cannot blank the file.
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!data.isString() || text.isEmpty() || !decoded) {
        outcome.message = QStringLiteral("dex规则数据无法读取");
        return outcome;
    }
    QSaveFile file(rulesPath());
    // The order matters: only commit() replaces the target, and it is reached only after a full
    // write. Any earlier return drops the temporary file.
    if (!file.open(QIODevice::WriteOnly) || file.write(decoded.decoded) != decoded.decoded.size() || !file.commit()) {
        outcome.message = QStringLiteral("无法写入 %1").arg(rulesPath());
        return outcome;
    }
    outcome.written = true;
    return outcome;
}
