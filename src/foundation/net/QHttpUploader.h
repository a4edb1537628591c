#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QString>

class QNetworkAccessManager;

// A relay of reply notices under fixed tags. It sends nothing itself: its
// reply slot stays empty, so the notices carry no reply. The hardening page
// builds one.
class QHttpUploader : public QObject
{
    Q_OBJECT

public:
    explicit QHttpUploader(const QString& url, QObject* parent = nullptr);

    QString url() const { return m_url; }

signals:
    void start(QString md5);
    void finished(QNetworkReply* reply, QString md5);
    void progress(QString md5, qint64 uploadsize, qint64 totalsize);
    void signal_start();
    void signal_progress(qint64 uploadsize, qint64 totalsize, QString md5);
    void signal_super(QNetworkReply* reply);

public slots:
    void _postFinished();
    void _postUploadProgress(qint64 uploadsize, qint64 totalsize);
    void slot_finish_makepack();
    void slot_progress(qint64 uploadsize, qint64 totalsize);
    void slor_error(QNetworkReply::NetworkError code);
    void slot_finish_record();
    void slot_finish_del();
    void slot_finish_sync();
    void slot_finish_repeat();
    void slot_super();

private:
    QString m_url;
    QNetworkAccessManager* m_manager;
    QNetworkReply* m_reply = nullptr;
    QString m_md5;
};
