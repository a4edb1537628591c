#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QString>

#include <atomic>

class StoredReply;

// Waits in a local event loop of the calling thread until a reply has ended,
// and judges how it ended. The wait gives up after a stretch without any
// traffic, and when a stop flag (set from any thread) turns true, so that a
// worker never hangs on a dead peer and a cancelled upload ends promptly. A
// caller that other work waits behind also gives it a limit of its own,
// counted from the start whatever the traffic.
class ReplyWaiter
{
public:
    struct Result {
        QByteArray body;
        // 0 when the transfer worked; otherwise a QNetworkReply::NetworkError.
        int errorCode = 0;
        // The text to show for a failure: names the operation `tag`.
        QString errorText;
        bool stopped = false;
        // The HTTP error status the server answered with (300 and above), else 0;
        // `description` then words that answer for the user without the frame
        // of errorText (NetworkFailure: the status with the server's "msg").
        int httpStatus = 0;
        QString description;

        bool ok() const { return errorCode == 0; }
    };

    // Waits for `reply` (created in the calling thread) and reads its body.
    // The reply is left to the caller. `limitMs` > 0 ends the wait that long
    // after it began, also while bytes still arrive (TimeoutError, limitText).
    static Result wait(QNetworkReply* reply, const QString& tag, int silenceMs,
                       const std::atomic<bool>* stop = nullptr, int limitMs = 0);

    // Reads the body of the finished `reply` and judges how it ended: the
    // network layer's error, or a body cut off before it was whole
    // (ReplyEnd), which is a RemoteHostClosedError whatever the layer said.
    // The failure is worded by NetworkFailure, never with the layer's text.
    static Result judge(QNetworkReply* reply, const QString& tag);

    // A copy of the ended reply carrying the judged outcome, for a page.
    static StoredReply* keep(const QNetworkReply* reply, const Result& result);

    // "请求功能:\t<tag>\n\n错误信息:\t<message>\n\n错误代码:\t<code>", the form of every transport failure text.
    // `code` is the network layer's error code; where the server answered with
    // an HTTP error status (`httpStatus`), the status is named beside it, so
    // that the code is not taken for the status ("401（服务器返回 HTTP 500）").
    static QString failureText(const QString& tag, const QString& message, int code, int httpStatus = 0);
    // The failure text of a request that the server left without traffic for `silenceMs`.
    static QString silenceText(const QString& tag, int silenceMs);
    // The failure text of a request that the server had not answered whole `limitMs` after it was sent.
    static QString limitText(const QString& tag, int limitMs);
};
