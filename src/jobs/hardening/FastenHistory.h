#pragma once

#include <QJsonArray>
#include <QModelIndex>
#include <QString>
#include <QWidget>

class FastenHistoryDelegage;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpinBox;
class QStandardItemModel;
class QTableView;

// The hardening records page (加固管理 > 加固记录): the account's hardening
// jobs, 25 a page, with per row: download the hardened APK, order a hot
// update on it (linkage), delete the record, and have it hardened again.
// The list and the deletion go as the page's own post (JSON numbers, given
// up after 30000 ms); the linkage and the redo through the blocking post.
class FastenHistory : public QWidget
{
    Q_OBJECT

public:
    enum Column {
        StateColumn = 0,
        Md5Column = 1,
        NameColumn = 2,
        CreatedColumn = 3,
        HardenedColumn = 4,
        DownloadColumn = 5,
        LinkColumn = 6,
        DeleteColumn = 7,
        RedoColumn = 8,
    };
    static constexpr int kLimitMs = 30000;
    static constexpr int kPageSize = 25;

    explicit FastenHistory(QWidget* parent = nullptr);

    void setMainChid(int mainChid);
    // Loads that page of the records ("getList").
    void getList(int pagecode, int pagesize);

    // The state text of a record.
    static QString stateText(const QString& chanstate, const QString& apkstate, const QString& note);

    QStandardItemModel* model() const { return m_model; }
    QTableView* table() const { return m_table; }
    QLabel* pageLabel() const { return label_page; }
    QSpinBox* pageBox() const { return spinBox; }
    int totalPages() const { return m_totalPages; }
    int replyPage() const { return m_replyPage; }

public slots:
    void on_view_click(QModelIndex index);
    void on_pushButton_skip_clicked();

private:
    // The page's own post of a finished form body: data.list of a readable
    // success, empty otherwise (after telling the user why); `succeeded`
    // tells a success without a list from a failure.
    QJsonArray postRequest(const QByteArray& body, bool* succeeded = nullptr);
    // True when the service deleted the record.
    bool deleteRecord(const QString& md5);
    // The linkage (picker mode 2) or the redo (mode 4) of a row.
    void orderFurther(int row, bool redo);
    void setWidths();
    QString cellText(int row, int column) const;

    int m_mainChid = 0;
    int m_totalPages = 1;
    // The page the last list reply named; kept whole (a page past 255 stays itself).
    int m_replyPage = 0;

    QStandardItemModel* m_model = nullptr;
    QTableView* m_table = nullptr;
    FastenHistoryDelegage* m_delegate = nullptr;
    QWidget* widget_page = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* label_page = nullptr;
    QSpinBox* spinBox = nullptr;
    QPushButton* pushButton_skip = nullptr;
};
