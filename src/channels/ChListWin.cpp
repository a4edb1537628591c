#include "channels/ChListWin.h"

#include "batch/BatchEdit.h"
#include "foundation/ActionRights.h"
#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "foundation/widgets/ListPage.h"
#include "foundation/widgets/LocationHeader.h"
#include "foundation/widgets/MsgDialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QStringList kColumnKeys {QStringLiteral("subchid"), QStringLiteral("chname"), QStringLiteral("gamevername")};

} // namespace

ChListWin::ChListWin(QWidget* parent)
    : QWidget(parent)
{
}

QPushButton* ChListWin::makeButton(const QString& text, const QString& objectName)
{
    auto* button = new QPushButton(text);
    button->setObjectName(objectName);
    button->setFont(QFont(QStringLiteral("微软雅黑"), 11));
    button->setMinimumSize(110, 36);
    return button;
}

void ChListWin::init(QString mainChid, int lvl, QString loginName, QString extra)
{
    m_mainChid = mainChid;
    m_lvl = lvl;
    m_loginName = loginName;
    m_extra = extra;

    auto* buttons = new QHBoxLayout;
    QPushButton* add = makeButton(QStringLiteral("新增渠道"), QStringLiteral("addChannelButton"));
    connect(add, &QPushButton::clicked, this, &ChListWin::on_addChannelButton_clicked);
    buttons->addWidget(add);
    QPushButton* edit = makeButton(QStringLiteral("批量编辑"), QStringLiteral("editButton"));
    connect(edit, &QPushButton::clicked, this, &ChListWin::on_editButton_clicked);
    buttons->addWidget(edit);
    if (loginValue(QStringLiteral("is_dirs")) == QLatin1String("1")) {
        buttons->addWidget(makeButton(QStringLiteral("设置指定目录"), QStringLiteral("dirButton")));
        buttons->addWidget(makeButton(QStringLiteral("批量更新"), QStringLiteral("batchButton")));
    }
    if (loginValue(QStringLiteral("is_merge")) == QLatin1String("1")) {
        QPushButton* combine = makeButton(QStringLiteral("合并渠道"), QStringLiteral("combinButton"));
        connect(combine, &QPushButton::clicked, this, &ChListWin::on_combinButton_clicked);
        buttons->addWidget(combine);
    }
    QPushButton* reload = makeButton(QStringLiteral("刷新"), QStringLiteral("refreshButton"));
    connect(reload, &QPushButton::clicked, this, &ChListWin::refresh);
    buttons->addWidget(reload);
    buttons->addStretch();

    m_model = new QStandardItemModel(0, kColumnKeys.size(), this);
    m_model->setHorizontalHeaderLabels({QStringLiteral("渠道ID"), QStringLiteral("渠道名称"), QStringLiteral("当前版本")});
    m_table = new QTableView;
    m_table->setObjectName(QStringLiteral("tableView"));
    m_table->setModel(m_model);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(1, 300);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(addLocationHeader(QStringLiteral("您的位置：版本管理 » <font color='#16A5FD'>渠道列表</font>")));
    layout->addLayout(buttons);
    layout->addWidget(m_table);
}

void ChListWin::refresh()
{
    // The post waits in a local event loop, so a second reload could start
    // inside the first.
    if (m_refreshing || !m_model)
        return;
    m_refreshing = true;
    QPointer<ChListWin> self(this);
    const QMap<QString, QString> request {
        {QStringLiteral("action"), QStringLiteral("channellist")},
        {QStringLiteral("chid"), m_mainChid},
        {QStringLiteral("pagecode"), QStringLiteral("1")},
        {QStringLiteral("pagesize"), QStringLiteral("20")},
    };
    loadListPage(g_urlMvota, request, QStringLiteral("Get_List"), m_model, kColumnKeys);
    if (!self)
        return;
    m_refreshing = false;
}

void ChListWin::on_addChannelButton_clicked()
{
    if (!guardRights({rights::AddChannel}))
        return;
    // The update-directory check and the add-channel form come with the channel list.
}

void ChListWin::on_editButton_clicked()
{
    if (!guardRights({rights::BatchEdit}))
        return;
    BatchEdit dialog;
    dialog.exec();
}

void ChListWin::on_combinButton_clicked()
{
    if (loginValue(QStringLiteral("is_merge")) == QLatin1String("0")) {
        show_information_box(nullptr, QStringLiteral("提示"), QStringLiteral("未开通此功能,如需要请开通"),
                             QMessageBox::Ok);
        return;
    }
    // The channel-merge dialog comes with the channel list.
}
