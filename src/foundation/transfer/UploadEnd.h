#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>

class QJsonValue;
class QNetworkReply;

// How a piece upload ended, as the final Signal_Finish of `Http` tells it:
// the service's file id, or why there is none. A failed reply (network
// failure, an upload that was refused or cancelled) and a reply without a
// file id are failures, never a success with an empty id.
//
//     void Page::slot_finish(int index, QNetworkReply* reply)
//     {
//         const UploadEnd end = UploadEnd::read(reply);
//         switch (end.kind) {
//         case UploadEnd::Uploaded: m_fileId = end.fileid; break;
//         case UploadEnd::Busy: break;                       // try again later
//         case UploadEnd::FileRefused: failRow(index, end.message); break;
//         ...
//         }
//     }
struct UploadEnd {
    enum Kind {
        // The service joined the pieces and gave a file id.
        Uploaded,
        // Another upload holds the one pipeline: nothing was sent; start again later.
        Busy,
        // The file cannot be uploaded as it stands (missing, empty, changed
        // since it was chosen); another try will not help.
        FileRefused,
        // The page stopped the upload.
        Cancelled,
        // The upload failed on the way (network, the service's answer lost);
        // a later try may pass.
        TransferFailed,
        // This machine could not send the file: the file is there and cannot
        // be read (no permission, a disk error), before its upload started or
        // while it went up, the piece folder cannot be written or a piece
        // read back from it, or a request cannot be encrypted (no usable
        // account key). The network is not at fault; every try fails alike
        // until the user mends what `message` names.
        LocalFailure,
        // The service answered, and refused the file or gave no file id.
        ServiceRefused,
    };

    Kind kind = TransferFailed;
    bool ok = false; // kind == Uploaded
    // A TransferFailed upload gave up on a piece that failed every try: the
    // failure lasted. A lost reply of the join, or an upload that ended
    // without its outcome, is not one.
    bool gaveUp = false;
    QString fileid;
    // For the user: the reason of a failure: the HTTP status the server
    // answered with and its "msg" (NetworkFailure), the service's or the
    // upload's own reason, or "请检查网络是否断开" when the network failed
    // without a reason of its own.
    QString message;
    // The reply's body, for pages that read more of it.
    QByteArray body;

    // The box of the upload of `path` that failed on the way again and
    // again while the page keeps trying (TransferFailed): which file, that the
    // page goes on trying by itself, that the queue lives only as long as the
    // console runs, and the last attempt's `message`.
    QString repeatedDropsText(const QString& path) const;
    // The box of the upload of `path` that ended in a LocalFailure: which
    // file, the failure in its own words (`message`, which names what to
    // mend), and that the file is chosen again once it is mended.
    QString localFailureText(const QString& path) const;

    // How an upload ends that could not read its file `path`, or found it
    // no longer as it was: a file that is there and that this machine cannot
    // open has not changed but must be mended (LocalFailure, told with the
    // system's reason: unreadableText); any other is not the file that was
    // chosen, and is refused with `otherwise` (FileRefused). Every road that
    // reads a file while it goes up ends so.
    static UploadEnd fileNotRead(const QString& path, const QString& otherwise);
    // "文件无法读取（<reason>），上传已停止。"
    static QString unreadableText(const QString& reason);

    // `failureMessage`: what Signal_uploadFailed said for this upload, if
    // anything; the failed reply carries the same text.
    static UploadEnd read(QNetworkReply* reply, const QString& failureMessage = QString());
    // A file id given as text or as a whole number; empty for anything else.
    static QString fileIdText(const QJsonValue& value);

    // The attribute by which the failed reply of an upload that never reached
    // the service's answer says which Kind it is.
    static constexpr QNetworkRequest::Attribute kKindAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 41);
    // Beside it, true when the upload gave up on a piece (gaveUp).
    static constexpr QNetworkRequest::Attribute kGaveUpAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 42);
};
