#pragma once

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

// The crash summary page: the crash reports summed by kind and crash point
// over a range of days, filtered by kind and crash point, one page at a time.
class CrashLogSum : public QWidget
{
    Q_OBJECT

public:
    explicit CrashLogSum(QWidget* parent = nullptr);
    ~CrashLogSum() override;

    void setMainChid(int mainChid);
    // Fills the crash point list ("getname") from "ALL".
    bool getName();
    // Loads one page of sums of the days from `sdate` to `edate`
    // ("yyyy-MM-dd"). False when refused: the start day is not before the
    // end day (the rows shown stay), or another action of the page is
    // waiting for its reply.
    bool getGatherList(const QString& sdate, const QString& edate, int page);

    int pageCount() const { return m_pageCount; }
    QTableView* table() const { return m_table; }
    QStandardItemModel* model() const { return m_model; }
    QLabel* pageLabel() const { return ui.label_page_2; }
    QSpinBox* pageBox() const { return ui.spinBox_sum; }
    QDateEdit* startDateEdit() const { return ui.dateEdit_start_sum; }
    QDateEdit* endDateEdit() const { return ui.dateEdit_end_sum; }
    QComboBox* typeBox() const { return ui.comboBox_type_sum; }
    QComboBox* nameBox() const { return ui.comboBox_name_sum; }

private slots:
    void on_pushButton_filter_sum_clicked();
    void on_pushButton_skip_sum_clicked();

private:
    struct Form {
        QWidget* widget_page_sum = nullptr;
        QLabel* label_page_2 = nullptr;
        QSpinBox* spinBox_sum = nullptr;
        QPushButton* pushButton_skip_sum = nullptr;
        QWidget* widget_sum = nullptr;
        QLabel* label_8 = nullptr;
        QDateEdit* dateEdit_start_sum = nullptr;
        QLabel* label_9 = nullptr;
        QDateEdit* dateEdit_end_sum = nullptr;
        QLabel* label_13 = nullptr;
        QComboBox* comboBox_type_sum = nullptr;
        QLabel* label_14 = nullptr;
        QComboBox* comboBox_name_sum = nullptr;
        QPushButton* pushButton_filter_sum = nullptr;
    };
    void setupForm();
    QString startDate() const;
    QString endDate() const;

    Form ui;
    int m_mainChid = 0;
    int m_pageCount = 1;
    // The page whose sums the table shows: the page box returns to it after
    // a jump whose reply never came.
    int m_page = 1;
    bool m_busy = false;
    QTableView* m_table = nullptr;
    QStandardItemModel* m_model = nullptr;
    QItemDelegate* m_delegate = nullptr;
};
