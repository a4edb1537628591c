#pragma once

#include <QByteArray>
#include <QNetworkReply>

// A finished reply kept as a copy: its body, error, HTTP status and headers.
// Replies that workers hand to a page by queued signal are copies: the
// network layer's reply dies with the worker's manager, and a copy can be
// moved to the page's thread and read there at any time.
class StoredReply : public QNetworkReply
{
    Q_OBJECT

public:
    // A copy of `reply` (finished) whose body was read into `body`; `error`
    // and `errorText` are the outcome as the caller judged it (a reply cut
    // short or timed out may carry no error of the network layer).
    static StoredReply* copyOf(const QNetworkReply* reply, const QByteArray& body, NetworkError error,
                               const QString& errorText);
    // A request that failed before or during its transfer, or an upload that
    // could not be done. Its error is set, and its body reads like a refusal
    // of the service, {"code":-1,"msg":errorText,"data":""}, so that a page
    // that reads the body shows the reason instead of taking the empty body
    // for a success.
    static StoredReply* failure(const QUrl& url, NetworkError error, const QString& errorText);

    // Lets the maker of a reply note more about it (see UploadEnd::kKindAttribute).
    void setReplyAttribute(QNetworkRequest::Attribute code, const QVariant& value) { setAttribute(code, value); }

    void abort() override {}
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    qint64 size() const override { return m_body.size(); }

    // The whole body, however much of it has been read.
    QByteArray body() const { return m_body; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;

private:
    StoredReply(const QUrl& url, const QByteArray& body, NetworkError error, const QString& errorText);

    QByteArray m_body;
    qint64 m_position = 0;
};
