#pragma once

#include "foundation/transfer/FileStamp.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QThread>

class Http;
class LogicalProcessThread;
class QNetworkReply;
class UploadStart;
class UploadThread;

// What a dialog that uploads the files its operator chooses runs, one file at
// a time: the file check on a thread of its own, the upload in pieces through
// an upload runner on another, and the end of the upload read with UploadEnd.
// It keeps the state the dialog shows: whether a file is under check or going
// up, the file id each kind of file (the row index of its upload) got, and
// the reason of a failure. The dialog starts the steps and shows what the
// signals tell.
//
//     m_upload = new ChosenFileUpload(ChosenFileUpload::NewVersionCheck, chid, QStringLiteral("UpdateVer"), this);
//     connect(m_upload, &ChosenFileUpload::uploaded, this, &Dialog::showUploaded);
//     ...
//     if (!m_upload->isIdle())
//         msg_box_information(m_upload->busyText(), ...);   // one file at a time
//     else
//         m_upload->checkThenUpload(path, kApkIndex, QStringLiteral("3"));
//
// What a dialog saves is what it shows: a file chosen again, refused by the
// check or whose upload failed leaves no file id behind. A file that passed
// its check while another page's upload holds the pipeline is kept, with its
// digest, and goes up by itself once that upload has ended (UploadStart).
// What goes up is what the check passed: the file is given to the upload
// with the stamp its check took, and one replaced or changed since fails
// (UploadEnd::FileRefused, FileStamp::changedSinceCheckText) with nothing
// of it sent or joined, and no file id.
class ChosenFileUpload : public QObject
{
    Q_OBJECT

public:
    // Which checks the chosen file passes before it goes up.
    enum Check {
        // An Android package for a new channel: the add-channel checks.
        NewChannelCheck,
        // An Android package for a new version: read for its nosdk flag.
        NewVersionCheck,
        // An iOS package: the IPA checks against the channel and the account's secid.
        IpaCheck,
    };

    // `chid`: the channel id of the checks and of the upload's envelopes;
    // `threadName`: the prefix of the two threads' names.
    ChosenFileUpload(Check check, const QString& chid, const QString& threadName, QObject* parent = nullptr);
    // Stops a running upload and the check, and waits for their threads.
    ~ChosenFileUpload() override;

    // For the next check and upload.
    void setChid(const QString& chid);

    // Checks `path`; once it passes, it goes up as `part` under `index`.
    // Forgets the file id of `index` at once.
    void checkThenUpload(const QString& path, int index, const QString& part);
    // Uploads `path` as `part` under `index` without a check.
    void upload(const QString& path, int index, const QString& part);

    bool isChecking() const { return m_checking; }
    // From the start of an upload to its end, waiting included.
    bool isUploading() const { return m_uploadIndex >= 0; }
    // The upload waits for another page's upload to end.
    bool isWaiting() const;
    // No file is being checked or uploaded.
    bool isIdle() const { return !m_checking && !isUploading(); }
    // Why no file can be chosen now, for the user; empty when idle.
    QString busyText() const;
    // The file id the last upload under `index` got; empty when it failed,
    // runs, or the file was chosen again.
    QString fileId(int index) const { return m_fileIds.value(index); }
    // Idle, and some file id is at hand to save with.
    bool readyToSave() const;
    // The nosdk flag of the last package that passed the new-version check
    // (0 before); it goes with every upload.
    int nosdk() const { return m_nosdk; }

    Http* http() const { return m_http; }

signals:
    // The check refused the file: the text to show. Nothing goes up.
    void checkRefused(const QString& text);
    // The upload of `path` under `index` begins (after its check, if any,
    // and after another page's upload that held the pipeline).
    void uploadStarted(int index, const QString& path);
    // The upload of `path` under `index` waits for another page's upload to
    // end, and then starts by itself: `text` is for the user.
    void uploadWaiting(int index, const QString& path, const QString& text);
    // A piece of the running upload was counted: (pieces held so far, row index, piece count).
    void pieceProgress(int pieceIndex, int index, qint64 pieceCount);
    // The upload under `index` ended with the service's file id.
    void uploaded(int index, const QString& fileId);
    // The upload under `index` ended without a file id: the text to show.
    void uploadFailed(int index, const QString& text);

private:
    void passed(const QString& path, int nosdk, const FileStamp& stamp);
    void refused(const QString& text);
    // `checked`: the stamp of the file's check; none for an unchecked file.
    void startUpload(const QString& path, int index, const QString& part, const FileStamp& checked);
    void launch(int index, const QString& part, int piecesCount, qint64 piecesTotalSize);
    void countPiece(int pieceIndex, int index, qint64 pieceCount);
    void finish(int index, QNetworkReply* reply);

    const Check m_check;
    QString m_chid;
    bool m_checking = false;
    // The row index and part of the file under check.
    int m_checkIndex = -1;
    QString m_checkPart;
    // The row index of the running upload, -1 when none runs.
    int m_uploadIndex = -1;
    QString m_uploadPath;
    // What Signal_uploadFailed said for the running upload.
    QString m_failureMessage;
    QHash<int, QString> m_fileIds;
    int m_nosdk = 0;

    Http* m_http = nullptr;
    UploadThread* m_runner = nullptr;
    UploadStart* m_start = nullptr;
    LogicalProcessThread* m_coordinator = nullptr;
    QThread m_uploadThread;
    QThread m_checkThread;
};
