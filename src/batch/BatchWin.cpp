#include "batch/BatchWin.h"

#include "foundation/ActionRights.h"
#include "foundation/LoginValues.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

BatchWin::BatchWin(QWidget* parent)
    : QWidget(parent)
{
}

void BatchWin::init(int mainChid, int lvl)
{
    m_mainChid = mainChid;
    m_lvl = lvl;

    m_uploadButton = new QPushButton(QStringLiteral("批量上传"));
    m_uploadButton->setObjectName(QStringLiteral("batchuploadbtn"));
    m_uploadButton->setFont(QFont(QStringLiteral("微软雅黑"), 11));
    m_uploadButton->setFixedSize(120, 36);
    connect(m_uploadButton, &QPushButton::clicked, this, &BatchWin::on_batchuploadbtn_clicked);

    m_model = new QStandardItemModel(0, kColumnCount, this);
    m_table = new QTableView;
    m_table->setObjectName(QStringLiteral("tableView"));
    m_table->setModel(m_model);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_uploadButton);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_table);
}

bool BatchWin::mayStartUpload() const
{
    return guardRights({rights::AddChannel, rights::UploadVersion});
}

void BatchWin::on_batchuploadbtn_clicked()
{
    if (!mayStartUpload())
        return;
    // The upload of the chosen package arrives with the batch operations.
}
