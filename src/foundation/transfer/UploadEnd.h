#pragma once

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
//         const UploadEnd end = UploadEnd::read(reply, m_failureMessage);   // Signal_uploadFailed's text
//         if (end.ok) m_fileId = end.fileid; else show(end.message);
//     }
struct UploadEnd {
    bool ok = false;
    // The upload never reached the service's answer (network, cancel, refusal to start).
    bool failedBeforeMerge = false;
    QString fileid;
    // For the user: the reason of a failure ("请检查网络是否断开" when the
    // network failed without a reason of its own).
    QString message;

    // `failureMessage`: what Signal_uploadFailed said for this upload, if anything.
    static UploadEnd read(QNetworkReply* reply, const QString& failureMessage);
    // A file id given as text or as a whole number; empty for anything else.
    static QString fileIdText(const QJsonValue& value);
};
