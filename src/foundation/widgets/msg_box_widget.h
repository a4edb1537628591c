#pragma once

#include "foundation/widgets/Widget.h"

#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QShowEvent;
class QSpacerItem;
class QVBoxLayout;
class TitleBar;

// The console's own message box: a title bar, an icon chosen by the title
// ("提示", "警告", "错误"), a selectable text and the buttons 取消 / 确定.
// `buttons` is an OR of QMessageBox::Ok and QMessageBox::Cancel; width and
// height are the box's minimum size. Both buttons accept the box and leave
// their QMessageBox code in resultCode(); closing it otherwise rejects it.
// The text is shown as it is (a service's "msg" may hold markup or image
// references that must not be rendered); a caller that builds its own markup
// passes Qt::RichText and escapes any outside text in it (toHtmlEscaped).
class msg_box_widget : public Widget
{
    Q_OBJECT

public:
    msg_box_widget(const QString& title, const QString& text, int buttons, int width, int height,
                   QWidget* parent = nullptr, Qt::TextFormat format = Qt::PlainText);

    int resultCode() const { return m_resultCode; }
    // The user ended the box: a button, the title bar's close or Escape.
    // False while it stands, and when the console's end ended its loop
    // without a click.
    bool answered() const { return m_answered; }
    QString title() const { return m_title; }
    int buttons() const { return m_buttons; }
    Qt::TextFormat textFormat() const;
    // The text shown; a box that stays open may be told more meanwhile. It
    // keeps its width and grows with the lines the text wraps to.
    QString text() const;
    void setText(const QString& text);
    // What addCopyableText added; empty when nothing.
    QString copyableText() const;

    // Adds, under the text, a read-only field that holds `text` selected, so
    // that the user can copy it (a path or an address) as it is.
    void addCopyableText(const QString& text);

public slots:
    void slot_ok();
    void slot_cannel();
    void done(int result) override;

protected:
    // Opens apart from the boxes that stand already.
    void showEvent(QShowEvent* event) override;

private:
    void fitText(int width);

    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_okButton = nullptr;
    QLabel* m_iconLabel = nullptr;
    QLabel* m_textLabel = nullptr;
    QHBoxLayout* m_contentRow = nullptr;
    QHBoxLayout* m_buttonRow = nullptr;
    QVBoxLayout* m_column = nullptr;
    QSpacerItem* m_spacerBeforeText = nullptr;
    QSpacerItem* m_spacerAfterText = nullptr;
    QSpacerItem* m_spacerBeforeButtons = nullptr;
    TitleBar* m_titleBar = nullptr;
    QString m_title;
    int m_buttons = 0;
    int m_width = 0;
    int m_resultCode = 0;
    bool m_answered = false;
};

// Moves `box`, a window about to be shown at the place Qt gave it, apart
// from the console's boxes that stand already (BoxCascade): down and right of
// the one it would cover, so that a later box never hides an earlier one.
// The boxes of the kit call it as they are shown. GUI thread.
void placeApartFromStandingBoxes(QWidget* box);

// The box that msg_box_exec runs, built and not shown, for the boxes that
// nothing may wait for (QueueFailureBox). GUI thread.
msg_box_widget* new_msg_box(const QString& title, const QString& text, int buttons, int width, int height,
                            QWidget* parent = nullptr, Qt::TextFormat format = Qt::PlainText);

// Run a box modally and return the QMessageBox code of the button pressed, or
// 0 when the box was closed without one: for a decision the user's own click
// waits for. GUI thread; called from another thread they show nothing there,
// hand the box to the GUI thread (runBoxInGuiThread) and return 0.
int msg_box_exec(const QString& title, const QString& text, int buttons, int width, int height,
                 Qt::TextFormat format = Qt::PlainText);
int msg_box_error(const QString& text, int buttons, int width, int height,
                  Qt::TextFormat format = Qt::PlainText);  // "错误"
int msg_box_information(const QString& text, int buttons, int width, int height,
                        Qt::TextFormat format = Qt::PlainText);  // "提示"
int msg_box_warning(const QString& text, int buttons, int width, int height,
                    Qt::TextFormat format = Qt::PlainText);  // "警告"

// An information box ("提示", 确定 alone) after which the caller acts however
// the user closed it: true once the user closed it (确定, the title bar's
// close, Escape); false when the console's end ended it without a click, and
// the caller then does nothing more. GUI thread; from another thread it hands
// the box over and is false.
bool msg_box_acknowledged(const QString& text, int width, int height, Qt::TextFormat format = Qt::PlainText);

// A question ("提示", 取消 and 确定) for the user's own click: true only when
// 确定 was pressed. 取消, the title bar's close, Escape, and the console's
// end while the box is open (its loop returns without a click) are a no:
// nothing may be written, deleted, released or sent on any of them. GUI
// thread; from another thread it hands the box over and is a no.
bool msg_box_confirm(const QString& text, int width, int height, Qt::TextFormat format = Qt::PlainText);
