#pragma once

#include "foundation/transfer/FileStamp.h"
#include "foundation/widgets/QueueFailureBox.h"

#include <QDialog>
#include <QMap>
#include <QModelIndex>
#include <QPointer>
#include <QString>
#include <QThread>

class Http;
class QLabel;
class QLayout;
class QNetworkReply;
class QProgressBar;
class QStandardItemModel;
class QTableView;
class UploadStart;
class UploadThread;
class mywidget;

// The batch update dialog: many sub-channels of the account updated to one
// new APK with one request ("batch"). The operator ticks the channels in a
// grid ("buildchannel"), chooses the APK, which is checked and uploaded in
// resumable pieces (part "3"), adds a note and saves; the service's result
// line per channel is shown in MTable before the form closes.
//
// The object itself is never shown: it builds its form in a mywidget kit and
// drives it. The channel list opens it so:
//
//     BatchUpdate dialog;
//     dialog.setMainChid(mainChid.toInt());
//     dialog.exec();
//
// What is saved is what the form shows: choosing a file drops the file id of
// the one before, any failed upload leaves no file id, and "保存" waits while
// a file is checked or uploaded. A checked package that another page's upload
// keeps from starting waits for it beside the progress bar and then goes up.
class BatchUpdate : public QDialog
{
    Q_OBJECT

public:
    explicit BatchUpdate(QWidget* parent = nullptr);
    ~BatchUpdate() override;

    void setMainChid(int mainChid);
    int mainChid() const { return m_mainChid; }

    // The form: the notice, the channel, package, progress and note rows, "保存".
    QLayout* buildLayout();
    // Puts the form in its kit ("批量更新", 800 x 500) with "保存" enabled and
    // connects its buttons; once.
    void prepareForm();
    // prepareForm(), then runs the kit's dialog modally.
    int exec() override;

    // The form kit and what the form holds.
    mywidget* kit() const { return m_kit; }
    QString fileId() const { return m_fileId; }
    QString selectedSubchids() const { return m_subchids; }
    QStandardItemModel* gridModel() const { return m_grid; }
    // No file is being checked or uploaded.
    bool isIdle() const { return !m_checking && !m_uploading; }

signals:
    void httpPointSig(Http* Http_Obj);
    void startUploadThreadSig(int piecesCount, qint64 piecesTotalSize, QString part, int index, QString url,
                              QString chid, int nosdk);

public slots:
    void check_channel();
    void check_file();
    void slot_save();

private slots:
    void slot_channel2_cannel();
    void slot_channel2_ok();
    void slot_channel2_all();
    void slot_click(QModelIndex index);
    void slot_reply(int index, QNetworkReply* reply);
    void uploadProgressBarSlot(int pieceIndex, int index, qint64 pieceCount);

private:
    // `stamp`: the stamp the check took of the package it passed.
    void checked(const QString& path, const QString& refusal, const FileStamp& stamp);
    void startUpload(const QString& path, const FileStamp& checked);
    void endUpload(bool succeeded);
    // "保存" acts only when nothing is checked or uploaded.
    void updateButtons();

    int m_mainChid = 0;
    mywidget* m_kit = nullptr;
    mywidget* m_picker = nullptr;   // while the channel picker is open
    QProgressBar* m_progress = nullptr;
    // Beside the bar: that the package waits for another page's upload.
    QLabel* m_uploadState = nullptr;
    QStandardItemModel* m_grid = nullptr;
    QMap<int, QString> m_positions; // position in the channel list -> sub-channel id
    int m_selectAll = 0;
    QString m_subchids;
    QString m_fileId;
    QString m_note;
    bool m_prepared = false;
    bool m_checking = false;
    bool m_uploading = false;
    QString m_uploadPath;
    QString m_failureMessage;
    // The check's and the upload's end come while something else may wait
    // on the stack: their boxes wait for nobody.
    QueueFailureBox m_boxes;

    Http* m_http = nullptr;
    UploadThread* m_upload = nullptr;
    UploadStart* m_start = nullptr;
    QThread m_uploadThread;
    QPointer<QThread> m_checkThread;
};
