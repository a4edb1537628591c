#pragma once

#include <QModelIndex>
#include <QString>
#include <QWidget>

class QComboBox;
class QDateEdit;
class QItemDelegate;
class QLabel;
class QPushButton;
class QSpinBox;
class QStandardItemModel;
class QTableView;

// The crash detail page: the crash reports that the SDK gathered in players'
// games, one row per report, filtered by a range of days, sub-channel,
// version, phone model, crash kind and crash point, 30 a page. "详情" in a
// row opens the report's log in the web browser.
class CrashLog : public QWidget
{
    Q_OBJECT

public:
    explicit CrashLog(QWidget* parent = nullptr);
    ~CrashLog() override;

    void setMainChid(int mainChid);
    // Fills the five filter lists ("getselect"), each from "ALL".
    bool getSelect();
    // Loads one page of reports of the days from `sdate` to `edate`
    // ("yyyy-MM-dd") with the chosen filters. False when refused: the start
    // day is not before the end day (the table is emptied), or another action
    // of the page is waiting for its reply.
    bool getCrashList(const QString& sdate, const QString& edate, int page, int pageSize);
    // A click on a report's "详情" cell asks for its log's address and opens it.
    void openCrashDetail(const QModelIndex& index);

    int pageCount() const { return m_pageCount; }
    QTableView* table() const { return m_table; }
    QStandardItemModel* model() const { return m_model; }
    QLabel* pageLabel() const { return ui.label_page; }
    QSpinBox* pageBox() const { return ui.spinBox; }
    QDateEdit* startDateEdit() const { return ui.dateEdit_start; }
    QDateEdit* endDateEdit() const { return ui.dateEdit_end; }
    QComboBox* subChIdBox() const { return ui.comboBox_subChId; }
    QComboBox* versionCodeBox() const { return ui.comboBox_VersionCode; }
    QComboBox* modelBox() const { return ui.comboBox_model; }
    QComboBox* typeBox() const { return ui.comboBox_type; }
    QComboBox* nameBox() const { return ui.comboBox_name; }

private slots:
    void on_pushButton_filter_clicked();
    void on_pushButton_skip_clicked();

private:
    struct Form {
        QWidget* widget_page = nullptr;
        QLabel* label_page = nullptr;
        QSpinBox* spinBox = nullptr;
        QPushButton* pushButton_skip = nullptr;
        QWidget* widget_date = nullptr;
        QLabel* label = nullptr;
        QDateEdit* dateEdit_start = nullptr;
        QLabel* label_2 = nullptr;
        QDateEdit* dateEdit_end = nullptr;
        QLabel* label_3 = nullptr;
        QComboBox* comboBox_subChId = nullptr;
        QLabel* label_4 = nullptr;
        QComboBox* comboBox_VersionCode = nullptr;
        QLabel* label_5 = nullptr;
        QComboBox* comboBox_model = nullptr;
        QLabel* label_6 = nullptr;
        QComboBox* comboBox_type = nullptr;
        QLabel* label_7 = nullptr;
        QComboBox* comboBox_name = nullptr;
        QPushButton* pushButton_filter = nullptr;
    };
    void setupForm();
    QString startDate() const;
    QString endDate() const;

    Form ui;
    int m_mainChid = 0;
    int m_pageCount = 1;
    // The page whose reports the table shows: the page box returns to it
    // after a jump whose reply never came.
    int m_page = 1;
    bool m_busy = false;
    QTableView* m_table = nullptr;
    QStandardItemModel* m_model = nullptr;
    QItemDelegate* m_delegate = nullptr;
};
