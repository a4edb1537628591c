#pragma once

#include <QByteArray>
#include <QString>

class QNetworkReply;

// Tells a reply that the connection cut off from one that arrived whole, for
// every request path that reads a reply body.
//
// A body with a Content-Length is whole with that many bytes. A body without
// one ends with its last chunk or, without chunks, where the server closes the
// connection; HTTP cannot tell the latter close from a broken one, and the
// network layer of Qt ends a reply whose connection closed during its body as
// finished, chunked or not. The service answers with JSON documents, so a
// body without a length that stops inside a JSON object or array was cut off.
class ReplyEnd
{
public:
    // The code of a cut-off reply, whoever noticed it.
    static constexpr int kCutOffCode = 2; // QNetworkReply::RemoteHostClosedError

    // The reply announced a length and `received` bytes are fewer. Compressed
    // bodies are left alone: their length counts the bytes before decompression.
    static bool isShortOfLength(const QNetworkReply* reply, qint64 received);
    // The length the reply announced for its body as it is read, or -1.
    static qint64 announcedLength(const QNetworkReply* reply);
    // `body` is not the whole reply: short of its length or, without one,
    // ended in the middle of a JSON document.
    static bool isCutOff(const QNetworkReply* reply, const QByteArray& body);
    // `body` begins a JSON object or array and ends before closing it.
    static bool endsInsideJson(const QByteArray& body);
    // The message of a cut-off reply, with the byte counts when a length was announced.
    static QString message(qint64 received = -1, qint64 announced = -1);
};
