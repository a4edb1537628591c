/*
 * Builds a modal message box, runs it and turns the way it ended into a code or a yes/no. Control
 * passes from a msg_box_* helper to msg_box_exec, which runs the box's own event loop; a button
 * slot stores its code and accepts, and done() notes that the box was really ended. Two separate
 * facts thus survive the loop: which button was pressed, and whether there was an answer. On
 * another thread no box is built there; a recipe for one goes to the GUI thread and the caller
 * gets the negative result at once.
 */
#include "foundation/widgets/msg_box_widget.h"

#include "foundation/widgets/BoxCascade.h"
#include "foundation/widgets/MsgDialog.h"
#include "foundation/widgets/QueuedMsgBox.h"
#include "foundation/widgets/TitleBar.h"

#include <QApplication>
#include <QDebug>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSpacerItem>
#include <QVBoxLayout>

// The widgets and inner layouts are created without a parent; setLayout at the end of the assembly
// makes the box their owner, so none of them needs a delete.
msg_box_widget::msg_box_widget(const QString& title, const QString& text, int buttons, int width, int height,
                               QWidget* parent, Qt::TextFormat format)
    : Widget(width, height, parent)
    , m_title(title)
    , m_buttons(buttons)
    , m_width(width)
{
    m_titleBar = new TitleBar(QImage(QStringLiteral(":/ui_image/mv.png")), title, true, 30, 30);
    m_titleBar->setFixedHeight(30);

    const QFont buttonFont(QStringLiteral("微软雅黑"), 9);
    m_cancelButton = new QPushButton(QStringLiteral("取消"));
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setFont(buttonFont);
    m_cancelButton->setFixedSize(85, 30);
    m_okButton = new QPushButton(QStringLiteral("确定"));
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setFont(buttonFont);
    m_okButton->setFixedSize(85, 30);

    m_iconLabel = new QLabel;
    m_iconLabel->setObjectName(QStringLiteral("iconLabel"));
    m_iconLabel->setFixedSize(90, 90);
    m_iconLabel->setScaledContents(true);

    m_textLabel = new QLabel;
    m_textLabel->setObjectName(QStringLiteral("textLabel"));
    // The format is set before the text, so the label never interprets the text under its default
    // auto-detection.
    m_textLabel->setTextFormat(format);
    m_textLabel->setText(text);
    QFont textFont(QStringLiteral("微软雅黑"), 10);
    textFont.setWeight(QFont::DemiBold);
    m_textLabel->setFont(textFont);
    m_textLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_textLabel->setToolTip(QStringLiteral("鼠标双击内容,右键可复制"));

    // One expanding spacer on each side shares the spare width equally, which keeps a short text
    // centred in the space right of the icon.
    m_spacerBeforeText = new QSpacerItem(20, 0, QSizePolicy::Expanding, QSizePolicy::Ignored);
    m_spacerAfterText = new QSpacerItem(20, 0, QSizePolicy::Expanding, QSizePolicy::Ignored);
    m_contentRow = new QHBoxLayout;
    m_contentRow->addWidget(m_iconLabel);
    m_contentRow->addItem(m_spacerBeforeText);
    m_contentRow->addWidget(m_textLabel);
    m_contentRow->addItem(m_spacerAfterText);
    m_contentRow->setContentsMargins(50, 10, 20, 10);

    // Takes the spare width, which pushes the buttons to the right edge.
    m_spacerBeforeButtons = new QSpacerItem(100, 20, QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_buttonRow = new QHBoxLayout;
    m_buttonRow->addItem(m_spacerBeforeButtons);
    m_buttonRow->addWidget(m_cancelButton);
    m_buttonRow->addWidget(m_okButton);
    m_buttonRow->setContentsMargins(10, 10, 20, 20);

    m_column = new QVBoxLayout;
    m_column->addWidget(m_titleBar);
    m_column->addLayout(m_contentRow);
    m_column->addLayout(m_buttonRow);
    m_column->setContentsMargins(0, 0, 0, 0);
    setLayout(m_column);

    QString icon;
    if (title == QStringLiteral("提示"))
        icon = QStringLiteral(":ui_image/information.png");
    else if (title == QStringLiteral("警告"))
        icon = QStringLiteral(":ui_image/warning.png");
    else if (title == QStringLiteral("错误"))
        icon = QStringLiteral(":ui_image/error.png");
    // Under another title no pixmap is set, but the label keeps its fixed 90x90 place, so the text
    // starts at the same position.
    if (!icon.isEmpty())
        m_iconLabel->setPixmap(QPixmap(icon));

    // Must come after setLayout: a button that still had no parent would open as a window of its
    // own when made visible.
    m_okButton->setVisible(buttons & QMessageBox::Ok);
    m_cancelButton->setVisible(buttons & QMessageBox::Cancel);
    // Enter confirms; the first button in the tab order would be 取消.
    QPushButton* preferred = (buttons & QMessageBox::Ok) ? m_okButton : m_cancelButton;
    preferred->setDefault(true);
    preferred->setFocus();

    setStyleSheet(QStringLiteral("QDialog{background-color: #F5F5F5; border: 1px solid  #CCCCCC}"
                                 "QLable{background-color: #F5F5F5; border: 1px solid  #CCCCCC}"));

    // Comes after setStyleSheet, because the style sheet can change the font that the text is
    // measured with.
    fitText(width);

    connect(m_cancelButton, &QPushButton::clicked, this, &msg_box_widget::slot_cannel);
    connect(m_okButton, &QPushButton::clicked, this, &msg_box_widget::slot_ok);
}

// Inserts the field's row just above the button row, wherever that row stands in the column.
void msg_box_widget::addCopyableText(const QString& text)
{
    auto* field = new QLineEdit(text);
    field->setObjectName(QStringLiteral("copyableText"));
    field->setReadOnly(true);
    field->setFont(QFont(QStringLiteral("微软雅黑"), 10));
    field->setMinimumHeight(28);
    field->setCursorPosition(0);
    field->selectAll();
    auto* row = new QHBoxLayout;
    row->setContentsMargins(50, 0, 20, 0);
    row->addWidget(field);
    m_column->insertLayout(m_column->indexOf(m_buttonRow), row);
    // Ctrl+C copies at once; Enter still presses the box's button.
    field->setFocus();
}

Qt::TextFormat msg_box_widget::textFormat() const
{
    return m_textLabel->textFormat();
}

QString msg_box_widget::text() const
{
    return m_textLabel->text();
}

// The text is fitted against the width given at construction, while the height is checked against
// the box's current width.
void msg_box_widget::setText(const QString& text)
{
    m_textLabel->setText(text);
    fitText(m_width);
    // Never shrinks under the user's eyes; grows when the new lines need it.
    m_column->activate();
    // A wrapping label's height depends on its width, so the plain minimum height is used only
    // when no item in the column has that dependence. For a box 200 high, a need of 260 resizes it
    // to 260; a later need of 180 leaves it at 260.
    const int needed = m_column->hasHeightForWidth() ? m_column->totalHeightForWidth(width())
                                                     : m_column->totalMinimumSize().height();
    if (needed > height())
        resize(width(), needed);
}

QString msg_box_widget::copyableText() const
{
    // Looked up by object name, since no member points to the field; null when addCopyableText was
    // not called.
    auto* field = findChild<QLineEdit*>(QStringLiteral("copyableText"));
    return field ? field->text() : QString();
}

void msg_box_widget::fitText(int width)
{
    // A text that fits stays on one line; a longer one (server messages can
    // be long) wraps at the width the box leaves it instead of widening the
    // box past the screen. Measured with the font the style sheet gives.
    m_textLabel->ensurePolished();
    const QFontMetrics metrics(m_textLabel->font());
    // The huge rectangle keeps the measurement from being limited, so this is the width of the
    // longest line as the text breaks itself.
    const int natural = metrics.boundingRect(QRect(0, 0, 100000, 100000), Qt::TextExpandTabs, m_textLabel->text())
                            .width();
    const int spacing = 6;
    // Subtracts the content row's side margins, the icon, two spacers and three gaps, with a floor
    // of 200. A width of 500 gives 500 - 50 - 20 - 90 - 40 - 18 = 282; a width of 400 gives 182,
    // raised to 200.
    const int available = qMax(200, width - 50 - 20 - m_iconLabel->width() - 2 * 20 - 3 * spacing);
    m_textLabel->setWordWrap(true);
    // Without a minimum a wrapping label may be squeezed and break a short text. With 282
    // available, a natural width of 120 asks for 122 and stays on one line, while 600 asks for 282
    // and wraps.
    m_textLabel->setMinimumWidth(qMin(natural + 2, available));
}

// The code is stored before accept(), because both buttons end the box as accepted and only
// m_resultCode tells them apart.
void msg_box_widget::slot_ok()
{
    m_resultCode = QMessageBox::Ok;
    accept();
}

void msg_box_widget::slot_cannel()
{
    m_resultCode = QMessageBox::Cancel;
    accept();
}

void msg_box_widget::showEvent(QShowEvent* event)
{
    // Qt centres it first.
    Widget::showEvent(event);
    // A spontaneous show comes from the window system, such as a restore after minimising; the box
    // then stays where the user left it.
    if (!event->spontaneous())
        placeApartFromStandingBoxes(this);
}

// Accepting and rejecting both end here. The flag is set first, so it already holds when the base
// class announces the end.
void msg_box_widget::done(int result)
{
    m_answered = true;
    Widget::done(result);
}

void placeApartFromStandingBoxes(QWidget* box)
{
    QList<QRect> standing;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        // The box is already visible while its show event runs, so without this test it would
        // count as standing in its own way.
        if (window == box || !window->isVisible())
            continue;
        // Only message boxes count; other windows, such as the page behind, may be covered.
        if (qobject_cast<msg_box_widget*>(window) || qobject_cast<MsgDialog*>(window)
            || qobject_cast<QMessageBox*>(window))
            standing.append(window->frameGeometry());
    }
    if (standing.isEmpty())
        return;
    // The screen Qt placed it on, which need not be its parent's.
    const QScreen* screen = QGuiApplication::screenAt(box->frameGeometry().center());
    // No screen is found when the box's centre lies outside all of them; then the widget's own
    // screen serves, and failing that the box's own frame is the area.
    if (!screen)
        screen = box->screen();
    const QRect area = screen ? screen->availableGeometry() : box->frameGeometry();
    const QPoint apart = BoxCascade::place(box->frameGeometry(), standing, area);
    if (apart != box->frameGeometry().topLeft())
        box->move(apart);
}

// With a null parent, nothing here deletes the box; that falls to whoever receives it.
msg_box_widget* new_msg_box(const QString& title, const QString& text, int buttons, int width, int height,
                            QWidget* parent, Qt::TextFormat format)
{
    return new msg_box_widget(title, text, buttons, width, height, parent, format);
}

int msg_box_exec(const QString& title, const QString& text, int buttons, int width, int height,
                 Qt::TextFormat format)
{
    if (!isGuiThread()) {
        qDebug() << "msg_box_exec called outside the GUI thread; the box is shown by the GUI thread";
        // Captured by copy: title and text are references to the caller's strings, which may be
        // gone when the GUI thread builds the box.
        runBoxInGuiThread([=]() { return new_msg_box(title, text, buttons, width, height, nullptr, format); });
        return 0;
    }
    msg_box_widget box(title, text, buttons, width, height, nullptr, format);
    // A rejected box gives 0, which equals neither button's code.
    if (box.exec() == QDialog::Accepted)
        return box.resultCode();
    return 0;
}

// The title also selects the icon: the constructor compares it with the same literal, so a changed
// wording here would lose the picture.
int msg_box_error(const QString& text, int buttons, int width, int height, Qt::TextFormat format)
{
    return msg_box_exec(QStringLiteral("错误"), text, buttons, width, height, format);
}

int msg_box_information(const QString& text, int buttons, int width, int height, Qt::TextFormat format)
{
    return msg_box_exec(QStringLiteral("提示"), text, buttons, width, height, format);
}

int msg_box_warning(const QString& text, int buttons, int width, int height, Qt::TextFormat format)
{
    return msg_box_exec(QStringLiteral("警告"), text, buttons, width, height, format);
}

bool msg_box_acknowledged(const QString& text, int width, int height, Qt::TextFormat format)
{
    if (!isGuiThread()) {
        msg_box_exec(QStringLiteral("提示"), text, QMessageBox::Ok, width, height, format);
        return false;
    }
    // Runs its own box instead of calling msg_box_exec, whose 0 cannot tell a box the user closed
    // from a loop that ended without an answer.
    msg_box_widget box(QStringLiteral("提示"), text, QMessageBox::Ok, width, height, nullptr, format);
    box.exec();
    return box.answered();
}

bool msg_box_confirm(const QString& text, int width, int height, Qt::TextFormat format)
{
    // Comparing with Ok turns both Cancel and 0 into false.
    return msg_box_information(text, QMessageBox::Ok | QMessageBox::Cancel, width, height, format) == QMessageBox::Ok;
}
