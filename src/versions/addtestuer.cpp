/*
 * Shows a frameless form with one entry field and registers what was typed as a test user of the
 * channel. The constructor builds the form, puts it under a title bar and connects the two buttons
 * and the link. On "确定", slot_addtest_ok parses the text with TestUserEntry, posts the request and
 * chooses by the reply whether the dialog stays open, closes or is accepted. The channel id given
 * at construction goes into the request and also selects the address behind the link.
 */
#include "versions/addtestuer.h"

#include "foundation/ServerUrls.h"
#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/widgets/ExternalLink.h"
#include "foundation/widgets/TitleBar.h"
#include "foundation/widgets/msg_box_widget.h"
#include "versions/TestUserEntry.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Accounts and their channels are numbered from this id on the second host.
constexpr int kHighChannelIds = 80000;

} // namespace

addtestuer::addtestuer(const QString& chid, QWidget* parent)
    : QDialog(parent)
    , m_chid(chid)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // Has to come before the layout and the connections below, which use the widgets it creates.
    setupForm();

    m_titleBar = new TitleBar(QImage(QStringLiteral(":/ui_image/mv.png")), QStringLiteral("添加测试用户"), true, 30,
                              30);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The title bar and ui.content are created without a parent; adding them to the dialog's
    // layout makes them its children, so they are deleted with it.
    m_layout->addWidget(m_titleBar);
    m_layout->addWidget(ui.content);

    // The address is escaped because it stands inside a quoted attribute of rich text, where a
    // quote or an ampersand could break the markup.
    ui.label_5->setText(QStringLiteral("测试IP获取:    <a href=\"%1\">点击获取</a>")
                            .arg(showIpAddress(m_chid).toHtmlEscaped()));

    connect(ui.pushButton, &QPushButton::clicked, this, &addtestuer::slot_addtest_cnanel);
    connect(ui.pushButton_2, &QPushButton::clicked, this, &addtestuer::slot_addtest_ok);
    connect(ui.label_5, &QLabel::linkActivated, this, &addtestuer::slot_Link);
}

void addtestuer::setupForm()
{
    ui.content = new QWidget;
    ui.content->setObjectName(QStringLiteral("content"));
    auto* column = new QVBoxLayout(ui.content);
    column->setContentsMargins(20, 10, 20, 20);

    ui.tabWidget = new QTabWidget;
    ui.tabWidget->setObjectName(QStringLiteral("tabWidget"));
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("tab"));
    // The entry row: 20 pixels in from the tab's left edge, 40 down from its
    // top, as wide as the tab allows so that the entry keeps room beside the hint.
    auto* tabLayout = new QVBoxLayout(tab);
    tabLayout->setContentsMargins(20, 40, 20, 0);
    auto* rowLayout = new QHBoxLayout;
    tabLayout->addLayout(rowLayout);
    // The stretch takes the spare height, so the entry row stays at the top of the tab.
    tabLayout->addStretch();
    ui.label_3 = new QLabel(QStringLiteral("测试手机IP："));
    ui.label_3->setObjectName(QStringLiteral("label_3"));
    ui.lineEdit_3 = new QLineEdit;
    ui.lineEdit_3->setObjectName(QStringLiteral("lineEdit_3"));
    ui.lineEdit_3->setMinimumWidth(200);
    ui.lineEdit_3->setFixedHeight(23);
    ui.label_4 = new QLabel(QStringLiteral("#必填   (在手机浏览器中百度“本机IP”可查看本机IP地址)"));
    ui.label_4->setObjectName(QStringLiteral("label_4"));
    ui.label_4->setFont(QFont(QStringLiteral("微软雅黑"), 9));
    rowLayout->addWidget(ui.label_3);
    rowLayout->addWidget(ui.lineEdit_3);
    rowLayout->addWidget(ui.label_4);
    ui.tabWidget->addTab(tab, QStringLiteral("测试用户IP"));

    ui.label_5 = new QLabel;
    ui.label_5->setObjectName(QStringLiteral("label_5"));
    ui.label_5->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    ui.label_5->setTextFormat(Qt::RichText);
    // The link goes through slot_Link, which opens web addresses only.
    ui.label_5->setOpenExternalLinks(false);
    // Links answer to the mouse, but the text cannot be selected and the link cannot be reached by
    // keyboard.
    ui.label_5->setTextInteractionFlags(Qt::LinksAccessibleByMouse);

    ui.pushButton = new QPushButton(QStringLiteral("取消"));
    ui.pushButton->setObjectName(QStringLiteral("pushButton"));
    ui.pushButton_2 = new QPushButton(QStringLiteral("确定"));
    ui.pushButton_2->setObjectName(QStringLiteral("pushButton_2"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ui.pushButton);
    buttons->addStretch();
    buttons->addWidget(ui.pushButton_2);

    column->addWidget(ui.tabWidget);
    column->addSpacing(20);
    column->addWidget(ui.label_5);
    column->addSpacing(40);
    column->addLayout(buttons);
}

QString addtestuer::showIpAddress(const QString& chid)
{
    bool ok = false;
    const int id = chid.toInt(&ok, 10);
    // Empty, non-decimal or overflowing text leaves ok false and gets g_urlShowIp. So does 79999,
    // while 80000 gets g_urlShowIpHigh.
    return ok && id >= kHighChannelIds ? g_urlShowIpHigh : g_urlShowIp;
}

void addtestuer::slot_addtest_cnanel()
{
    close();
}

void addtestuer::slot_addtest_ok()
{
    const TestUserEntry entry = TestUserEntry::fromText(ui.lineEdit_3->text());
    // Nothing is sent for an invalid entry; the dialog stays open with the focus back in the
    // field.
    if (!entry.isValid()) {
        msg_box_warning(entry.error(), QMessageBox::Ok, 500, 300);
        ui.lineEdit_3->setFocus();
        return;
    }

    QMap<QString, QString> request;
    request.insert(QStringLiteral("action"), QStringLiteral("addtester"));
    request.insert(QStringLiteral("chid"), m_chid);
    request.insert(QStringLiteral("type"), entry.type());
    // The entry supplies the name of this field as well as its value, so one request form serves
    // each kind of entry; "type" tells the service which kind it is.
    request.insert(entry.key(), entry.value());

    // The dialog may be destroyed while the request or the refusal message is pending. self
    // becomes null then, and it is checked before members are used again; reply is a local and
    // stays valid.
    QPointer<addtestuer> self(this);
    const ServiceReply reply(Http::Post(g_urlMvbasic2, request, QStringLiteral("Add_TestUser"), false),
                             QStringLiteral("Add_TestUser"));
    if (!self)
        return;
    if (reply.isTransportFailure()) {
        // Stays open with the entry as typed, so the operator can try again.
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        return;
    }
    // A refusal by the service ends the dialog once the message is dismissed. close() makes exec()
    // return Rejected, so the caller can tell this from the accept() below.
    if (!reply.isSuccess()) {
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        if (self)
            close();
        return;
    }
    accept();
}

void addtestuer::slot_Link(const QString& link)
{
    openWebAddress(link);
}
