#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace http {

// Uploads one whole file (a keystore, part "10"; an IMEI list, part "21") in
// one multipart post to the upload script: the part "file" streamed from
// `file_path`, then the part "data" with the envelope of `data` keyed by
// `chid`. Waits in a local event loop (the GUI keeps running) and answers:
//   ["0", file id, part]   the service took the file ("fileid" and "part" of "data")
//   ["100", message]       the service refused it, or the post failed (the text to show)
//   ["200", "文件打开失败"] the file could not be opened; nothing was sent
QStringList request_http(QString url, QMap<QString, QString> data, QString file_path, QString chid);

} // namespace http
