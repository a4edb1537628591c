#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QShowEvent;
class QVBoxLayout;

// The console's second message box: title bar, an icon, the text and up to
// four buttons (OK, YES, NO, Cancel), each shown when its QMessageBox code is
// in `buttons`. A button leaves its code in resultCode() and closes the box;
// closing it from the title bar leaves 0. The text is shown as it is; a
// caller that builds markup passes Qt::RichText and escapes outside text in it.
class MsgDialog : public QDialog
{
    Q_OBJECT

public:
    MsgDialog(const QString& title, const QString& iconPath, const QString& text, int buttons,
              QWidget* parent = nullptr, Qt::TextFormat format = Qt::PlainText);

    int resultCode() const { return m_resultCode; }
    QString title() const { return m_title; }
    QString iconPath() const { return m_iconPath; }
    int buttons() const { return m_buttons; }
    Qt::TextFormat textFormat() const;
    // Takes down a box that its opener shows itself, as if OK was pressed.
    void acceptAndClose();

    // The text shown; a box that stays open may be told more meanwhile.
    QString text() const;
    void setText(const QString& text);

protected:
    // Opens apart from the boxes that stand already.
    void showEvent(QShowEvent* event) override;

private slots:
    void on_pushButton_ok_clicked();
    void on_pushButton_no_clicked();
    void on_pushButton_cancel_clicked();
    void on_pushButton_yes_clicked();

private:
    // The designer form, built in code with the form's object names.
    struct Form {
        QWidget* widget = nullptr;
        QVBoxLayout* verticalLayout = nullptr;
        QHBoxLayout* horizontalLayout = nullptr;
        QLabel* label_img = nullptr;
        QLabel* label_content = nullptr;
        QHBoxLayout* horizontalLayout_2 = nullptr;
        QPushButton* pushButton_ok = nullptr;
        QPushButton* pushButton_yes = nullptr;
        QPushButton* pushButton_no = nullptr;
        QPushButton* pushButton_cancel = nullptr;
    };
    void setupForm();

    QString m_title;
    QString m_iconPath;
    int m_buttons = 0;
    int m_resultCode = 0;
    Form ui;
};

// Build a MsgDialog with the error, information or warning icon, run it
// modally and return its result code (0 when closed without a button): for a
// decision the user's own click waits for. GUI thread; called from another
// thread they hand the box to the GUI thread (without the parent) and return 0.
int show_error_box(QWidget* parent, const QString& title, const QString& text, int buttons,
                   Qt::TextFormat format = Qt::PlainText);
int show_information_box(QWidget* parent, const QString& title, const QString& text, int buttons,
                         Qt::TextFormat format = Qt::PlainText);
int show_warning_box(QWidget* parent, const QString& title, const QString& text, int buttons,
                     Qt::TextFormat format = Qt::PlainText);

// A question in the information box, with OK and `noButton` (Cancel or No),
// for the user's own click: true only when OK was pressed. The other button,
// the title bar's close, and the console's end while the box is open (its
// loop returns without a click) are a no: nothing may be written, deleted,
// released or sent on any of them. GUI thread; from another thread it hands
// the box over and is a no.
bool show_confirm_box(QWidget* parent, const QString& title, const QString& text,
                      int noButton = QMessageBox::Cancel, Qt::TextFormat format = Qt::PlainText);

// The same boxes, built and not shown, for the boxes that nothing may wait
// for (QueueFailureBox). GUI thread.
MsgDialog* new_error_box(QWidget* parent, const QString& title, const QString& text, int buttons,
                         Qt::TextFormat format = Qt::PlainText);
MsgDialog* new_information_box(QWidget* parent, const QString& title, const QString& text, int buttons,
                               Qt::TextFormat format = Qt::PlainText);
MsgDialog* new_warning_box(QWidget* parent, const QString& title, const QString& text, int buttons,
                           Qt::TextFormat format = Qt::PlainText);
