/*
 * Shows the content of the home page and keeps the account data behind it. The constructor builds
 * the form and fills in the login values; loadBasicInfo later asks the service for the account,
 * stores the answer in m_info and in the shared login values, and has showBasicInfo put it on the
 * labels. showSignSettings places a signing form, given values from m_info, in the stacked widget,
 * and that form's sign_finished signal leads back to loadBasicInfo. Requests block their caller,
 * so the code after one first checks that the widget still exists.
 */
#include "reports/SystemSubstance.h"

#include "foundation/Helpers.h"
#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/widgets/ExternalLink.h"
#include "foundation/widgets/MsgDialog.h"
#include "foundation/widgets/msg_box_widget.h"
#include "integration/signing/SignSettingDialog.h"

#include <QAbstractSocket>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonValue>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const QString kFont = QStringLiteral("微软雅黑");

// A text member; anything else (missing, a number, null) reads as empty.
QString textOf(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

// A decimal number sent as text (the service's way) or as a JSON number;
// anything else is 0.
int numberOf(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isString()) {
        bool ok = false;
        // The whole text has to be a number that fits an int: " 12 " gives 12, while "12abc" and
        // "3000000000" clear ok and give 0.
        const int number = value.toString().trimmed().toInt(&ok, 10);
        return ok ? number : 0;
    }
    if (value.isDouble()) {
        const double number = value.toDouble();
        // A fraction is not cut but refused: 3.0 gives 3, 2.5 falls through to 0, and so does a
        // whole number outside int's range, such as 3000000000.
        if (number == double(qint64(number)) && number >= INT_MIN && number <= INT_MAX)
            return int(number);
    }
    return 0;
}

QLabel* textLabel(const QString& text, int points = 12)
{
    auto* label = new QLabel(text);
    label->setFont(QFont(kFont, points));
    return label;
}

// Starts empty: the constructor fills the labels with login values, showBasicInfo those with the
// service's values. The text can be selected with the mouse, so users can copy addresses and
// identifiers from the page.
QLabel* valueLabel(const QString& objectName)
{
    QLabel* label = textLabel(QString());
    label->setObjectName(objectName);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A white box with its left border in `colour`.
QWidget* box(const QString& objectName, const QString& colour)
{
    auto* widget = new QWidget;
    widget->setObjectName(objectName);
    // Makes the widget paint the background and border that its style sheet describes.
    widget->setAttribute(Qt::WA_StyledBackground);
    // The #name selector limits the style to the box itself; a bare QWidget rule would also draw
    // the border round the labels inside. border-left has to follow border, since the later rule
    // wins for that side.
    widget->setStyleSheet(QStringLiteral("QWidget#%1 { background-color: white; border: 2px solid #d7dee4;"
                                         " border-radius: 10px; border-left: 5px solid %2; }")
                              .arg(objectName, colour));
    return widget;
}

// The header above a box: its marker and its title.
QWidget* boxHeader(const QString& marker, const QString& title, int titlePoints = 14)
{
    auto* header = new QWidget;
    auto* icon = new QLabel;
    icon->setPixmap(QPixmap(marker));
    // Keeps the titles aligned even when a marker picture is smaller or fails to load.
    icon->setMinimumSize(24, 24);
    auto* text = new QLabel(title);
    QFont font(kFont, titlePoints);
    font.setBold(true);
    text->setFont(font);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(icon);
    row->addWidget(text);
    row->addStretch();
    return header;
}

// The layout is returned without a parent, so the caller has to add it to another layout, which
// then owns it. A null header is allowed and leaves only the content.
QVBoxLayout* stacked(QWidget* header, QWidget* content)
{
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    if (header)
        column->addWidget(header);
    // The box takes the row's height, so boxes side by side line up.
    column->addWidget(content, 1);
    return column;
}

} // namespace

SystemSubstance::SystemSubstance(int mainChid, int level, const QString& loginName, const QString& lastIp,
                                 const QString& lastDate, QWidget* parent)
    : QWidget(parent)
    , m_mainChid(mainChid)
    , m_level(level)
    , m_loginName(loginName)
    , m_lastIp(lastIp)
    , m_lastDate(lastDate)
{
    // Must run first. connectSlotsByName looks for existing child objects by their names, and the
    // lines after it write to labels that buildForm creates.
    buildForm();
    QMetaObject::connectSlotsByName(this);

    label_chid->setText(QString::number(mainChid));
    label_user_name->setText(loginName);
    label_ip_last->setText(lastIp);
    label_time->setText(lastDate);
    label_ip_now->setText(localIpv4(QNetworkInterface::allAddresses()));

    // The signature row is hidden unless "subpack" is exactly "1", and the "i" platform hides it
    // again whatever "subpack" says. The order matters: with "subpack" of "1" and "plat" of "i"
    // the row is first shown, then hidden for good. That platform also loses the manual
    // integration box and its header.
    label_sign->hide();
    label_sign_config->hide();
    if (loginValue(QStringLiteral("subpack")) == QLatin1String("1")) {
        label_sign->show();
        label_sign_config->show();
    }
    if (loginValue(QStringLiteral("plat")) == QLatin1String("i")) {
        widget_merger->hide();
        widget_merger_header->hide();
        label_sign->hide();
        label_sign_config->hide();
    }

    // Only the main channel number and the secid get the copy menu. The custom policy replaces the
    // standard menu that a QLabel with selectable text would open.
    for (QLabel* label : {label_chid, label_39}) {
        label->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(label, &QWidget::customContextMenuRequested, this, &SystemSubstance::slot_customContextMenuRequested);
    }
}

// Deletes the form while the rest of the page still exists, as this body runs before the base
// class removes the children. A deleted child leaves its parent's list, so the stacked widget does
// not delete it a second time; if there is no form, the pointer is null and nothing happens.
SystemSubstance::~SystemSubstance()
{
    delete m_signForm.data();
}

// Creates the boxes one after another and places them in the page's grid at the end. Many widgets
// have no parent until then; adding the finished columns to the grid makes them descendants of
// this widget, which connectSlotsByName relies on. Runs once, from the constructor, since it
// installs the page's only top-level layout.
void SystemSubstance::buildForm()
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setStyleSheet(QStringLiteral("SystemSubstance { background-color: white; }"));
    // A QWidget subclass without a paintEvent of its own needs this attribute for its style sheet
    // background to be drawn.
    setAttribute(Qt::WA_StyledBackground);

    // Personal information.
    QWidget* userInfo = box(QStringLiteral("widget_user_info"), QStringLiteral("#3EB8BA"));
    label_user_name = valueLabel(QStringLiteral("label_user_name"));
    label_time = valueLabel(QStringLiteral("label_time"));
    label_ip_last = valueLabel(QStringLiteral("label_ip_last"));
    label_ip_now = valueLabel(QStringLiteral("label_ip_now"));
    auto* user = new QGridLayout(userInfo);
    user->setContentsMargins(20, 14, 20, 14);
    user->setHorizontalSpacing(10);
    user->setVerticalSpacing(10);
    user->addWidget(textLabel(QStringLiteral("你好,")), 0, 0);
    user->addWidget(label_user_name, 0, 1);
    user->addWidget(textLabel(QStringLiteral("欢迎使用APK应用管理系统 ")), 1, 0, 1, 2);
    user->addWidget(textLabel(QStringLiteral("上次登录日期:")), 2, 0);
    user->addWidget(label_time, 2, 1);
    user->addWidget(textLabel(QStringLiteral("上次登录IP:")), 3, 0);
    user->addWidget(label_ip_last, 3, 1);
    user->addWidget(textLabel(QStringLiteral("本次登录IP:")), 4, 0);
    user->addWidget(label_ip_now, 4, 1);
    user->setColumnStretch(1, 1);

    // Product information.
    QWidget* productInfo = box(QStringLiteral("widget_product_info"), QStringLiteral("#FE7373"));
    label_chid = valueLabel(QStringLiteral("label_chid"));
    label_39 = valueLabel(QStringLiteral("label_39"));
    // The small question mark beside the secid. showBasicInfo gives it its picture, scaled to this
    // fixed size, and a tooltip that says where the secid belongs.
    label_41 = new QLabel;
    label_41->setObjectName(QStringLiteral("label_41"));
    label_41->setFixedSize(20, 20);
    label_41->setScaledContents(true);
    label_domain = valueLabel(QStringLiteral("label_domain"));
    label_domainbak = valueLabel(QStringLiteral("label_domainbak"));
    label_resdomain = valueLabel(QStringLiteral("label_resdomain"));
    label_resdomainbak = valueLabel(QStringLiteral("label_resdomainbak"));
    // The two titles are members, unlike those of the other rows, because showBasicInfo hides or
    // shows them together with their values.
    label_resdomain_title = textLabel(QStringLiteral("分包cnd地址："));
    label_resdomain_title->setObjectName(QStringLiteral("label_resdomain_title"));
    label_resdomainbak_title = textLabel(QStringLiteral("分包cdn备份地址："));
    label_resdomainbak_title->setObjectName(QStringLiteral("label_resdomainbak_title"));
    label_sign = textLabel(QStringLiteral("签名配置："));
    label_sign->setObjectName(QStringLiteral("label_sign"));
    label_sign_config = valueLabel(QStringLiteral("label_sign_config"));
    // showBasicInfo may set a text with a font tag, which colours the "not configured" state red.
    label_sign_config->setTextFormat(Qt::RichText);
    auto* secidRow = new QHBoxLayout;
    secidRow->setSpacing(6);
    secidRow->addWidget(label_39);
    secidRow->addWidget(label_41);
    secidRow->addStretch();
    auto* product = new QGridLayout(productInfo);
    product->setContentsMargins(20, 14, 20, 14);
    product->setHorizontalSpacing(10);
    product->setVerticalSpacing(10);
    product->addWidget(textLabel(QStringLiteral("MainChID:")), 0, 0);
    product->addWidget(label_chid, 0, 1);
    product->addWidget(textLabel(QStringLiteral("MOVANE_SECID:  ")), 1, 0);
    product->addLayout(secidRow, 1, 1, 1, 4);
    product->addWidget(textLabel(QStringLiteral("热更cdn地址：")), 2, 0);
    product->addWidget(label_domain, 2, 1);
    product->addWidget(textLabel(QStringLiteral("热更cdn备份地址:")), 3, 0);
    product->addWidget(label_domainbak, 3, 1);
    product->addWidget(label_resdomain_title, 4, 0);
    product->addWidget(label_resdomain, 4, 1);
    product->addWidget(label_resdomainbak_title, 5, 0);
    product->addWidget(label_resdomainbak, 5, 1);
    product->addWidget(label_sign, 6, 0);
    product->addWidget(label_sign_config, 6, 1);
    product->setColumnStretch(1, 1);

    // The signing settings form goes here (Android accounts).
    stackedWidget = new QStackedWidget;
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    stackedWidget->setStyleSheet(QStringLiteral("QStackedWidget#stackedWidget { background-color: white; }"));

    // Release notes.
    QWidget* notes = box(QStringLiteral("widget_release_notes"), QStringLiteral("#FEE300"));
    auto* notesColumn = new QVBoxLayout(notes);
    notesColumn->setContentsMargins(20, 14, 20, 14);
    notesColumn->setSpacing(10);
    notesColumn->addWidget(textLabel(QStringLiteral("创建基本信息操作步骤：")));
    QLabel* step = textLabel(QStringLiteral("1.首次登陆系统请在弹出的创建窗口中设置游戏或应用基本信息。"));
    step->setWordWrap(true);
    notesColumn->addWidget(step);
    notesColumn->addStretch();

    // Contacts.
    QWidget* support = box(QStringLiteral("widget_support"), QStringLiteral("#72D45E"));
    auto* supportColumn = new QVBoxLayout(support);
    supportColumn->setContentsMargins(20, 14, 20, 14);
    supportColumn->setSpacing(8);
    for (const QString& line : {QStringLiteral("技术支持邮箱：support@movane.cn"),
                                QStringLiteral("商务合作邮箱：business@movane.cn"),
                                QStringLiteral("服务时间：工作日 9:30 - 18:30"),
                                QStringLiteral("接入问题请附上 MainChID 与出错时的日志文件"),
                                QStringLiteral("日志位置：工具目录下 SystemLog 文件夹")}) {
        QLabel* label = textLabel(line);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        supportColumn->addWidget(label);
    }
    supportColumn->addStretch();

    // Manual integration: the four steps, two by two so that the page keeps
    // to the main window's width, and the SDK download under them.
    widget_merger = box(QStringLiteral("widget_merger"), QStringLiteral("#16A5FD"));
    auto* stepsGrid = new QGridLayout;
    stepsGrid->setHorizontalSpacing(0);
    stepsGrid->setVerticalSpacing(12);
    const QStringList pictures {QStringLiteral(":/ui_image/merger.png"), QStringLiteral(":/ui_image/check.png"),
                                QStringLiteral(":/ui_image/creatchannel.png"), QStringLiteral(":/ui_image/test.png")};
    for (int i = 0; i < pictures.size(); ++i) {
        // Pictures go to columns 0 and 2, with the connecting picture in column 1 between them.
        // For i = 0, 1, 2, 3 the cells are (0,0), (0,2), (1,0), (1,2), so the odd ones add the
        // connector once for their row.
        const int row = i / 2;
        const int column = (i % 2) * 2;
        if (i % 2 == 1) {
            auto* space = new QLabel;
            space->setPixmap(QPixmap(QStringLiteral(":/ui_image/space.png")));
            stepsGrid->addWidget(space, row, 1);
        }
        auto* picture = new QLabel;
        picture->setObjectName(QStringLiteral("label_step_%1").arg(i + 1));
        picture->setFixedSize(150, 122);
        picture->setPixmap(QPixmap(pictures.at(i)));
        stepsGrid->addWidget(picture, row, column);
    }
    pushButton_sdk_download = new QPushButton(QStringLiteral("SDK下载"));
    // This name ties the button to on_pushButton_sdk_download_clicked through connectSlotsByName.
    // Renaming either one alone leaves the button without effect, and the compiler does not
    // notice.
    pushButton_sdk_download->setObjectName(QStringLiteral("pushButton_sdk_download"));
    pushButton_sdk_download->setIcon(QIcon(QStringLiteral(":/ui_image/download.png")));
    pushButton_sdk_download->setFont(QFont(kFont, 11));
    pushButton_sdk_download->setFixedWidth(100);
    pushButton_sdk_download->setMinimumHeight(38);
    pushButton_sdk_download->setStyleSheet(QStringLiteral("QPushButton#pushButton_sdk_download { border: none; min-height: 38px; }"));
    auto* steps = new QVBoxLayout(widget_merger);
    steps->setContentsMargins(16, 14, 16, 14);
    steps->setSpacing(14);
    steps->addLayout(stepsGrid);
    steps->addWidget(pushButton_sdk_download, 0, Qt::AlignHCenter);
    steps->addStretch();
    // Kept as a member so that the constructor can hide the header along with its box.
    widget_merger_header = boxHeader(QStringLiteral(":/ui_image/purple.png"), QStringLiteral("手动集成"), 16);

    QLabel* footer = textLabel(QStringLiteral("Copyright © Movane  ·  热更新服务开发者工具，仅供已授权的账号使用"), 10);
    footer->setObjectName(QStringLiteral("label_footer"));
    footer->setStyleSheet(QStringLiteral("color: rgb(120, 130, 140);"));

    // Two columns. On the left are the personal box, the product box and the signing form, which
    // spans rows 2 and 3. On the right are the notes, the contacts and, in row 3, the integration
    // box; row 2 has nothing there. Spare height goes to row 3, and the top alignment keeps the
    // integration box from being stretched by it. The footer spans both columns.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 12, 10, 12);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(18);
    grid->addLayout(stacked(boxHeader(QStringLiteral(":/ui_image/dark_green.png"), QStringLiteral("个人信息")), userInfo),
                    0, 0);
    grid->addLayout(stacked(boxHeader(QStringLiteral(":/ui_image/red.png"), QStringLiteral("产品信息")), productInfo),
                    1, 0);
    grid->addWidget(stackedWidget, 2, 0, 2, 1);
    grid->addLayout(stacked(boxHeader(QStringLiteral(":/ui_image/yellow.png"), QStringLiteral("Release notes")), notes),
                    0, 1);
    grid->addLayout(stacked(boxHeader(QStringLiteral(":/ui_image/green.png"), QStringLiteral("联系我们")), support), 1,
                    1);
    grid->addLayout(stacked(widget_merger_header, widget_merger), 3, 1, Qt::AlignTop);
    grid->addWidget(footer, 4, 0, 1, 2, Qt::AlignHCenter);
    grid->setRowStretch(3, 1);
}

QString SystemSubstance::localIpv4(const QList<QHostAddress>& addresses)
{
    QString shown;
    for (const QHostAddress& address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            shown = address.toString();
    }
    return shown;
}

// Cannot fail: if "gameinfo" or "accinfo" is missing or not an object, toObject gives an empty
// one, and the fields taken from it become empty texts or 0. Whether the reply was a success has
// to be settled before this is called.
SystemSubstance::BasicInfo SystemSubstance::readBasicInfo(const QJsonObject& data)
{
    const QJsonObject game = data.value(QLatin1String("gameinfo")).toObject();
    const QJsonObject account = data.value(QLatin1String("accinfo")).toObject();
    BasicInfo info;
    info.optionBits = numberOf(game, "gameflag");
    info.gameDomain = textOf(game, "gamedomain");
    info.gameDomainBak = textOf(game, "gamedomainbak");
    info.resDomain = textOf(game, "resdomain");
    info.resDomainBak = textOf(game, "resdomainbak");
    info.gameName = textOf(game, "gamename");
    info.signConfigured = numberOf(game, "keystore");
    info.secid = textOf(game, "mvsecid");
    info.seckey = textOf(game, "seckey");
    info.plat = textOf(account, "plat");
    info.isSubpack = textOf(account, "is_subpack");
    return info;
}

// Returns true only after the data has been stored and shown. The failure paths return before
// anything is assigned, so m_info, the login values and the labels keep what an earlier load gave
// them. The user has already been told of a failed or refused request by then, so callers may
// ignore the result.
bool SystemSubstance::loadBasicInfo()
{
    const QMap<QString, QString> request {
        {QStringLiteral("action"), QStringLiteral("basicinfo")},
        {QStringLiteral("chid"), QString::number(m_mainChid)},
    };
    // The widget can be destroyed while the request waits. After that no member may be touched, so
    // the guard is tested before the reply is even looked at.
    QPointer<SystemSubstance> self(this);
    const ServiceReply reply(Http::Post(g_urlMvbasic, request, QStringLiteral("Get_BasicInfo"), false),
                             QStringLiteral("Get_BasicInfo"));
    if (!self)
        return false;
    if (reply.isTransportFailure()) {
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        return false;
    }
    if (!reply.isSuccess()) {
        // A reply without a code, or no reply at all, is no account data:
        // an empty secid must not replace the one the package checks use.
        show_information_box(nullptr, QStringLiteral("提示"), reply.message(), QMessageBox::Ok);
        return false;
    }

    m_info = readBasicInfo(reply.dataObject());
    // Other parts of the program read these login values: SystemSettingWin takes a loaded "secid"
    // as the sign that the account's data is there. The option bits are stored as decimal text, so
    // 5 becomes "5".
    setLoginValue(QStringLiteral("secid"), m_info.secid);
    setLoginValue(QStringLiteral("flag_"), QString::number(m_info.optionBits));
    setLoginValue(QStringLiteral("gamedomain"), m_info.gameDomain);
    showBasicInfo();
    return true;
}

// Reads m_info and the login values "plat" and "subpack", and asks the service for nothing. It
// runs after each successful load, so it sets both the filled and the empty state of what it
// shows.
void SystemSubstance::showBasicInfo()
{
    if (!m_info.secid.isEmpty()) {
        label_39->setText(m_info.secid);
        label_41->setToolTip(loginValue(QStringLiteral("plat")) == QLatin1String("i")
                                 ? QStringLiteral("请集成到Info.plist里的MOVANE_SECID")
                                 : QStringLiteral("需要集成到ManiFest.xml中"));
    } else {
        label_39->setText(QStringLiteral("\t无\t"));
        label_41->setToolTip(QStringLiteral("请与技术支持联系"));
    }
    label_41->setPixmap(QPixmap(QStringLiteral(":/White/question.png")));

    label_domain->setText(m_info.gameDomain);
    label_domainbak->setText(m_info.gameDomainBak);
    label_resdomain->setText(m_info.resDomain);
    label_resdomainbak->setText(m_info.resDomainBak);
    // Looser than the constructor's test for the signature row: here anything but "0" counts. A
    // "subpack" of "2" shows these address rows but not the signature row.
    const bool subpackRows = loginValue(QStringLiteral("subpack")) != QLatin1String("0");
    for (QLabel* label : {label_resdomain_title, label_resdomain, label_resdomainbak_title, label_resdomainbak})
        label->setVisible(subpackRows);

    // Set even while the row is hidden; this does not change its visibility.
    label_sign_config->setText(m_info.signConfigured != 0 ? QStringLiteral("已配置")
                                                          : QStringLiteral("<font color='red'>未配置</font>"));
}

// Replaces the signing form, so that at most one exists. The form copies its values from m_info
// when it is made: loadBasicInfo has to succeed first for them to be filled, and a later reload
// updates the labels but not a form already open.
void SystemSubstance::showSignSettings(int mainChid, int level, int formMode, const QString& gameName)
{
    if (m_signForm) {
        disconnect(m_signForm, &SignSettingDialog::sign_finished, this, &SystemSubstance::after_sign);
        // removeWidget only takes the form out of the stack and does not delete it, hence the
        // delete that follows.
        stackedWidget->removeWidget(m_signForm);
        delete m_signForm.data();
    }
    auto* form = new SignSettingDialog(mainChid, level, formMode, gameName, nullptr);
    form->setPlat(m_info.plat);
    form->setIsSubpack(m_info.isSubpack);
    form->setSeckey(m_info.seckey);
    connect(form, &SignSettingDialog::sign_finished, this, &SystemSubstance::after_sign);
    // The form was created without a parent; the stacked widget takes it over here.
    stackedWidget->addWidget(form);
    stackedWidget->setCurrentWidget(form);
    m_signForm = form;
}

// Loads the account again once signing has finished, so that the signature label can change from
// "未配置" to "已配置". It runs while the form is still emitting its signal, so it must not call
// showSignSettings, which would delete that form.
void SystemSubstance::after_sign()
{
    loadBasicInfo();
}

void SystemSubstance::slot_customContextMenuRequested(const QPoint& pos)
{
    Q_UNUSED(pos)
    auto* label = qobject_cast<QLabel*>(sender());
    if (label != label_chid && label != label_39)
        return;
    auto* menu = new QMenu(this);
    // The menu is a child of the page, so without this each right click would leave one more
    // behind until the page goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(QStringLiteral("复制"));
    // popup returns at once, and slot_copy receives only the action, so the action is remembered
    // by the label it belongs to.
    if (label == label_chid)
        m_chidCopyAction = copy;
    else
        m_secidCopyAction = copy;
    connect(copy, &QAction::triggered, this, &SystemSubstance::slot_copy);
    // The cursor position is already in screen coordinates, as popup needs; pos is relative to the
    // label.
    menu->popup(QCursor::pos());
}

// Copies the text of the label whose menu was used, as it stands at the moment of the click on the
// action. An action that matches neither remembered one copies nothing.
void SystemSubstance::slot_copy()
{
    QAction* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    if (action == m_chidCopyAction)
        QApplication::clipboard()->setText(label_chid->text());
    else if (action == m_secidCopyAction)
        QApplication::clipboard()->setText(label_39->text());
}

QString SystemSubstance::sdkDownloadAddress(const QString& sdkurl)
{
    const QString address = sdkurl.trimmed();
    if (address.isEmpty())
        return address;
    // Any scheme, whatever its letters' case, stays: openWebAddress opens
    // http and https and refuses the rest.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    // The scheme must be followed by "://", so the colon of a port does not count as one:
    // "host:8080/sdk.zip" still gets the prefix.
    if (scheme.match(address).hasMatch())
        return address;
    return QStringLiteral("http://") + address;
}

void SystemSubstance::on_pushButton_sdk_download_clicked()
{
    const QMap<QString, QString> request {
        {QStringLiteral("action"), QStringLiteral("customsdk")},
        {QStringLiteral("chid"), QString::number(m_mainChid)},
        {QStringLiteral("ver"), QStringLiteral("215")},
        {QStringLiteral("plat"), QStringLiteral("1")},
        {QStringLiteral("sdkver"), QStringLiteral("0")},
    };
    // Same guard as in loadBasicInfo: the request blocks, and both m_mainChid's owner and the
    // boxes' parent below may be gone afterwards.
    QPointer<SystemSubstance> self(this);
    const ServiceReply reply(Http::Post(g_urlMvtool, request, QStringLiteral("SDk_DownLoad"), false),
                             QStringLiteral("SDk_DownLoad"));
    if (!self)
        return;
    if (reply.isTransportFailure()) {
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        return;
    }
    if (!reply.isSuccess()) {
        show_information_box(this, QStringLiteral("提示"), reply.message(), QMessageBox::Ok);
        return;
    }
    // A missing "sdkurl", or one that is not a text, reads as empty and ends in the notice below,
    // just like a blank one.
    const QString address = sdkDownloadAddress(textOf(reply.dataObject(), "sdkurl"));
    if (address.isEmpty()) {
        show_information_box(this, QStringLiteral("提示"), QStringLiteral("暂无可下载的SDK，请与技术支持联系。"),
                             QMessageBox::Ok);
        return;
    }
    openWebAddress(address);
}
