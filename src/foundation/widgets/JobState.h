#pragma once

#include <QString>

// State codes of an upload row or a server-side job, shared by the upload and
// job pages and drawn as text by the progress delegate.
namespace jobstate {

enum Code : int {
    Waiting = 0,
    Uploading = 1,
    UploadFailed = 2,
    Making = 3,
    Made = 4,
    MakingFailed = 5,
    Compressing = 6,
    Compressed = 7,
    CompressionFailed = 8,
    Uploaded = 10,
    Downloading = 11,
    Downloaded = 12,
    DownloadFailed = 13,
    // The poller gave up asking for the job's state. Shown as an empty cell,
    // like every code without a text.
    QueryTimedOut = 21,
};

// The text shown for `code`; empty for codes without one (9, 21, -1, ...).
QString text(int code);

// The row ended without its result: its upload or its job failed (上传失败,
// 制作失败, 压缩失败), its result could not be downloaded (下载失败), or its
// job's state could not be learnt (21). Nothing more comes of such a row.
bool endedWithoutResult(int code);

} // namespace jobstate
