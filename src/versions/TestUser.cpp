#include "versions/TestUser.h"

#include "foundation/Helpers.h"
#include "foundation/ServerUrls.h"
#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/widgets/ListPage.h"
#include "foundation/widgets/msg_box_widget.h"
#include "versions/addtestuer.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

QStandardItem* cell(const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    item->setEditable(false);
    return item;
}

} // namespace

TestUser::TestUser(QWidget* parent)
    : QWidget(parent)
{
    QPalette background = palette();
    background.setBrush(QPalette::All, QPalette::Window, QBrush(QColor(216, 222, 228)));
    setPalette(background);
    setAutoFillBackground(true);

    m_addButton = new QPushButton(QStringLiteral("添加测试用户"));
    m_addButton->setObjectName(QStringLiteral("pushButton"));
    m_addButton->setFont(QFont(QStringLiteral("微软雅黑"), 11));
    m_addButton->setFixedSize(140, 36);
    connect(m_addButton, &QPushButton::clicked, this, &TestUser::on_pushButton_clicked);

    m_model = new QStandardItemModel(0, 3, this);
    m_model->setHorizontalHeaderLabels(
        {QStringLiteral("类型"), QStringLiteral("IP地址/设备ID"), QStringLiteral("添加时间")});
    m_table = new QTableView;
    m_table->setObjectName(QStringLiteral("tableView"));
    m_table->setModel(m_model);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(0, 120);
    m_table->setColumnWidth(1, 320);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setFocusPolicy(Qt::NoFocus);

    m_pageLabel = new QLabel(pageLabelText(1, 1));
    m_pageLabel->setObjectName(QStringLiteral("pageLabel"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_addButton);
    buttons->addStretch();
    auto* paging = new QHBoxLayout;
    paging->addStretch();
    paging->addWidget(m_pageLabel);
    paging->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_table);
    layout->addLayout(paging);
}

void TestUser::setMainChid(int mainChid, int lvl)
{
    m_mainChid = mainChid;
    m_lvl = lvl;
}

QMap<QString, QString> TestUser::firstPageRequest() const
{
    return {
        {QStringLiteral("action"), QStringLiteral("testerlist")},
        {QStringLiteral("chid"), QString::number(m_mainChid)},
        {QStringLiteral("pagesize"), QStringLiteral("17")},
        {QStringLiteral("pagecode"), QStringLiteral("1")},
    };
}

void TestUser::getList(QMap<QString, QString> request)
{
    QPointer<TestUser> self(this);
    const ServiceReply reply(Http::Post(g_urlMvbasic2, request, QStringLiteral("TestUser"), false),
                             QStringLiteral("TestUser"));
    if (!self)
        return;
    if (!reply.isSuccess()) {
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        return;
    }

    const QJsonObject data = reply.dataObject();
    m_model->removeRows(0, m_model->rowCount());
    for (const QJsonValue& entry : data.value(QLatin1String("list")).toArray()) {
        const QJsonObject tester = entry.toObject();
        const bool byIp = jsonValueToString(tester.value(QLatin1String("type"))) == QLatin1String("2");
        const QString device = tester.value(byIp ? QLatin1String("ip") : QLatin1String("meid")).toString();
        m_model->appendRow({cell(byIp ? QStringLiteral("IP") : QStringLiteral("设备ID")), cell(device),
                            cell(tester.value(QLatin1String("addtime")).toString())});
    }
    const int page = qMax(1, request.value(QStringLiteral("pagecode")).toInt());
    m_pageLabel->setText(pageLabelText(page, listPageCount(data)));
}

void TestUser::on_pushButton_clicked()
{
    QPointer<TestUser> self(this);
    {
        addtestuer dialog(QString::number(m_mainChid));
        dialog.setFixedSize(750, 450);
        dialog.exec();
    }
    if (self)
        getList(firstPageRequest());
}
