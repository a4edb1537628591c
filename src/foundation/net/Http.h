#pragma once

#include "foundation/net/PostResult.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

// The console's request object. The static blocking posts serve every page;
// an object (one per upload page) carries the channel id that keys the
// envelopes of its multipart posts.
class Http : public QObject
{
    Q_OBJECT

public:
    explicit Http(const QString& chid, QObject* parent = nullptr);
    ~Http() override;

    QString chid() const { return m_chid; }

    // ---- Blocking form posts (static, any thread with an event loop) ----

    // Posts `data` as a form body ("data=" + envelope) and waits for the reply
    // in a local event loop. `loggin` sends the plain form (login, macOS
    // version report); otherwise the encrypted form keyed by data["chid"].
    // When the envelope cannot be encrypted nothing is sent and the result
    // carries PostResult::EnvelopeFailed.
    static PostResult Post(const QString& url, const QMap<QString, QString>& data, const QString& Function_Flag,
                           bool loggin);
    // Posts a finished form body unchanged. A post with no traffic for
    // postTimeoutMs() fails with QNetworkReply::TimeoutError.
    static PostResult PostBytes(const QString& url, const QByteArray& body, const QString& Function_Flag);

    // ---- Request envelope (see foundation/net/HttpUtil.h); no debug lines ----

    static QByteArray split(const QByteArray& message_data, const QString& chid, int size, bool* ok = nullptr);
    static QByteArray encode_c(const char* str, const char* pubkey_path);

private:
    QString m_chid;
};
