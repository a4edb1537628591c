#pragma once

#include "foundation/transfer/FileStamp.h"

#include <QMetaType>
#include <QString>

// One package (or OBB file) in the queue of the batch update page, identified
// by its MD5. Copied and assigned field by field.
struct batch_item_data {
    QString filePath;        // column 0
    QString fileName;        // column 1
    QString md5;             // column 2: as the file check reported it
    QString packageName;     // column 4 ("capkpkg"); "-" for an OBB file
    QString clientChId;      // column 5 ("capkmeta"); "-" for an OBB file
    int versionCode = 0;     // column 3 ("capkver")
    QString progress;        // column 7: "0%", "-" for an OBB file, then a percentage
    // Column 8, a state of BatchState. A plain int: a value that does not fit
    // in eight bits must not wrap into another state.
    int state = 0;
    QString message;         // column 9: the text of the last failure
    QString channelName;     // column 6: typed by the user; "-" for an OBB file
    QString downloadUrl;     // column 10
    int downloadTimes = 0;   // column 11
    QString permissions;     // column 12: the permission listing, lines joined with ";"
    QString obbMd5;          // column 14 ("cobb_md5"): the OBB file the package needs
    int sdkVersionCode = 0;  // no column ("movane_vercode"): the queue's order
    // No column: the file as its check read it. Only that file is sent.
    FileStamp stamp;
    // No column: the file id the service gave the package's upload, while a
    // registration may stand on it; empty until the package went up, and
    // again once the service refused its registration.
    QString fileId;
};

Q_DECLARE_METATYPE(batch_item_data)

// Row states of the batch update page (column 8).
namespace BatchState {
constexpr int Waiting = 0;    // 等待中
constexpr int Preparing = 1;  // 准备中: the service took the package
constexpr int Uploading = 2;  // 上传中
constexpr int Done = 3;       // 热更完成
constexpr int Failed = 4;     // 热更失败: message holds the text
constexpr int Downloaded = 5; // 下载成功 (not set by the page)
constexpr int DownloadFailed = 6;
constexpr int Downloading = 7;

// The text drawn for a state; "未知" for any other value.
QString text(int state);
} // namespace BatchState
