/*
 * Edits one channel's two path lists, the paths to update and the paths to leave out, and stores
 * them through the service. The string map given to the constructor fills both editors and also
 * supplies the identifiers that go back with the requests. Pressing the save button posts the
 * lists for a check first; only a successful check leads to the second request that stores them,
 * and only a successful store closes the dialog. Both requests read the editors through the same
 * two accessors, so they send the lists in the same normalized form.
 */
#include "channels/Content_Update.h"

#include "channels/DirectoryLists.h"
#include "foundation/ServerUrls.h"
#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/widgets/TitleBar.h"
#include "foundation/widgets/msg_box_widget.h"

#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

constexpr int kDialogWidth = 1022;
constexpr int kDialogHeight = 687;

const QString kRed = QStringLiteral("color: rgb(255, 0, 0);");

// Carries its own HTML, so the message box that shows it must be told Qt::RichText.
const QString kIncompleteText = QStringLiteral(
    "<p style='color: rgb(255,23,140); font-size: 15px;'>您当前还未按照我们的要求设置更新目录, </p>"
    "<p style='color: rgb(255,23,140); font-size: 15px;'>请在点击本页确定按钮后的页面里按照页面的红色字体提醒要求去设置目录</p>"
    "<p style='color: rgb(255,23,140); font-size: 15px;'>设置完毕后再点击确定进行保存。不设置符合要求的目录将无法上传包。</p>");

// The label is created without a parent; adding it to the grid hands it to the scroll area's
// contents widget, which then owns it.
QLabel* label(const QString& name, const QString& text, const QString& style = QString(), bool heading = false)
{
    auto* l = new QLabel(text);
    l->setObjectName(name);
    l->setWordWrap(true);
    if (!style.isEmpty())
        l->setStyleSheet(style);
    if (heading) {
        QFont font = l->font();
        font.setPointSize(14);
        font.setBold(true);
        l->setFont(font);
    }
    return l;
}

} // namespace

// buildForm must run first, because the later lines use the editors, the grid and the button it
// creates. The argument has been moved from by then, so everything reads m_map.
Content_Update::Content_Update(QMap<QString, QString> map, QWidget* parent)
    : QDialog(parent)
    , m_map(std::move(map))
{
    buildForm();
    m_updateEdit->setPlainText(DirectoryLists::forEditor(m_map.value(QStringLiteral("adir"))));
    m_exclusionEdit->setPlainText(DirectoryLists::forEditor(m_map.value(QStringLiteral("skipdir"))));
    // Only the exact value "0" locks the update list; a missing key gives an empty string and
    // leaves it editable. A locked list is still sent with both requests, and the exclusion list
    // stays editable either way.
    if (m_map.value(QStringLiteral("settable")) == QLatin1String("0"))
        m_updateEdit->setReadOnly(true);
    // Both keys must be present, but their values may be empty: contains() tests the key alone, so
    // an empty list still gets its heading.
    if (m_map.contains(QStringLiteral("origdirs")) && m_map.contains(QStringLiteral("origskipdirs")))
        appendRequiredLists();
    connect(m_saveButton, &QPushButton::clicked, this, &Content_Update::check_foloders);
}

void Content_Update::buildForm()
{
    setWindowTitle(QStringLiteral("Dialog"));
    setLayoutDirection(Qt::LeftToRight);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    resize(kDialogWidth, kDialogHeight);
    setMinimumWidth(940);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(216, 222, 228));
    setPalette(background);
    setAutoFillBackground(true);

    // The title bar alone in the layout; the form sits below it at fixed places.
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    // The bottom margin of 687 - 30 = 657 leaves a strip of 30 pixels for the title bar at the
    // initial height. A change of kDialogHeight carries over to the margin, but not to the fixed
    // places of the button and the scroll area.
    outer->setContentsMargins(0, 0, 0, kDialogHeight - 30);
    outer->addWidget(
        new TitleBar(QImage(QStringLiteral(":/ui_image/mv.png")), QStringLiteral("目录更新"), true, 30, 30));

    // The button and the scroll area are children of the dialog but not part of its layout; inside
    // the layout, their setGeometry values would be overwritten.
    m_saveButton = new QPushButton(QStringLiteral("保存"), this);
    m_saveButton->setObjectName(QStringLiteral("pushButton"));
    m_saveButton->setGeometry(870, 640, 113, 32);

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName(QStringLiteral("scrollArea"));
    m_scrollArea->setGeometry(20, 50, 981, 571);
    m_scrollArea->setWidgetResizable(true);
    auto* contents = new QWidget;
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents_2"));
    auto* column = new QVBoxLayout(contents);
    column->setObjectName(QStringLiteral("verticalLayout_2"));
    m_grid = new QGridLayout;
    m_grid->setObjectName(QStringLiteral("gridLayout_2"));
    m_grid->setContentsMargins(10, 20, 0, 0);
    column->addLayout(m_grid);
    // The contents widget already has its layout here, as QScrollArea requires: a layout added
    // after setWidget would leave the contents invisible. The scroll area owns the widget from now
    // on.
    m_scrollArea->setWidget(contents);

    m_updateEdit = new QTextEdit;
    m_updateEdit->setObjectName(QStringLiteral("textEdit_4"));
    m_updateEdit->setMinimumHeight(150);
    m_updateEdit->setAcceptRichText(false);
    m_exclusionEdit = new QTextEdit;
    m_exclusionEdit->setObjectName(QStringLiteral("textEdit_3"));
    m_exclusionEdit->setMinimumHeight(150);
    m_exclusionEdit->setAcceptRichText(false);

    // The row numbers from here to row 12 are what setCompact takes to hide parts of the form, so
    // inserting or moving a row changes what its callers hide. Column 1 holds only the marks
    // beside the two editors, in rows 1 and 7.
    m_grid->addWidget(label(QStringLiteral("label_15"),
                            QStringLiteral("输入需更新的文件或目录：多个目录/文件，请用;（英文分号）分隔，如assets/bin;assets/video"),
                            QString(), true),
                      0, 0);
    m_grid->addWidget(m_updateEdit, 1, 0);
    m_grid->addWidget(label(QStringLiteral("label_19"), QStringLiteral("#必填"), kRed), 1, 1);
    m_grid->addWidget(label(QStringLiteral("label_22"), QStringLiteral("说明：")), 2, 0);
    m_grid->addWidget(label(QStringLiteral("label_20"),
                            QStringLiteral("此处设置的目录或文件会被更新，而其它文件或目录的内容都将使用老版本的。"
                                           "一旦设置后将无法更改，应尽量包含游戏内容的顶层目录。"),
                            kRed),
                      3, 0);
    m_grid->addWidget(label(QStringLiteral("label_21"),
                            QStringLiteral("lib目录只能精确到游戏so，不能直接设置整个lib。因为新版本可能会移除部分第三方的so，"
                                           "假如设置整因为新版本可能会移除部分第三方的so")),
                      4, 0);
    m_grid->addWidget(label(QStringLiteral("label_17"),
                            QStringLiteral("假如设置整个lib目录更新，那么更新后的新版本将没有该第三方的so，"
                                           "但java代码还是老版本，会导致闪退。")),
                      5, 0);
    m_grid->addWidget(label(QStringLiteral("label_16"),
                            QStringLiteral("输入排除目录：多个目录/文件，请用;（英文分号）分隔"), QString(), true),
                      6, 0);
    m_grid->setRowMinimumHeight(6, 40);
    m_grid->addWidget(m_exclusionEdit, 7, 0);
    m_grid->addWidget(label(QStringLiteral("label_18"), QStringLiteral("#选填")), 7, 1);
    m_grid->addWidget(label(QStringLiteral("label_25"), QStringLiteral("说明:")), 8, 0);
    m_grid->addWidget(label(QStringLiteral("label_26"),
                            QStringLiteral("如果上面设置的需要更新的目录中有一小部分文件不想被更新，在此处设置。"), kRed),
                      9, 0);
    m_grid->addWidget(label(QStringLiteral("label_24"),
                            QStringLiteral("举例来说，假如想更新assets/bin目录，但里面有一个目录assets/bin/video不想更新，"
                                           "如果要全部列出assets/bin下除video以外的文件")),
                      10, 0);
    m_grid->addWidget(label(QStringLiteral("label_23"),
                            QStringLiteral("可能太多了.这种情况下只需在此处设置assets/bin/video不更新即可。")),
                      11, 0);
    m_grid->addWidget(label(QStringLiteral("label_14"),
                            QStringLiteral("排除目录应是更新目录的子目录，不是更新目录范围内的文件或目录会被自动排除，无需设置."),
                            QString(), true),
                      12, 0);
    m_grid->setRowMinimumHeight(12, 40);
}

// Adds the two lists the service demands below the finished form, each under a red heading.
void Content_Update::appendRequiredLists()
{
    QFont headingFont(QStringLiteral("微软雅黑"), 14);
    headingFont.setWeight(63);
    const auto heading = [&](const QString& name, const QString& text) {
        auto* l = new QLabel(text);
        l->setObjectName(name);
        // The colour of the heading sits in a font tag inside the text, so it needs the rich
        // format.
        l->setTextFormat(Qt::RichText);
        l->setWordWrap(true);
        l->setFont(headingFont);
        return l;
    };
    const auto list = [](const QString& name, const QString& text) {
        // Service text: shown as it is, selectable to copy it into the editors.
        auto* l = new QLabel(DirectoryLists::forEditor(text));
        l->setObjectName(name);
        // QLabel guesses the format by default; plain text keeps anything in the service's list
        // that looks like markup from being interpreted.
        l->setTextFormat(Qt::PlainText);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->setContextMenuPolicy(Qt::DefaultContextMenu);
        return l;
    };
    // The form fills rows 0 to 12, so rowCount() is 13 here: the headings land in rows 13 and 15,
    // their lists in rows 14 and 16.
    const int row = m_grid->rowCount();
    m_grid->addWidget(heading(QStringLiteral("origdirsHeading"),
                              QStringLiteral("<font color='red'>小包被分出去的资源必须全部包含在更新目录范围内,"
                                             "请将下列目录添加置更新目录中\t 右键可进行复制</font>")),
                      row, 0);
    m_grid->addWidget(list(QStringLiteral("origdirsList"), m_map.value(QStringLiteral("origdirs"))), row + 1, 0);
    m_grid->addWidget(heading(QStringLiteral("origskipdirsHeading"),
                              QStringLiteral("<font color='red'>小包被分出去的资源无法设置不更新,"
                                             "请删除排除目录中含有以下目录的设置\t 右键可进行复制</font>")),
                      row + 2, 0);
    m_grid->addWidget(list(QStringLiteral("origskipdirsList"), m_map.value(QStringLiteral("origskipdirs"))), row + 3,
                      0);
}

// Narrows the dialog and hides the column 0 widget of each given row. Hidden widgets keep their
// grid cells, so row numbers stay valid for further calls, and nothing here shows a row again.
// Hiding row 1, for example, would remove the update editor from view while its text is still
// sent, and leave its mark in column 1 visible.
void Content_Update::setCompact(QList<int> rows)
{
    m_scrollArea->setFixedSize(700, 550);
    // Replaces the minimum width of 940 from buildForm. The scroll area now ends at 20 + 700 = 720
    // and the button at 650 + 80 = 730, both inside the 750.
    setFixedWidth(750);
    m_saveButton->setGeometry(650, 630, 80, 30);
    // Smaller editors, so that the red lists below them fit without scrolling.
    for (QTextEdit* edit : {m_updateEdit, m_exclusionEdit}) {
        // The minimum of 150 from buildForm has to come down too, as it would exceed the new
        // maximum of 130.
        edit->setMinimumHeight(100);
        edit->setMaximumHeight(130);
    }
    for (int row : rows) {
        // Row numbers outside the grid are skipped; rows 13 to 16 exist only when the required
        // lists were appended.
        if (row < 0 || row >= m_grid->rowCount())
            continue;
        // An empty cell yields no item, and an item that holds a layout or a spacer yields no
        // widget, hence both tests.
        if (QLayoutItem* item = m_grid->itemAtPosition(row, 0)) {
            if (QWidget* widget = item->widget())
                widget->hide();
        }
    }
}

// Reads the editor afresh on each call, so the result follows what is typed at that moment;
// nothing is written back to the editor.
QString Content_Update::updateList() const
{
    return DirectoryLists::normalized(m_updateEdit->toPlainText());
}

QString Content_Update::exclusionList() const
{
    return DirectoryLists::normalized(m_exclusionEdit->toPlainText());
}

// Runs on the save button. Each way out other than a successful check and store leaves the dialog
// open with the editors untouched, so the user can correct the lists and press save again.
void Content_Update::check_foloders()
{
    qDebug() << "text" << m_updateEdit->toPlainText();
    const QMap<QString, QString> request {
        {QStringLiteral("action"), QStringLiteral("check_dirs")},
        {QStringLiteral("chid"), m_map.value(QStringLiteral("chid"))},
        {QStringLiteral("adir"), updateList()},
        {QStringLiteral("skipdir"), exclusionList()},
        {QStringLiteral("is_small"), m_map.value(QStringLiteral("is_small"))},
        {QStringLiteral("apk_path"), m_map.value(QStringLiteral("apk_path"))},
    };
    // Disabled during the request so that a second click cannot start another one, and enabled
    // again before the reply is judged, so that every early return below leaves a usable button.
    m_saveButton->setEnabled(false);
    const ServiceReply reply(Http::Post(g_urlMvota, request, QStringLiteral("check_dirs"), false),
                             QStringLiteral("check_dirs"));
    m_saveButton->setEnabled(true);
    // Tested before the general result, so this code always leads to the fixed instructions and
    // never to the store, whatever isSuccess() reports for it.
    if (reply.code() == QLatin1String("780")) {
        msg_box_information(kIncompleteText, QMessageBox::Ok, 500, 300, Qt::RichText);
        return;
    }
    // Only lists the service found complete are stored: a check that failed
    // or could not be read leaves the dialog open with the lists as typed.
    if (!reply.isSuccess()) {
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        return;
    }
    // A failed store has already shown its error in slot_save, so nothing more is reported here
    // and the dialog stays open.
    if (slot_save())
        accept();
}

// Stores the lists without checking them itself, so it should be reached only through
// check_foloders. It returns true only when the service confirmed the change, and leaves closing
// the dialog to the caller.
bool Content_Update::slot_save()
{
    const QMap<QString, QString> request {
        {QStringLiteral("action"), QStringLiteral("dirsetting")},
        {QStringLiteral("chid"), m_map.value(QStringLiteral("chid"))},
        {QStringLiteral("adir"), updateList()},
        {QStringLiteral("skipdir"), exclusionList()},
    };
    m_saveButton->setEnabled(false);
    const ServiceReply reply(Http::Post(g_urlMvota, request, QStringLiteral("DirSetting"), false),
                             QStringLiteral("DirSetting"));
    m_saveButton->setEnabled(true);
    if (!reply.isSuccess()) {
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        return false;
    }
    msg_box_information(QStringLiteral("差分目录修改成功"), QMessageBox::Ok, 500, 300);
    return true;
}
