/*
 * Shows a channel record as a table of captions, editors and hints, and turns the form back into a
 * request. setupForm must run before fillForm, since the latter writes into the widgets the former
 * creates; the signals are connected last. The pickers replace the text of the list fields, while
 * the record m_info stays as loaded and supplies the values the form cannot change. On saving,
 * saveRequest gathers widgets and record into one map, slot_save posts it, and only a successful
 * reply closes the dialog.
 */
#include "ios/hotupdate/ios_edit.h"

#include "foundation/Helpers.h"
#include "foundation/LoginValues.h"
#include "foundation/ServerUrls.h"
#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/widgets/msg_box_widget.h"
#include "ios/hotupdate/IosDialogFrame.h"
#include "ios/hotupdate/IosFormTable.h"
#include "ios/hotupdate/datatime.h"
#include "ios/hotupdate/edit_check_button.h"

#include <QComboBox>
#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>

namespace {

constexpr int kAreaCount = 34;
constexpr int kPhoneCount = 40;
// The row constants are positions in the rows array of setupForm; inserting or moving a row there
// means changing them, as well as the help keys and the span limits.
constexpr int kTimeRow = 12;
constexpr int kTimeColumn = 2;
constexpr int kLanguageRow = 14;
const QString kEditSaveTag = QStringLiteral("RedactChannel");

QComboBox* combo(const char* name, const QStringList& items)
{
    auto* box = new QComboBox;
    box->setObjectName(QLatin1String(name));
    box->setFixedSize(100, 30);
    box->addItems(items);
    return box;
}

QLineEdit* editLine(const char* name)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    edit->setFixedSize(160, 30);
    return edit;
}

QPushButton* pickerButton(const char* name, const QString& text)
{
    auto* button = new QPushButton(text);
    button->setObjectName(QLatin1String(name));
    button->setFont(QFont(QStringLiteral("微软雅黑"), 9));
    button->setFixedSize(70, 30);
    return button;
}

// A flag of the record read as the index of its combo's item; text that is
// not a number reads as 0.
int flagIndex(const QString& flag)
{
    bool ok = false;
    const int value = flag.toInt(&ok, 10);
    // A number outside the combo's items is passed on unchanged: "7" gives 7, which QComboBox
    // turns into index -1, and flagText relies on that.
    return ok ? value : 0;
}

// The index the combo stands on, or the record's own value when the value
// the service sent matches none of the combo's items: the setting is then
// sent back as it came, never as "-1".
QString flagText(const QComboBox* box, const QString& recordValue)
{
    // With a record value "7" on a two-item combo the index is -1, so "7" goes back; once the user
    // picks the second item, "1" is sent.
    return box->currentIndex() >= 0 ? QString::number(box->currentIndex()) : recordValue;
}

QString listOrAll(const QString& value)
{
    // The picker ticks every item for an empty text as well as for "全部", so showing one for the
    // other keeps the meaning; an untouched field is then saved as "全部".
    return value.isEmpty() ? QStringLiteral("全部") : value;
}

QString lines(std::initializer_list<const char*> parts)
{
    QStringList list;
    for (const char* part : parts)
        list.append(QString::fromUtf8(part));
    return list.join(QLatin1Char('\n'));
}

} // namespace

ios_edit::ios_edit(IosChannelInfo info, QWidget* parent)
    : QDialog(parent)
    , m_info(std::move(info))
{
    setObjectName(QStringLiteral("ios_edit"));
    setFont(QFont(QStringLiteral("微软雅黑")));
    m_titleBar = IosDialogFrame::install(this, QStringLiteral("信息更新"), 953, 639);
    setupForm();
    fillForm();

    connect(pushButton_area, &QPushButton::clicked, this, &ios_edit::slot_area);
    connect(pushButton_languge, &QPushButton::clicked, this, &ios_edit::slot_lange);
    connect(pushButton_iphone, &QPushButton::clicked, this, &ios_edit::slot_ipthon);
    connect(pushButton_5, &QPushButton::clicked, this, &ios_edit::slot_ver);
    // textEdited comes only from the user's typing. With textChanged, the setText of a picker's
    // choice would run the clearing slot and wipe the choice at once.
    connect(lineEdit_area_up, &QLineEdit::textEdited, this, &ios_edit::slot_text_change_area);
    connect(lineEdit_iphone_up, &QLineEdit::textEdited, this, &ios_edit::slot_text_change_ipthon);
    connect(lineEdit_7, &QLineEdit::textEdited, this, &ios_edit::slot_text_change_ver);
    connect(tableWidget, &QTableWidget::clicked, this, &ios_edit::slot_modelindex);
    connect(pushButton, &QPushButton::clicked, this, &ios_edit::slot_save);
}

ios_edit::~ios_edit() = default;

QString ios_edit::areaIniPath()
{
    return QDir::currentPath() + QStringLiteral("/data/ios/area.ini");
}

QString ios_edit::phoneIniPath()
{
    return QDir::currentPath() + QStringLiteral("/data/ios/iphon.ini");
}

void ios_edit::setupForm()
{
    label_icon = new QLabel(this);
    label_icon->setObjectName(QStringLiteral("label_icon"));
    label_icon->setGeometry(20, 40, 30, 30);
    label_icon->setPixmap(QPixmap(QStringLiteral(":/images/ui_image/blue.png")));
    QFont bold = label_icon->font();
    bold.setBold(true);
    label_icon->setFont(bold);
    label_title = new QLabel(QStringLiteral("渠道信息"), this);
    label_title->setObjectName(QStringLiteral("label_title"));
    label_title->setGeometry(50, 40, 200, 30);
    label_title->setFont(QFont(QStringLiteral("新宋体"), 16, QFont::Bold));
    label_title->setStyleSheet(QStringLiteral("color: rgb(0, 170, 255);"));

    // The 19 rows here have to match the rows array below and the loop over it; the six widths
    // belong to the six columns.
    tableWidget = iosform::newTable(this, 19, 6, {120, 200, 130, 110, 120, 200}, 40);
    tableWidget->setGeometry(20, 90, 931, 481);

    pushButton = new QPushButton(QStringLiteral("确定"), this);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    pushButton->setGeometry(20, 590, 75, 31);
    pushButton->setFont(QFont(QStringLiteral("微软雅黑"), 10));

    lineEdit_channel_name = editLine("lineEdit_channel_name");
    // Display only: saveRequest takes the channel name from the record, and the directory in the
    // next field is not sent at all.
    lineEdit_channel_name->setEnabled(false);
    lineEdit_update_content = editLine("lineEdit_update_content");
    lineEdit_update_content->setEnabled(false);
    comboBox_up_ver = combo("comboBox_up_ver", {});
    // The position of an item is the value sent to the service: "是" at index 1 travels as "1".
    // Reordering or inserting items in these lists changes what existing records show and what is
    // saved.
    const QStringList noYes {QStringLiteral("否"), QStringLiteral("是")};
    const QStringList prompt {QStringLiteral("不提示"), QStringLiteral("提示")};
    const QStringList whiteBlack {QStringLiteral("白名单"), QStringLiteral("黑名单")};
    comboBox_update_set = combo("comboBox_update_set", noYes);
    comboBox_force_up = combo("comboBox_force_up", {QStringLiteral("非强制升级"), QStringLiteral("强制升级")});
    comboBox_pre_download = combo("comboBox_pre_download", noYes);
    lineEdit_ver_remark = editLine("lineEdit_ver_remark");
    comboBox_net_limit = combo("comboBox_net_limit", {QStringLiteral("允许"), QStringLiteral("不允许")});
    comboBox = combo("comboBox", prompt);
    comboBox_2 = combo("comboBox_2", prompt);
    comboBox_3 = combo("comboBox_3", prompt);
    comboBox_4 = combo("comboBox_4", prompt);
    lineEdit_data_time = editLine("lineEdit_data_time");
    lineEdit_area_up = editLine("lineEdit_area_up");
    pushButton_area = pickerButton("pushButton_area", QStringLiteral("选择区域"));
    lineEdit_languge_up = editLine("lineEdit_languge_up");
    pushButton_languge = pickerButton("pushButton_languge", QStringLiteral("选择语言"));
    comboBox_phone_up = combo("comboBox_phone_up", whiteBlack);
    lineEdit_iphone_up = editLine("lineEdit_iphone_up");
    pushButton_iphone = pickerButton("pushButton_iphone", QStringLiteral("选择机型"));
    comboBox_ver_model = combo("comboBox_ver_model", whiteBlack);
    lineEdit_7 = editLine("lineEdit_7");
    pushButton_5 = pickerButton("pushButton_5", QStringLiteral("选择版本"));

    struct Row {
        const char* caption;
        QWidget* editor;
        const char* hint;
        QPushButton* button;
    };
    // The order here fixes the row numbers used further down for spans, help texts, the calendar
    // cell and the hidden row. A null button marks a row without a picker.
    const Row rows[] = {
        {"渠道名称：", lineEdit_channel_name, "＃必填", nullptr},
        {"更新目录：", lineEdit_update_content, "#默认Data/(不支持中文目录)", nullptr},
        {"允许升级版本", comboBox_up_ver, "#设置允许升级到该版本的最低版本", nullptr},
        {"更新设置：", comboBox_update_set, "#该版本是否从appstort更新", nullptr},
        {"强制升级：", comboBox_force_up, "#默认非强制升级,详情见右边提示 ", nullptr},
        {"预下载：", comboBox_pre_download, "#默认为否，可进行选择", nullptr},
        {"版本备注：", lineEdit_ver_remark, "#版本备注信息,有需要时填写此项", nullptr},
        {"网络限制：", comboBox_net_limit, "#是否允许移动网络用户更新", nullptr},
        {"", comboBox, "强更时WiFi用户提示有新版本", nullptr},
        {"更新前提示：", comboBox_2, "非强更时WiFi用户提示有新版本", nullptr},
        {"", comboBox_3, "移动网络用户发现新版本时是否提示", nullptr},
        {"更新后提示：", comboBox_4, "更新完成后是否提示", nullptr},
        {"定时上线设置：", lineEdit_data_time, "#到了设置的时间, 该版本自动上线", nullptr},
        {"按地区更新：", lineEdit_area_up, "                        #默认全部区域更新 ", pushButton_area},
        {"按语言更新：", lineEdit_languge_up, "                        #默认所有语言都能更新 ", pushButton_languge},
        {"机型更新模式：", comboBox_phone_up, "#默认白名单 ", nullptr},
        {"按机型更新：", lineEdit_iphone_up, "                        #若添加白名单则只有选中的机型才能升级,黑名单相反 ",
         pushButton_iphone},
        {"版本模式：", comboBox_ver_model, "", nullptr},
        {"版本：", lineEdit_7, "                        #默认所有版本都能升级，选择的版本会升级到当前版本",
         pushButton_5},
    };
    for (int row = 0; row < 19; ++row) {
        const Row& r = rows[row];
        iosform::setText(tableWidget, row, 0, QString::fromUtf8(r.caption), 10);
        iosform::setEditor(tableWidget, row, 1, r.editor);
        iosform::setText(tableWidget, row, 2, QString::fromUtf8(r.hint), 9);
        if (r.button)
            iosform::setButtonOverHint(tableWidget, row, 2, r.button);
        // Both rows keep their hint in column 2 alone; for row 11 that leaves column 3 free for
        // its help text.
        if (row == 0 || row == 11)
            continue;
        // The hint starts in column 2. Rows 1 to 10 and 12 cover columns 2 and 3, rows 13 and 14
        // columns 2 to 4, and rows 15 to 18 columns 2 to 5, the last of the six.
        const int span = row <= 12 ? 2 : row <= 14 ? 3 : 4;
        tableWidget->setSpan(row, 2, 1, span);
    }
    // Needs the loop above, which fills this cell; QTableWidget::item gives null for a cell
    // without an item. The icon marks the one cell that slot_modelindex reacts to.
    tableWidget->item(kTimeRow, kTimeColumn)->setIcon(QIcon(QStringLiteral(":/images/calendar1.png")));

    const QMap<int, QString> help {
        {1, lines({" 设置需要的目录", " 多个目录用“；”分开，例如：Data/；Payload/Game.app/Images/",
                   " 注：确定后将不可修改。"})},
        {3, lines({" 设置后，用户会从appstore上更新该版本"})},
        {4, lines({" 允许用户进入老的版本，选择非强更，否则选择强更"})},
        {5, lines({" 新版本上线之前，让用户在后台提前把新版本下载下载下来，但不会启用，直到该版本改为上线状态"})},
        {7, lines({" 允许：非WiFi用户看到新版本并做相应选择",
                   "不允许：非WiFi用户不会看到新版本提示，客户端不会发起更新"})},
        {8, lines({" 当新版本是强制更新时且用户使用的是WIFI网络时", "提示:WIFI用户会看到新版本提示并做相应的选择",
                   "不提示:WIFI用户直接进入版本下载界面"})},
        {9, lines({" 当新版本是非强制更新时且用户使用的是WIFI网络时", " 提示:WIFI用户会看到新版本提示并做相应选择",
                   "不提示:WIFI用户直接进入游戏,同时后台自动下载,用户不会看到更新提示;"})},
        {10, lines({" 提示:非WIFI用户会看到新版本提示并做相应选择",
                    " 不提示:非WIFI用户检测到新版本时，如果新版本设置为强制更新，则直接进入版本下载界面；"
                    "如果新版本设置为非强制更新，则直接进入游戏",
                    " 同时后台自动下载,用户不会看到更新提示"})},
        {11, lines({" 提示:当用户选择后台下载时,如果下载完成时用户在游戏中，会弹出提示询问用户是否立即切换到新版本",
                    " 不提示:当用户选择后台下载时,下载完成后不会提示用户,用户退出游戏后下次进入时直接启动新版本"})},
        {12, lines({" 设置的时间即为定时上线的时间点", " 清空时间表示不使用定时上线",
                    " 你也可以通过点击渠道列表中的日历按钮设置定时上线"})},
    };
    // Help goes to the first column the hint leaves free: column 4 after a two-column hint, column
    // 3 in row 11, whose hint is not widened.
    for (auto it = help.cbegin(); it != help.cend(); ++it)
        iosform::setHelp(tableWidget, it.key(), it.key() == 11 ? 3 : 4, it.value());

    // Hidden instead of left out, so the rows after it keep their numbers and lineEdit_languge_up
    // still exists for saveRequest, which reads it.
    tableWidget->setRowHidden(kLanguageRow, true);
}

void ios_edit::fillForm()
{
    lineEdit_channel_name->setText(m_info.chname);
    lineEdit_update_content->setText(m_info.patchdir);

    comboBox_up_ver->addItems(m_info.verLabelList);
    const auto label = m_info.verLabelByCode.constFind(m_info.minupvar);
    // The code leads to its label and the label to its position. An unknown code, or a label
    // missing from the list, where indexOf gives -1, falls back to the first entry.
    comboBox_up_ver->setCurrentIndex(label != m_info.verLabelByCode.constEnd()
                                         ? qMax(0, m_info.verLabelList.indexOf(label.value()))
                                         : 0);

    comboBox_update_set->setCurrentIndex(flagIndex(m_info.appflag));
    comboBox_force_up->setCurrentIndex(flagIndex(m_info.forceflag));
    comboBox_net_limit->setCurrentIndex(flagIndex(m_info.net));
    comboBox_pre_download->setCurrentIndex(flagIndex(m_info.predload));
    comboBox_phone_up->setCurrentIndex(flagIndex(m_info.phoneflag));
    comboBox_ver_model->setCurrentIndex(flagIndex(m_info.verflag));

    lineEdit_ver_remark->setText(m_info.verdesc);
    lineEdit_data_time->setText(m_info.publishtime);
    lineEdit_area_up->setText(listOrAll(m_info.district));
    lineEdit_iphone_up->setText(listOrAll(m_info.phone));
    lineEdit_7->setText(listOrAll(m_info.ver));

    comboBox->setCurrentIndex(m_info.wfmode);
    comboBox_2->setCurrentIndex(m_info.wnfmode);
    comboBox_3->setCurrentIndex(m_info.npmode);
    comboBox_4->setCurrentIndex(m_info.fnmode);

    // Runs last, when comboBox_up_ver has its items too. findChildren also searches nested
    // widgets, not just the direct children of the dialog.
    for (QComboBox* box : findChildren<QComboBox*>())
        iosform::fitCombo(box);
}

void ios_edit::pick(const QString& title, const QStringList& items, const QString& current, QLineEdit* field)
{
    // Lives on the stack for one modal run. Closing it without accepting leaves the field as it
    // was, and with a null field the choice is dropped.
    edit_check_button picker(title, items, current);
    if (picker.exec() == QDialog::Accepted && field)
        field->setText(picker.selectedText);
}

void ios_edit::slot_area()
{
    // The record's value decides the ticks: an empty one ticks every area, which agrees with the
    // "全部" that listOrAll shows for it.
    pick(QStringLiteral("请选择更新区域"), readIniList(areaIniPath(), kAreaCount), m_info.district,
         lineEdit_area_up);
}

void ios_edit::slot_lange()
{
    pick(QStringLiteral("请选择更新语言"), {}, QString(), nullptr);
}

void ios_edit::slot_ipthon()
{
    pick(QStringLiteral("请选择更新机型"), readIniList(phoneIniPath(), kPhoneCount), m_info.phone,
         lineEdit_iphone_up);
}

void ios_edit::slot_ver()
{
    // Offers the codes of the record itself, so unlike the area and model pickers it reads no ini
    // file.
    pick(QStringLiteral("请选择更新版本"), m_info.vercodeList, m_info.ver, lineEdit_7);
}

// The list fields take their values from the pickers only: typing empties them.
void ios_edit::slot_text_change_area(const QString& str)
{
    // clear() emits textChanged but not textEdited, so this slot does not call itself.
    Q_UNUSED(str)
    lineEdit_area_up->clear();
}

void ios_edit::slot_text_change_ipthon(const QString& str)
{
    Q_UNUSED(str)
    lineEdit_iphone_up->clear();
}

void ios_edit::slot_text_change_ver(const QString& str)
{
    Q_UNUSED(str)
    lineEdit_7->clear();
}

void ios_edit::slot_modelindex(const QModelIndex& index)
{
    if (index.row() != kTimeRow || index.column() != kTimeColumn)
        return;
    datatime picker;
    if (picker.exec() == QDialog::Accepted)
        lineEdit_data_time->setText(picker.dateTimeText);
}

QString ios_edit::minverFromLabel(const QString& label)
{
    if (label == QStringLiteral("全部"))
        return QStringLiteral("0");
    // "1.2(35)" gives "35)" here and "35" below. Only the last "(" counts, so "1.2(b)(35)" gives
    // "35" as well. Without a "(" lastIndexOf returns -1, the cut starts at 0 and the whole label
    // is used.
    QString code = label.mid(label.lastIndexOf(QLatin1Char('(')) + 1);
    return code.remove(QLatin1Char(')'));
}

QMap<QString, QString> ios_edit::saveRequest() const
{
    // Only reads, and sends nothing itself. subchid, chname and cpmeta come from the record and
    // chid from the login values; the settings come from the widgets, so edits made since loading
    // are included.
    QMap<QString, QString> request {
        {QStringLiteral("action"), QStringLiteral("redactChannel")},
        {QStringLiteral("chid"), loginValue(QStringLiteral("main_chid"))},
        {QStringLiteral("subchid"), m_info.subchid},
        {QStringLiteral("chname"), m_info.chname},
        {QStringLiteral("minver"), minverFromLabel(comboBox_up_ver->currentText())},
        {QStringLiteral("verdesc"), lineEdit_ver_remark->text()},
        {QStringLiteral("fuflag"), flagText(comboBox_force_up, m_info.forceflag)},
        {QStringLiteral("rtime"), lineEdit_data_time->text()},
        {QStringLiteral("appflag"), flagText(comboBox_update_set, m_info.appflag)},
        {QStringLiteral("predflag"), flagText(comboBox_pre_download, m_info.predload)},
        {QStringLiteral("area"), lineEdit_area_up->text()},
        {QStringLiteral("devmodel"), lineEdit_iphone_up->text()},
        {QStringLiteral("language"), lineEdit_languge_up->text()},
        {QStringLiteral("startver"), QString()},
        {QStringLiteral("cpmeta"), m_info.cpmeta},
        {QStringLiteral("network"), flagText(comboBox_net_limit, m_info.net)},
        {QStringLiteral("wfmode"), flagText(comboBox, QString::number(m_info.wfmode))},
        {QStringLiteral("wnfmode"), flagText(comboBox_2, QString::number(m_info.wnfmode))},
        {QStringLiteral("npmode"), flagText(comboBox_3, QString::number(m_info.npmode))},
        {QStringLiteral("fnmode"), flagText(comboBox_4, QString::number(m_info.fnmode))},
        {QStringLiteral("dev_mode"), flagText(comboBox_phone_up, m_info.phoneflag)},
    };
    // The version list goes under the name of its mode: index 0 is the white list.
    const bool whiteList = comboBox_ver_model->currentIndex() >= 0
                               ? comboBox_ver_model->currentIndex() == 0
                               : flagIndex(m_info.verflag) == 0;
    // Exactly one of the two keys is present, and its text is the same either way. With the combo
    // on -1 the record's verflag decides: "0" or text that is not a number gives the white list,
    // other numbers the black one.
    request.insert(whiteList ? QStringLiteral("white_verlist") : QStringLiteral("black_verlist"),
                   lineEdit_7->text());
    return request;
}

void ios_edit::slot_save()
{
    const ServiceReply reply(Http::Post(g_urlIosChannel, saveRequest(), kEditSaveTag, false), kEditSaveTag);
    // Returning without accept() keeps the dialog open, and the next press builds a fresh request
    // from the widgets.
    if (!reply.isSuccess()) {
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        return;
    }
    msg_box_information(QStringLiteral("渠道信息更新成功"), QMessageBox::Ok, 500, 300);
    accept();
}
