#pragma once

#include <QString>

namespace http {

// GETs `url` into `file_name` and waits for the end in a local event loop of
// the calling thread (no time limit). The file is replaced only by a complete
// body; a failed transfer leaves whatever was there before. True on success,
// otherwise false with the reason in *error (when given). `m_index` is the
// caller's row, written to the log only.
//
//     QString why;
//     if (!http::download(url, rulesZip, row, &why)) show(why);
bool download(const QString& url, const QString& file_name, int m_index, QString* error = nullptr);

} // namespace http
