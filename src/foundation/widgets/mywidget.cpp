#include "foundation/widgets/mywidget.h"

#include "foundation/widgets/TitleBar.h"

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <vector>

mywidget::mywidget(QWidget* parent)
    : QWidget(parent)
    , label1(new QLabel)
    , label2(new QLabel)
    , label3(new QLabel)
    , label4(new QLabel)
    , label5(new QLabel)
    , label6(new QLabel)
    , label7(new QLabel)
    , label8(new QLabel)
    , label9(new QLabel)
    , label10(new QLabel)
    , pushButton1(new QPushButton)
    , pushButton2(new QPushButton)
    , pushButton3(new QPushButton)
    , lineEdit1(new QLineEdit)
    , lineEdit2(new QLineEdit)
    , lineEdit3(new QLineEdit)
    , lineEdit4(new QLineEdit)
    , hBoxLayout1(new QHBoxLayout)
    , hBoxLayout2(new QHBoxLayout)
    , hBoxLayout3(new QHBoxLayout)
    , hBoxLayout4(new QHBoxLayout)
    , hBoxLayout5(new QHBoxLayout)
    , hBoxLayout6(new QHBoxLayout)
    , hBoxLayout7(new QHBoxLayout)
    , hBoxLayout8(new QHBoxLayout)
    , vBoxLayout1(new QVBoxLayout)
    , vBoxLayout2(new QVBoxLayout)
    , groupBox(new QGroupBox)
    , contentWidget(new QWidget)
    , dialog(new QDialog)
    , checkBox1(new QCheckBox)
    , checkBox2(new QCheckBox)
    , checkBox3(new QCheckBox)
    , textEdit(new QTextEdit)
{
}

mywidget::~mywidget()
{
    // Everything placed in the form now belongs to the dialog (or to a
    // layout), so deleting the dialog frees it; then free what is left over.
    // QPointer follows the items that an earlier delete took along.
    std::vector<QPointer<QObject>> stock = {
        label1, label2, label3, label4, label5, label6, label7, label8, label9, label10,
        pushButton1, pushButton2, pushButton3, lineEdit1, lineEdit2, lineEdit3, lineEdit4,
        hBoxLayout1, hBoxLayout2, hBoxLayout3, hBoxLayout4, hBoxLayout5, hBoxLayout6, hBoxLayout7,
        hBoxLayout8, vBoxLayout1, vBoxLayout2, groupBox, contentWidget, checkBox1, checkBox2, checkBox3,
        textEdit,
    };
    delete dialog;
    // Layouts first: deleting a layout frees the layouts nested in it but not
    // its widgets, which are parentless until a layout is set on a widget.
    for (QPointer<QObject>& item : stock) {
        if (item && qobject_cast<QLayout*>(item.data()) && !item->parent())
            delete item.data();
    }
    for (QPointer<QObject>& item : stock) {
        if (item && !item->parent())
            delete item.data();
    }
}

void mywidget::initDialog(const QString& title, QLayout* content, const QMargins& margins, const QSize& size)
{
    QPalette pal(dialog->palette());
    pal.setBrush(QPalette::All, QPalette::Window, QBrush(QColor(216, 222, 228)));
    dialog->setPalette(pal);
    dialog->setWindowFlags(Qt::FramelessWindowHint);
    dialog->setAutoFillBackground(true);

    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new TitleBar(QImage(QStringLiteral(":/ui_image/mv.png")), title, true, 30, 30));

    contentWidget->setLayout(content);
    contentWidget->setContentsMargins(margins);
    contentWidget->setFixedSize(size);
    layout->addWidget(contentWidget);

    layout->setSpacing(0);
    layout->addStretch();
    dialog->setLayout(layout);
}

int mywidget::execDialog()
{
    return dialog->exec();
}

void mywidget::closeDialog()
{
    dialog->close();
}
