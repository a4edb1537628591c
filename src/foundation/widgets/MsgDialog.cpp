/*
 * Builds a frameless message box in code and offers it in two ways: run modally for an answer, or
 * only built for the caller to show. The constructor creates the form, places it under a title
 * bar, fills in icon and text, and hides the buttons that were not asked for. A button's slot
 * stores its code and then closes the dialog, and showBox reads that code once exec returns. Calls
 * from outside the GUI thread are passed on to it and get 0 back.
 */
#include "foundation/widgets/MsgDialog.h"

#include "foundation/widgets/QueuedMsgBox.h"
#include "foundation/widgets/TitleBar.h"
#include "foundation/widgets/msg_box_widget.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QSpacerItem>
#include <QVBoxLayout>

MsgDialog::MsgDialog(const QString& title, const QString& iconPath, const QString& text, int buttons,
                     QWidget* parent, Qt::TextFormat format)
    : QDialog(parent)
    , m_title(title)
    , m_iconPath(iconPath)
    , m_buttons(buttons)
{
    // The form has to exist before anything below uses ui. Its widget is then put into the
    // dialog's own layout, which takes over from the geometry set in setupForm.
    setupForm();
    // Without the system's frame the TitleBar below is the only title the box has.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);

    auto* layout = new QVBoxLayout;
    layout->addWidget(new TitleBar(QImage(QStringLiteral(":/ui_image/mv.png")), title, true, 30, 30));
    layout->addWidget(ui.widget);
    layout->addStretch();
    layout->setContentsMargins(0, 0, 0, 0);
    setLayout(layout);

    ui.label_img->setScaledContents(true);
    ui.label_img->setPixmap(QPixmap(iconPath));
    ui.label_content->setTextFormat(format);
    ui.label_content->setText(text);

    // Each bit of the mask shows one button: Ok | Cancel leaves OK and Cancel visible and hides
    // YES and NO. A mask with none of the four bits leaves only the title bar to close the box,
    // and the result stays 0.
    ui.pushButton_ok->setVisible(buttons & QMessageBox::Ok);
    ui.pushButton_no->setVisible(buttons & QMessageBox::No);
    ui.pushButton_cancel->setVisible(buttons & QMessageBox::Cancel);
    ui.pushButton_yes->setVisible(buttons & QMessageBox::Yes);

    // A text longer than the form's label holds (a failure with the server's
    // message, say) makes the box taller from the start, as setText() does
    // later; the width is the laid-out one.
    layout->activate();
    // Both layouts are activated before setText because it measures the wrapped text at the
    // label's current width, and before a layout pass that width is not the one the label will
    // have on screen.
    ui.verticalLayout->activate();
    setText(text);
}

void MsgDialog::showEvent(QShowEvent* event)
{
    // Qt centres it first.
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. The box is placed only when the program shows it, so a box the user has moved
    // stays where it is.
    if (!event->spontaneous())
        placeApartFromStandingBoxes(this);
}

void MsgDialog::setupForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MsgDialog"));
    resize(495, 296);
    setWindowTitle(QStringLiteral("Dialog"));

    ui.widget = new QWidget(this);
    ui.widget->setObjectName(QStringLiteral("widget"));
    ui.widget->setGeometry(0, 0, 491, 291);
    ui.verticalLayout = new QVBoxLayout(ui.widget);
    ui.verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    ui.verticalLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Fixed));

    ui.horizontalLayout = new QHBoxLayout;
    ui.horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    ui.horizontalLayout->addItem(new QSpacerItem(45, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    ui.label_img = new QLabel(ui.widget);
    ui.label_img->setObjectName(QStringLiteral("label_img"));
    ui.label_img->setMinimumSize(100, 100);
    ui.label_img->setMaximumSize(100, 70);
    ui.horizontalLayout->addWidget(ui.label_img);
    ui.horizontalLayout->addItem(new QSpacerItem(35, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    ui.label_content = new QLabel(ui.widget);
    ui.label_content->setObjectName(QStringLiteral("label_content"));
    ui.label_content->setMinimumHeight(150);
    // A long server message wraps instead of stretching the box off the screen.
    ui.label_content->setWordWrap(true);
    ui.horizontalLayout->addWidget(ui.label_content);
    ui.verticalLayout->addLayout(ui.horizontalLayout);

    ui.verticalLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Fixed));

    ui.horizontalLayout_2 = new QHBoxLayout;
    ui.horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    ui.horizontalLayout_2->setSpacing(8);
    ui.horizontalLayout_2->addItem(new QSpacerItem(13, 93, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // The buttons are children of ui.widget and carry the names that connectSlotsByName looks up
    // at the end of setupForm. They stand in the row in the order of the calls, to the right of
    // the expanding spacer.
    auto button = [this](const char* name, const char* text) {
        auto* b = new QPushButton(ui.widget);
        b->setObjectName(QLatin1String(name));
        b->setMinimumSize(100, 35);
        b->setMaximumSize(100, 35);
        b->setText(QLatin1String(text));
        ui.horizontalLayout_2->addWidget(b);
        return b;
    };
    ui.pushButton_ok = button("pushButton_ok", "OK");
    ui.pushButton_yes = button("pushButton_yes", "YES");
    ui.pushButton_no = button("pushButton_no", "NO");
    ui.pushButton_cancel = button("pushButton_cancel", "Cancel");
    ui.verticalLayout->addLayout(ui.horizontalLayout_2);

    // Placeholders only: the constructor replaces the first with the icon's pixmap and the second
    // with the message.
    ui.label_img->setText(QStringLiteral("TextLabel"));
    ui.label_content->setText(QStringLiteral("TextLabel"));

    // Links each button's clicked signal to the slot on_<object name>_clicked by name. It must run
    // after the buttons are created and named, and renaming a button or a slot on one side breaks
    // the link without a compile error.
    QMetaObject::connectSlotsByName(this);
}

// Stores the same code as the OK button, so whoever reads resultCode() cannot tell the two apart.
void MsgDialog::acceptAndClose()
{
    m_resultCode = QMessageBox::Ok;
    close();
}

Qt::TextFormat MsgDialog::textFormat() const
{
    return ui.label_content->textFormat();
}

QString MsgDialog::text() const
{
    return ui.label_content->text();
}

// The label's minimum height only goes up. It starts at the form's 150; a text that wraps to 220
// raises it to 220, and a later text that needs 90 leaves it at 220.
void MsgDialog::setText(const QString& text)
{
    QLabel* label = ui.label_content;
    label->setText(text);
    // The box keeps its width and grows with the lines the text wraps to;
    // it never shrinks under the user's eyes.
    label->setMinimumHeight(qMax(label->minimumHeight(), label->heightForWidth(label->width())));
    // Inner layout first: the box's own layout reads the form's new minimum.
    ui.verticalLayout->activate();
    layout()->activate();
}

// The code is stored before close(), because closing ends the loop of exec and the opener may read
// the result right after. The other three slots keep the same order.
void MsgDialog::on_pushButton_ok_clicked()
{
    m_resultCode = QMessageBox::Ok;
    close();
}

void MsgDialog::on_pushButton_no_clicked()
{
    m_resultCode = QMessageBox::No;
    close();
}

void MsgDialog::on_pushButton_cancel_clicked()
{
    m_resultCode = QMessageBox::Cancel;
    close();
}

void MsgDialog::on_pushButton_yes_clicked()
{
    m_resultCode = QMessageBox::Yes;
    close();
}

namespace {

// The modal boxes and the ones that are only built share these paths, so a kind of message has the
// same icon either way.
const QString kErrorIcon = QStringLiteral(":/ui_image/error.png");
const QString kInformationIcon = QStringLiteral(":/ui_image/information.png");
const QString kWarningIcon = QStringLiteral(":/ui_image/warning.png");

int showBox(QWidget* parent, const QString& title, const QString& iconPath, const QString& text, int buttons,
            Qt::TextFormat format)
{
    // Widgets may be created only in the GUI thread, so another thread passes on a function that
    // builds the box instead of building it here.
    if (!isGuiThread()) {
        qDebug() << "message box called outside the GUI thread; the box is shown by the GUI thread";
        // The capture copies the strings, so the function stays valid after the caller's own are
        // gone. The parent is left out.
        runBoxInGuiThread([=]() { return new MsgDialog(title, iconPath, text, buttons, nullptr, format); });
        // 0 matches no button code, so a caller that compares with Ok, Yes, No or Cancel sees no
        // choice made.
        return 0;
    }
    MsgDialog box(title, iconPath, text, buttons, parent, format);
    box.exec();
    // The buttons end the dialog through close(), which QDialog treats as a rejection, so the
    // return value of exec could not tell OK from Cancel.
    return box.resultCode();
}

} // namespace

int show_error_box(QWidget* parent, const QString& title, const QString& text, int buttons, Qt::TextFormat format)
{
    return showBox(parent, title, kErrorIcon, text, buttons, format);
}

int show_information_box(QWidget* parent, const QString& title, const QString& text, int buttons, Qt::TextFormat format)
{
    return showBox(parent, title, kInformationIcon, text, buttons, format);
}

int show_warning_box(QWidget* parent, const QString& title, const QString& text, int buttons, Qt::TextFormat format)
{
    return showBox(parent, title, kWarningIcon, text, buttons, format);
}

bool show_confirm_box(QWidget* parent, const QString& title, const QString& text, int noButton, Qt::TextFormat format)
{
    // Comparing with Ok alone turns every other outcome into false: the other button's code, and
    // the 0 of the title bar or of a call from another thread.
    return show_information_box(parent, title, text, QMessageBox::Ok | noButton, format) == QMessageBox::Ok;
}

// Given a parent, the box is deleted along with it; given nullptr, it belongs to whoever receives
// the pointer. The two functions below work the same way.
MsgDialog* new_error_box(QWidget* parent, const QString& title, const QString& text, int buttons,
                         Qt::TextFormat format)
{
    return new MsgDialog(title, kErrorIcon, text, buttons, parent, format);
}

MsgDialog* new_information_box(QWidget* parent, const QString& title, const QString& text, int buttons,
                               Qt::TextFormat format)
{
    return new MsgDialog(title, kInformationIcon, text, buttons, parent, format);
}

MsgDialog* new_warning_box(QWidget* parent, const QString& title, const QString& text, int buttons,
                           Qt::TextFormat format)
{
    return new MsgDialog(title, kWarningIcon, text, buttons, parent, format);
}
