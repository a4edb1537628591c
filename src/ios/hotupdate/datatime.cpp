/*
 * Lets the user pick a date and time and leaves the result as text in dateTimeText. The calendar
 * only feeds the editor: a click there sets the editor's date, the time of day is entered in the
 * editor itself, and slot_ok reads the editor alone. Callers should read the text only after the
 * dialog was accepted.
 */
#include "ios/hotupdate/datatime.h"

#include "ios/hotupdate/IosDialogFrame.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QLocale>
#include <QPushButton>

datatime::datatime(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("datatime"));
    m_titleBar = IosDialogFrame::install(this, QStringLiteral("更新版本"), 357, 351);

    calendarWidget = new QCalendarWidget(this);
    calendarWidget->setObjectName(QStringLiteral("calendarWidget"));
    calendarWidget->setGeometry(50, 60, 251, 197);
    // At this size the week numbers and long day names would crowd the days out.
    calendarWidget->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    calendarWidget->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendarWidget->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);

    // Starts at the editor's own default, 1 January 2000 at midnight.
    dateTimeEdit = new QDateTimeEdit(this);
    dateTimeEdit->setObjectName(QStringLiteral("dateTimeEdit"));
    dateTimeEdit->setGeometry(50, 260, 251, 22);
    dateTimeEdit->setFont(QFont(QStringLiteral("微软雅黑")));
    // Affects only what the user sees; the wide gap and the slashes do not reach the result, which
    // slot_ok formats by itself.
    dateTimeEdit->setDisplayFormat(QStringLiteral("yyyy/MM/dd           hh:mm:ss"));

    const QFont buttonFont(QStringLiteral("微软雅黑"), 10);
    pushButton_2 = new QPushButton(QStringLiteral("取消"), this);
    pushButton_2->setObjectName(QStringLiteral("pushButton_2"));
    pushButton_2->setGeometry(20, 310, 75, 23);
    pushButton_2->setFont(buttonFont);
    pushButton_ok = new QPushButton(QStringLiteral("确定"), this);
    pushButton_ok->setObjectName(QStringLiteral("pushButton_ok"));
    pushButton_ok->setGeometry(260, 310, 75, 23);
    pushButton_ok->setFont(buttonFont);

    connect(calendarWidget, &QCalendarWidget::clicked, this, &datatime::slot_cala);
    connect(pushButton_2, &QPushButton::clicked, this, &datatime::slot_cannel);
    connect(pushButton_ok, &QPushButton::clicked, this, &datatime::slot_ok);
}

datatime::~datatime() = default;

void datatime::slot_cala(const QDate& time)
{
    // Replaces the date and keeps the time, so a time entered before the click survives. The link
    // runs one way: a date typed into the editor does not move the calendar's selection.
    dateTimeEdit->setDate(time);
}

void datatime::slot_ok()
{
    const QDateTime moment = dateTimeEdit->dateTime();
    // An editor showing 2024/03/05 and 07:08:09 gives "2024-03-05 07:08:09". The text is set
    // before accept(), so it is ready when the dialog's end is announced.
    dateTimeText = moment.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
                   moment.time().toString(QStringLiteral("hh:mm:ss"));
    accept();
}

void datatime::slot_cannel()
{
    // Leaves dateTimeText as it was, whatever the editor shows.
    reject();
}
