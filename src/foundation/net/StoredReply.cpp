/*
 * Serves a reply that is already finished from bytes held in memory. Both factories go through the
 * private constructor, which fixes url, error and finished state before anyone sees the object. A
 * reader then pulls the body through readData(), which moves m_position forward, while
 * bytesAvailable() tells what is left.
 */
#include "foundation/net/StoredReply.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstring>

StoredReply::StoredReply(const QUrl& url, const QByteArray& body, NetworkError error, const QString& errorText)
    : m_body(body)
{
    setUrl(url);
    setOperation(QNetworkAccessManager::PostOperation);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // After open(), which clears the error text.
    if (error != NoError)
        setError(error, errorText);
    setFinished(true);
}

StoredReply* StoredReply::copyOf(const QNetworkReply* reply, const QByteArray& body, NetworkError error,
                                 const QString& errorText)
{
    auto* copy = new StoredReply(reply->url(), body, error, errorText);
    copy->setRequest(reply->request());
    // Replaces the PostOperation that the constructor sets for every reply.
    copy->setOperation(reply->operation());
    for (const RawHeaderPair& header : reply->rawHeaderPairs())
        copy->setRawHeader(header.first, header.second);
    for (QNetworkRequest::Attribute attribute :
         {QNetworkRequest::HttpStatusCodeAttribute, QNetworkRequest::HttpReasonPhraseAttribute}) {
        const QVariant value = reply->attribute(attribute);
        if (value.isValid())
            copy->setAttribute(attribute, value);
    }
    return copy;
}

StoredReply* StoredReply::failure(const QUrl& url, NetworkError error, const QString& errorText)
{
    // Written by hand so that "code" comes first, where some readers look for it.
    const QByteArray msg = QJsonDocument(QJsonArray {errorText}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    // msg is a complete JSON string, quotes and escapes included: the text a"b makes the array
    // ["a\"b"], and cutting one character at each end leaves "a\"b".
    const QByteArray body = QByteArrayLiteral("{\"code\":-1,\"msg\":") + msg + QByteArrayLiteral(",\"data\":\"\"}");
    auto* reply = new StoredReply(url, body, error == NoError ? UnknownNetworkError : error, errorText);
    reply->setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=utf-8"));
    return reply;
}

qint64 StoredReply::bytesAvailable() const
{
    // The base class adds what its own buffer holds, such as a character put back with
    // ungetChar().
    return m_body.size() - m_position + QIODevice::bytesAvailable();
}

qint64 StoredReply::readData(char* data, qint64 maxSize)
{
    // With a 10-byte body at position 8, a request for 4 bytes gets 2; the next one finds none
    // left and returns -1, the end of the data for a sequential device.
    const qint64 count = qMin(maxSize, qint64(m_body.size()) - m_position);
    if (count <= 0)
        return -1;
    std::memcpy(data, m_body.constData() + m_position, size_t(count));
    m_position += count;
    return count;
}
