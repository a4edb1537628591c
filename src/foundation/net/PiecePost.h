#pragma once

#include "foundation/net/ReplyWaiter.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>

// One POST written straight on a socket of the calling thread, for the upload
// pieces (which carry nearly all the bytes of an upload) and their checks.
//
// QNetworkAccessManager of Qt 5 hands every 16 KB of an upload from the
// calling thread to its own HTTP thread and back: with five pieces in flight
// that caps the upload at well under half of what the link takes on a fast
// network. Here the body goes out in large writes from the file, in the
// thread that waits for it anyway. The form on the wire is the one
// QHttpMultiPart writes. Plain http without a proxy only (canPost): anything
// else goes through the network access manager.
class PiecePost
{
public:
    struct Part {
        // Header lines of the part, each "Name: value" without line end.
        QList<QByteArray> headers;
        // The part's body: `body`, or the whole file `filePath` when it is set.
        QByteArray body;
        QString filePath;
    };

    // True when `url` can be posted this way: http, a host, and no proxy for it.
    static bool canPost(const QUrl& url);

    // Posts `parts` to `url` and waits, running the calling thread's events,
    // until the reply has been read, the peer stays silent for `silenceMs`,
    // or `stop` turns true. The result is judged as ReplyWaiter judges a
    // reply of the network access manager (same codes, same texts). A file
    // that cannot be opened sends nothing and answers
    // QNetworkReply::UnknownContentError. `progress` gets (bytes sent, total)
    // now and then, the last time with both equal.
    static ReplyWaiter::Result post(const QUrl& url, const QList<Part>& parts, const QString& tag, int silenceMs,
                                   const std::atomic<bool>* stop,
                                   const std::function<void(qint64, qint64)>& progress = {});
    // The same for a form body ("application/x-www-form-urlencoded"), sent as it is.
    static ReplyWaiter::Result postForm(const QUrl& url, const QByteArray& body, const QString& tag, int silenceMs,
                                       const std::atomic<bool>* stop);
};
