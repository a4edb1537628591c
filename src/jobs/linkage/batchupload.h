#pragma once

#include "foundation/widgets/QueueFailureBox.h"
#include "foundation/widgets/UploadListPage.h"
#include "jobs/linkage/LinkageLog.h"
#include "jobs/linkage/lingk_item_data.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QVector>

#include <memory>

class Http;
class LogicalProcessThread;
class QCheckBox;
class QDialog;
class QNetworkReply;
class QPushButton;
class UploadThread;
struct UploadEnd;
class child_thread;
class link_mymodel;
class mywidget;

// The linkage page (联动功能 > 批量上传): many APKs go up one after the other
// and the service chains on each the steps ticked in its row: small package
// (分包), hardening (加固), hot update (热更). A row is asked about first
// (pre-check), uploaded in pieces with its first step's part, and its chain
// started at the first step's script ("LinkAge"); later steps travel as the
// row's option. Steps may be added to a row once the step before them has
// ended (a continuation). The poller (child_thread) follows the rows and
// fetches their results; every request and reply goes to upload.log.
//
// Rows are known by their id (lingk_item_data::rowId) in everything that
// arrives later: poll reports, upload progress and finish, messages. One
// upload runs at a time: rows cleared for upload wait in a queue until the
// upload before them has ended.
class batchupload : public UploadListPage
{
    Q_OBJECT

public:
    static constexpr int kPollIntervalMs = 6000;
    static constexpr int kSingleUploadIntervalMs = 4000;
    // A row waits this long when another page's upload holds the uploader.
    static constexpr int kUploaderBusyRetryMs = 2000;
    // Files named in the box of files that could not be uploaded; more are counted.
    static constexpr int kNamedRefusedFiles = 5;

    // `model_data` is the model's own row vector.
    batchupload(int mainChid, link_mymodel* model, QVector<lingk_item_data>* model_data,
                QWidget* parent = nullptr);
    // Stops the timers, the upload, the checks and the poller and waits for their threads.
    ~batchupload() override;

    // Creates the poller and its thread, wires everything and starts the poll timer.
    void init();

    QPushButton* fileButton() const { return m_fileButton; }
    QPushButton* functionButton() const { return m_functionButton; }
    QPushButton* batchButton() const { return m_batchButton; }
    QTimer* pollTimer() { return &m_pollTimer; }
    QTimer* singleUploadTimer() { return &m_singleUploadTimer; }
    // Asks again for the uploader that another page's upload holds.
    QTimer* uploaderBusyTimer() { return &m_uploaderBusyTimer; }
    child_thread* poller() const { return m_poller; }
    // The message kept for the row at `row` (shown by 详情).
    QString rowMessage(int row) const;
    QString logPath() const { return m_log.path(); }
    // The steps whose columns the account has ("1", "2", "3").
    QStringList availableSteps() const { return m_availableSteps; }

signals:
    void time_out(QVector<lingk_item_data> data);
    void httpPointSig(Http* Http_Obj);
    void startUploadThreadSig(int piecesCount, qint64 piecesTotalSize, QString part, int index, QString url,
                              QString chid, int nosdk);
    void startCheckFileSig(QStringList filesList, QString chid);
    void uncheckSig();
    // Declared for the page's connections; never emitted.
    void signal_state(int index, QString flag);
    void Signal_updateIndexRow();

public slots:
    void slot_check_fiel();
    void slot_set_fun();
    void batchUploadSlot();
    void slot_cannel_button();
    void slot_ok_button();
    void slot_timeout();
    void slot_sigle_upload();
    void updataIndex();
    // `stamp`: the file as the check read it; the row uploads only that file.
    void checkMd5Slot(QString fileName, QJsonObject object, FileStamp stamp = FileStamp());
    void updateQMessageBoxSlot(QString msg);
    // `index` is the row's id.
    void slot_get_child_state(int index, int flag, QString error_msg);
    void slot_get_log(QByteArray log_info);
    void slot_view_index(QModelIndex index);
    // `index` is the row's id.
    void slot_uoload_finish(int index, QNetworkReply* reply);
    void uploadProgressBarSlot(int pieceIndex, int index, qint64 pieceCount);
    void Slot_totalSize(qint64 totalSize, qint64 pieceCount);
    // The end of a result download of the row with id `index`, the result
    // of `step` ("分包", "加固"; empty when not known).
    void slot_download_result(int index, bool ok, QString text, QString step);
    // The poller gave up the row with id `index` after its failed state
    // queries: it fails (联动失败) with `note`, which a box tells.
    void slot_given_up(int index, QString note);

private:
    void buildForm();
    void init_chid_widget();
    void appendPendingRows();
    void get_fun_check(const QString& functions);

    int rowOf(int rowId) const;
    lingk_item_data* record(int rowId);
    void setRowCell(int rowId, int column, const QVariant& value);
    void keepMessage(int rowId, const QString& text);

    void uploadRow(int rowId);
    void startNextUpload();
    // The row's file did not go up (UploadEnd::FileRefused, or LocalFailure:
    // this machine could not read or send it): the row fails for good.
    void fileRefused(int rowId, const QString& path, const UploadEnd& end);
    // Tells the user of the file and why, in the page's gathering box.
    void tellFileRefused(const QString& path, const QString& reason);
    // Tells a failure of this machine in the page's box, with what to mend;
    // while another box of the page stands, in the gathering box.
    void tellLocalFailure(const QString& path, const UploadEnd& end);
    void gatherFileNotUploaded(const QString& line);
    // Shows what a check answer tells, once the page's boxes before it are answered.
    void tellCheckAnswer(QDialog* box);
    // Another page's upload holds the uploader: the row goes first when it is free.
    void waitForUploader(int rowId);
    void finishUpload(int rowId, const UploadEnd& end);
    void startChain(int rowId, const QString& fid);
    void checkSingleRow(int rowId);
    void preCheckSingleRow(int rowId, const lingk_item_data& before);
    void continueRow(int rowId, const lingk_item_data& before);
    // A transport failure: the row is as it was before the pass started it,
    // and its 上传 button may be clicked again.
    void restoreRow(int rowId, const lingk_item_data& before);
    // The service follows the row no more: it waits to be started again, under
    // a new id, keeping `message` for 详情.
    void releaseRow(int rowId, const QString& message);

    void toggleBox(int row, int column);
    void showDetails(int row);
    void deleteRow(int row);

    int m_mainChid;
    QString m_chidText;
    link_mymodel* m_linkModel;
    QVector<lingk_item_data>* m_rows;
    QStringList m_availableSteps;

    bool upload_state = false;
    int pollGuard = 0;
    int batchCursor = 0;
    int rowCounter = 0;
    int m_nextRowId = 1;
    QMap<QString, QStringList> total_map;
    QMap<QString, int> pendingVercodes;
    // The check's stamp of each file of pendingVercodes, by MD5.
    QMap<QString, FileStamp> m_pendingStamps;
    QMap<int, QString> rowMessages;  // by row id
    QString curAction;
    QString curOption;
    QString curPart;

    // Rows cleared for upload, in order, and the one uploading (0: none).
    QList<int> m_uploadQueue;
    int m_uploadingRow = 0;
    // Rows that the batch run started and whose upload's end moves it on.
    QSet<int> m_batchRows;
    // Rows whose chain start is on its way: the service may not know them yet.
    QSet<int> m_chainStarting;
    qint64 m_totalSize = 0;
    qint64 m_totalPieces = 0;

    LinkageLog m_log;
    Http* m_http = nullptr;
    UploadThread* m_upload = nullptr;
    QThread m_uploadThread;
    LogicalProcessThread* m_check = nullptr;
    QThread m_checkThread;
    child_thread* m_poller = nullptr;
    QThread m_pollThread;
    QTimer m_pollTimer;
    QTimer m_singleUploadTimer;
    QTimer m_uploaderBusyTimer;

    QPushButton* m_fileButton = nullptr;
    QPushButton* m_functionButton = nullptr;
    QPushButton* m_batchButton = nullptr;
    // The function pop-up while it is open.
    mywidget* m_popup = nullptr;
    QMap<QString, QCheckBox*> m_popupBoxes;  // by step
    // The page's boxes that nobody's click opened: the failures of rows and
    // requests, the files that could not be uploaded, the check answers. One
    // at a time, and none holds the queue.
    QueueFailureBox m_boxes;
};
