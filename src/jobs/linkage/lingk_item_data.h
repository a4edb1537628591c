#pragma once

#include "foundation/transfer/FileStamp.h"

#include <QMetaType>
#include <QString>
#include <QVector>

// One package queued on the linkage page, which chains small package,
// hardening and hot update: where it is, for which channel, which steps it
// goes through and how far it got. A plain value kept in link_mymodel's
// vector on the GUI thread; the poller gets copies as QVector<lingk_item_data>.
//
// `rowId` names the row for as long as it lives: rows are removed, so an
// index changes under reports and upload signals that were under way, an id
// does not. Ids start at 1; 0 is no row.
class lingk_item_data
{
public:
    QString getFilePath() const { return filePath; }
    QString getFileName() const { return fileName; }
    QString getChid() const { return chid; }
    QString getMd5() const { return md5; }
    QString getOption() const { return option; }
    QString getAction() const { return action; }
    QString getPart() const { return part; }
    QString getStartedFunctions() const { return startedFunctions; }
    void setFilePath(const QString& value) { filePath = value; }
    void setFileName(const QString& value) { fileName = value; }
    void setChid(const QString& value) { chid = value; }
    void setMd5(const QString& value) { md5 = value; }
    void setOption(const QString& value) { option = value; }
    void setAction(const QString& value) { action = value; }
    void setPart(const QString& value) { part = value; }
    void setStartedFunctions(const QString& value) { startedFunctions = value; }

    QString filePath = QStringLiteral("");
    QString fileName = QStringLiteral("");
    QString chid = QStringLiteral("");
    QString md5 = QStringLiteral("");
    qint64 progress = 0;                    // not used by the linkage page
    qint64 size = 0;                        // not used by the linkage page
    int state = 0;                          // linkage state code (LinkageSteps::State)
    int boxSubpack = 0;                     // 分包 ticked
    int boxMhot = 0;                        // 热更 ticked
    int boxFasten = 0;                      // 加固 ticked
    QString option = QStringLiteral("");    // steps after the first: "", "1", "2" or "1+2"
    QString action = QStringLiteral("");    // first step: "saveTrial", "saveFasten" or "batchUpload"
    QString part = QStringLiteral("");      // upload part code of the first step
    int done = 0;                           // the chain has ended; no more state queries
    QString startedFunctions = QStringLiteral("");  // function string the row was last started with ("1+2+")
    QString spare = QStringLiteral("");
    int armed = 0;                          // the row's 上传 button was clicked
    qint64 upload = 0;                      // pieces uploaded
    qint64 total = 0;                       // piece count of the upload
    int rowId = 0;
    FileStamp stamp;                        // the file as its check read it; only that file goes up
    QString fileId;                         // given by the service once the package went up; empty before, and
                                            // again once the service refused the chain ordered on it
    int downloadFailed = 0;                 // the row's last result download failed (its message says why);
                                            // 0 again once a result arrives or the row waits to be started again
    QString failedResult;                   // whose result that was: "分包", "加固"; empty when not known
};

Q_DECLARE_METATYPE(lingk_item_data)
Q_DECLARE_METATYPE(QVector<lingk_item_data>)

// Registers lingk_item_data and QVector<lingk_item_data> (under that name)
// for queued connections. Idempotent and thread-safe.
void registerLinkageMetaTypes();
