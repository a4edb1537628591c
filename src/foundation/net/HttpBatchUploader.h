#pragma once

#include "foundation/transfer/FileStamp.h"

#include <QObject>
#include <QString>

struct UploadEnd;
class QHttpMultiPart;
class QNetworkAccessManager;
class QNetworkReply;

// Asynchronous multipart upload of a whole APK (and OBB), with progress and
// finish signals that carry the caller's tag `md5` and file type. Both
// operations return at once; `finished` comes once per started upload, also
// when the file could not be sent or the post failed (then with a reply
// whose error says why). A file that is missing or empty is refused before
// anything is posted; its reply reads as UploadEnd::FileRefused with the
// reason (UploadEnd::read), one that is there and cannot be read, or whose
// request cannot be encrypted, as UploadEnd::LocalFailure. The reply is
// released after `finished`.
//
// A package given with the stamp its check took is sent only while the file
// still has it; one that no longer has it once the post has ended is
// reported as refused (FileStamp::changedSinceCheckText) in place of the
// service's reply, so that the page never registers bytes the check did not
// pass; one that is there and can no longer be read, as UploadEnd::LocalFailure
// with the reason (UploadEnd::fileNotRead).
class HttpBatchUploader : public QObject
{
    Q_OBJECT

public:
    explicit HttpBatchUploader(const QString& url, QObject* parent = nullptr);

    // Posts the file with the envelope of {"part": "3"} keyed by `chid` to the
    // upload script g_urlUploadFile (not to the constructor's URL). `name` is
    // the channel name; the sixth argument is not read. `checked`: the stamp
    // of the package's check (none: sent as it is).
    void upload(const QString& file, const QString& md5, int chid, const QString& name, int type,
                const QString& unused = QString(), const FileStamp& checked = FileStamp());
    // Posts plain form fields and the files to the constructor's URL: the OBB
    // (when `obbFile` is not empty) first, the fields, the APK last.
    void uploadForm(const QString& apkFile, const QString& md5, int chid, const QString& title, int subchid,
                    int gver, const QString& pkg, int type, const QString& obbFile = QString());

signals:
    void start(QString md5);
    void finished(QNetworkReply* reply, QString md5, int type);
    void progress(QString md5, qint64 uploadsize, qint64 totalsize);

public slots:
    void _postFinished();
    void _postUploadProgress(qint64 uploadsize, qint64 totalsize);

private:
    void post(const QString& url, QHttpMultiPart* body, const QString& md5, int type,
              const QString& file = QString(), const FileStamp& checked = FileStamp());
    // `kind`: the UploadEnd::Kind the reply carries; none when negative.
    void fail(const QString& url, const QString& md5, int type, const QString& message, int kind = -1);
    // `refusal`: UploadEnd::FileRefused, or UploadEnd::LocalFailure for a
    // file that is there and cannot be read.
    void refuseFile(const QString& url, const QString& md5, int type, const UploadEnd& refusal);

    QString m_url;
    QNetworkAccessManager* m_manager;
    QNetworkReply* m_reply = nullptr;
    QString m_md5;
    int m_type = 0;
};
