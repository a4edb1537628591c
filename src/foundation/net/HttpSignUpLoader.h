#pragma once

#include <QObject>

class QNetworkReply;

// A meta-object only: nothing in the console builds one. `_postFinished`
// hands the reply it holds (none, as nothing sends) to `signuploadfinished`
// and releases it later.
class HttpSignUpLoader : public QObject
{
    Q_OBJECT

public:
    explicit HttpSignUpLoader(QObject* parent = nullptr);

signals:
    void start();
    void signuploadfinished(QNetworkReply* reply);

public slots:
    void _postFinished();

private:
    QNetworkReply* m_reply = nullptr;
};
