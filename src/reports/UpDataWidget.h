#pragma once

#include "reports/HtmlStatistic.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QDateEdit;
class QItemDelegate;
class QLabel;
class QPushButton;
class QSpinBox;
class QStandardItemModel;
class QTableView;

// The update statistics page: for a range of days the account's new users as
// one sum ("汇总"), day by day with the users up to each day ("明细", 30 days
// a page) and as a trend chart in a window of its own ("趋势", up to 40
// days). The main window keeps it in its page stack; no navigation entry
// shows it.
class UpDataWidget : public QWidget
{
    Q_OBJECT

public:
    explicit UpDataWidget(QWidget* parent = nullptr);
    ~UpDataWidget() override;

    void setMainChid(int mainChid);
    int mainChid() const { return m_mainChid; }

    // The summary of the days from `sdate` to `edate` ("yyyy-MM-dd"). False
    // when refused because another action of the page is waiting.
    bool loadTotal(const QString& sdate, const QString& edate);
    // One page of the day-by-day table.
    bool loadDetail(const QString& sdate, const QString& edate, int page, int pageSize);
    // Opens a chart window with the figures of the range; null when refused.
    HtmlStatistic* openTrend(const QString& sdate, const QString& edate);

    QTableView* table() const { return m_table; }
    QStandardItemModel* model() const { return m_model; }
    QLabel* pageLabel() const { return ui.label_page; }
    QDateEdit* startDateEdit() const { return ui.dateEdit_start; }
    QDateEdit* endDateEdit() const { return ui.dateEdit_end; }
    QSpinBox* pageBox() const { return ui.spinBox; }
    // The chart window opened last, while it is open.
    HtmlStatistic* lastTrendWindow() const { return m_lastTrend; }

private slots:
    void on_pushButton_total_clicked();
    void on_pushButton_detail_clicked();
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();

private:
    // The form, built in code with its object names.
    struct Form {
        QWidget* widget_date = nullptr;
        QLabel* label = nullptr;
        QDateEdit* dateEdit_start = nullptr;
        QLabel* label_2 = nullptr;
        QDateEdit* dateEdit_end = nullptr;
        QPushButton* pushButton_total = nullptr;
        QPushButton* pushButton_detail = nullptr;
        QPushButton* pushButton_2 = nullptr;
        QWidget* widget_page = nullptr;
        QLabel* label_page = nullptr;
        QSpinBox* spinBox = nullptr;
        QPushButton* pushButton = nullptr;
    };
    void setupForm();

    struct Days {
        QJsonArray list;
        // "pagebar"."totalpage" of the reply, -1 when it carries none.
        int pageCount = -1;
        bool failed = false; // the transfer failed: the table stays as it is
    };
    // One "bill_data" request with these fields besides the common ones.
    Days request(const QJsonObject& fields);
    QString startDate() const;
    QString endDate() const;
    void resetTable(const QStringList& headers);

    Form ui;
    int m_mainChid = 0;
    bool m_busy = false;
    // The page of days the table shows: the page box returns to it after a
    // jump whose reply never came.
    int m_page = 1;
    QTableView* m_table = nullptr;
    QStandardItemModel* m_model = nullptr;
    QItemDelegate* m_delegate = nullptr;
    QPointer<HtmlStatistic> m_lastTrend;
};
