#pragma once

#include "foundation/transfer/FileStamp.h"

#include <QMetaType>
#include <QString>

// One APK on the hardening page: the file that is uploaded (in fast mode the
// simplifier's output), its job's state and what the probe and the service
// said of it. A plain value, copied whole; the page keeps them in its
// FastenModel, whose row is the item's index. Row states are FastenItem::State.
class FastenItem
{
public:
    // The row states of the hardening table (drawn by fasten_detail).
    enum State : qint8 {
        Waiting = 0,      // 等待上传
        Uploading = 1,    // 上传中
        Queued = 2,       // 加固中 (as the service may report it; polled like 3)
        Hardening = 3,    // 加固中
        Hardened = 4,     // 加固成功
        Failed = 5,       // 加固失败
        Downloading = 6,  // 下载中
        DownloadFailed = 7,
        Downloaded = 8,
        Signing = 9,
        Signed = 10,
        SignFailed = 11,
        // The file was refused before anything went up (changed after its
        // check, missing, empty): nothing was hardened.
        UploadFailed = 12, // 上传失败
    };

    // The row ended without its result (the upload, the hardening or the
    // download of the result failed): it keeps its file's content queued no
    // longer (QueuedFiles), so the file may be chosen again.
    bool failed() const { return state == UploadFailed || state == Failed || state == DownloadFailed; }

    QString filePath;
    qint8 state = Waiting;
    // Lower-case hexadecimal MD5 of the file: the key by which rows are found.
    QString md5;
    // Pieces held by the service so far; 0 until the upload reports one.
    qint64 piecesDone = 0;
    QString fileName;
    // The file size in bytes until the first progress notice, then the piece count.
    qint64 total = 0;
    // The result's address, from the state reply that reported the job done.
    QString downloadUrl;
    // Why the row failed (the service's text or the console's own), shown by 详情.
    QString note;
    QString clientChid;
    QString versionCode;
    QString versionName;
    // Chosen in fast mode: the file is the simplifier's output and the
    // result is run through the simplifier again before it is signed.
    bool fastMode = false;
    // The file check found no SDK of this channel in the package; sent with its upload.
    int nosdk = 0;
    // The file as its check read it (nosdk is about that file): only it goes up.
    FileStamp stamp;
};

Q_DECLARE_METATYPE(FastenItem)
