#pragma once

#include <QWidget>

class QPushButton;
class QStandardItemModel;
class QTableView;

// The batch update page: one package uploaded for many channels. This holds
// what the main window needs (its set-up and the rights guard of the upload);
// the upload itself, its requests and its delegates come with the batch
// operations.
class BatchWin : public QWidget
{
    Q_OBJECT

public:
    explicit BatchWin(QWidget* parent = nullptr);

    // Stores both and builds the page (its 16-column table); sends nothing.
    void init(int mainChid, int lvl);

    static constexpr int kColumnCount = 16;

    // Role 0 refuses; role 2 needs the rights to add a channel and to upload a
    // version; true when the upload may start.
    bool mayStartUpload() const;

private slots:
    void on_batchuploadbtn_clicked();

private:
    int m_mainChid = 0;
    int m_lvl = 0;
    QStandardItemModel* m_model = nullptr;
    QTableView* m_table = nullptr;
    QPushButton* m_uploadButton = nullptr;
};
