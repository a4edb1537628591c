#pragma once

#include <QDate>
#include <QDialog>
#include <QString>

class QCalendarWidget;
class QDateTimeEdit;
class QPushButton;
class TitleBar;

// The date-time picker of the iOS dialogs: a day on the calendar sets the
// editor's date, the editor sets the time, and "确定" hands the moment back
// as "yyyy-MM-dd hh:mm:ss" in dateTimeText (read after Accepted).
class datatime : public QDialog
{
    Q_OBJECT

public:
    explicit datatime(QWidget* parent = nullptr);
    ~datatime() override;

    QCalendarWidget* calendar() const { return calendarWidget; }
    QDateTimeEdit* editor() const { return dateTimeEdit; }

    QString dateTimeText;

public slots:
    void slot_cala(const QDate& time);
    void slot_ok();
    void slot_cannel();

private:
    TitleBar* m_titleBar = nullptr;
    QCalendarWidget* calendarWidget = nullptr;
    QDateTimeEdit* dateTimeEdit = nullptr;
    QPushButton* pushButton_2 = nullptr;
    QPushButton* pushButton_ok = nullptr;
};
