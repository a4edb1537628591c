#pragma once

#include "foundation/transfer/FileStamp.h"

#include <QMetaType>
#include <QString>
#include <QVector>

// One queued file of an upload page (small packages, compression, iOS
// subpackaging and compression): where it is, for which channel, how much of it
// has been sent and the state of its job (codes in JobState.h).
//
// A plain value: the pages keep them in my_model's vector on the GUI thread and
// hand copies to their pollers as QVector<item_data> through queued signals.
class item_data
{
public:
    item_data() = default;
    item_data(const item_data&) = default;
    item_data& operator=(const item_data&) = default;

    QString getFilePath() const { return filePath; }
    QString getFileName() const { return fileName; }
    QString getChid() const { return chid; }
    QString getMd5() const { return md5; }
    void setFilePath(const QString& value) { filePath = value; }
    void setFileName(const QString& value) { fileName = value; }
    void setChid(const QString& value) { chid = value; }
    void setMd5(const QString& value) { md5 = value; }

    QString filePath = QStringLiteral("");   // full local path of the file
    QString fileName = QStringLiteral("");   // name without its folder
    QString chid = QStringLiteral("");       // channel the upload belongs to, as text
    QString md5 = QStringLiteral("");        // digest of the whole file; spots a file queued twice
    qint64 progress = 0;                     // bytes sent so far
    qint64 size = 0;                         // file size in bytes
    int state = 0;                           // job-state code
    int reserved = 0;
    FileStamp stamp;                         // the file as its check read it; only that file goes up
};

Q_DECLARE_METATYPE(item_data)

// Registers item_data and QVector<item_data> (under that name) for queued
// connections. Idempotent and thread-safe; the pages call it before connecting
// the signals that carry their rows to a worker thread.
void registerItemDataMetaTypes();
