/*
 * Builds the hardening page's table and holds its three timers. The constructor leaves the widget
 * empty; initWinData() makes the contents and sets the intervals, so it must run before
 * startTimers().
 */
#include "jobs/FastenWin.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

FastenWin::FastenWin(QWidget* parent)
    : QWidget(parent)
{
}

// Call it once: a second call would make another model and table, and Qt refuses a second layout
// on one widget.
void FastenWin::initWinData(int mainChid)
{
    m_mainChid = mainChid;

    m_model = new QStandardItemModel(this);
    m_model->setHorizontalHeaderLabels(
        {QStringLiteral("文件名"), QStringLiteral("上传进度"), QStringLiteral("状态"), QStringLiteral("操作")});
    m_table = new QTableView;
    m_table->setObjectName(QStringLiteral("tableView"));
    m_table->setModel(m_model);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(0, 360);
    m_table->setColumnWidth(1, 200);
    m_table->setColumnWidth(2, 150);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table);

    // A QTimer's interval is 0 by default, which would fire on every pass of the event loop.
    m_uploadTimer.setInterval(kUploadIntervalMs);
    m_stateTimer.setInterval(kStateIntervalMs);
    m_signTimer.setInterval(kSignIntervalMs);
}

void FastenWin::startTimers()
{
    m_uploadTimer.start();
    m_stateTimer.start();
    m_signTimer.start();
}
