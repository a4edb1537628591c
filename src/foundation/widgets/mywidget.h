#pragma once

#include <QMargins>
#include <QSize>
#include <QString>
#include <QWidget>

class QCheckBox;
class QDialog;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QVBoxLayout;

// Modal shell for a form that a page builds as a layout: a frameless dialog
// with the title bar on top and the caller's layout below at a fixed size,
// plus a stock of ready-made widgets for building that layout.
//
//   mywidget popup;
//   popup.pushButton1->setText("确定");        // take what the form needs
//   popup.vBoxLayout1->addWidget(...);
//   popup.initDialog("选择渠道", popup.vBoxLayout1, QMargins(), QSize(600, 400));
//   connect(popup.pushButton1, ..., [&] { ...; popup.closeDialog(); });
//   popup.execDialog();
//
// The shell itself is never shown. Whatever the caller places in the content
// layout belongs to the inner dialog; the shell frees the inner dialog and
// every stock item it did not place when it is destroyed.
class mywidget : public QWidget
{
    Q_OBJECT

public:
    explicit mywidget(QWidget* parent = nullptr);
    ~mywidget() override;

    // Builds the inner dialog around `content`; call once, with the layout complete.
    void initDialog(const QString& title, QLayout* content, const QMargins& margins, const QSize& size);
    // Runs the inner dialog modally; QDialog::Rejected when closed.
    int execDialog();
    void closeDialog();

    QLabel* label1;
    QLabel* label2;
    QLabel* label3;
    QLabel* label4;
    QLabel* label5;
    QLabel* label6;
    QLabel* label7;
    QLabel* label8;
    QLabel* label9;
    QLabel* label10;
    QPushButton* pushButton1;
    QPushButton* pushButton2;
    QPushButton* pushButton3;
    QLineEdit* lineEdit1;
    QLineEdit* lineEdit2;
    QLineEdit* lineEdit3;
    QLineEdit* lineEdit4;
    QHBoxLayout* hBoxLayout1;
    QHBoxLayout* hBoxLayout2;
    QHBoxLayout* hBoxLayout3;
    QHBoxLayout* hBoxLayout4;
    QHBoxLayout* hBoxLayout5;
    QHBoxLayout* hBoxLayout6;
    QHBoxLayout* hBoxLayout7;
    QHBoxLayout* hBoxLayout8;
    QVBoxLayout* vBoxLayout1;
    QVBoxLayout* vBoxLayout2;
    QGroupBox* groupBox;
    QWidget* contentWidget;
    QDialog* dialog;
    QCheckBox* checkBox1;
    QCheckBox* checkBox2;
    QCheckBox* checkBox3;
    QTextEdit* textEdit;
};
