/*
 * A dialog that asks which functions to make and leaves the answer as text in chosenOption. The
 * constructor builds only the check boxes that the mode allows, and both buttons lead to one slot,
 * which tells them apart by object name. Confirming with a choice stores the text and accepts;
 * confirming with none shows a message and keeps the dialog open.
 */
#include "jobs/Set_Fun.h"

#include "foundation/widgets/TitleBar.h"
#include "foundation/widgets/msg_box_widget.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QCheckBox* choiceBox(const QString& text)
{
    auto* box = new QCheckBox(text);
    box->setFont(QFont(QStringLiteral("微软雅黑"), 10));
    return box;
}

QPushButton* dialogButton(const QString& text, const QString& name)
{
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setFont(QFont(QStringLiteral("微软雅黑"), 9));
    button->setFixedSize(75, 24);
    return button;
}

} // namespace

Set_Fun::Set_Fun(int minWidth, int minHeight, int mode, QWidget* parent)
    : Widget(minWidth, minHeight, parent)
{
    m_titleBar = new TitleBar(QImage(QStringLiteral(":/ui_image/mv.png")), QStringLiteral("功能选择"), true, 30, 30, this);
    m_titleBar->setFixedHeight(30);

    auto* group = new QGroupBox;
    auto* choices = new QHBoxLayout(group);
    choices->setSpacing(100);
    choices->addStretch();
    // Mode 1 offers the first box, 2 the second and 4 both. Any other mode offers neither, so OK
    // can then never be accepted.
    if (mode == 1 || mode == 4) {
        m_fasten = choiceBox(QStringLiteral("加固"));
        choices->addWidget(m_fasten);
    }
    if (mode == 2 || mode == 4) {
        m_hot = choiceBox(QStringLiteral("热更"));
        choices->addWidget(m_hot);
    }
    choices->addStretch();

    m_ok = dialogButton(QStringLiteral("确定"), QStringLiteral("OK"));
    m_quit = dialogButton(QStringLiteral("取消"), QStringLiteral("QUIT"));
    connect(m_ok, &QPushButton::clicked, this, &Set_Fun::slot_button);
    connect(m_quit, &QPushButton::clicked, this, &Set_Fun::slot_button);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_quit);
    buttons->addStretch();

    auto* body = new QVBoxLayout;
    body->setContentsMargins(30, 0, 30, 10);
    body->addWidget(group);
    body->addSpacing(10);
    body->addLayout(buttons);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_titleBar);
    outer->addLayout(body);
}

void Set_Fun::slot_button()
{
    // sender() is null when the slot is called directly rather than by a signal; the empty name
    // then matches neither button.
    const QString name = sender() ? sender()->objectName() : QString();
    if (name == QLatin1String("QUIT")) {
        reject();
        return;
    }
    if (name != QLatin1String("OK"))
        return;
    // Made afresh at every press: a refused press leaves nothing behind.
    QString option;
    // A box the mode left out has no widget, so the pointer is tested before its state.
    if (m_fasten && m_fasten->isChecked())
        option += QStringLiteral("1+");
    if (m_hot && m_hot->isChecked())
        option += QStringLiteral("2+");
    // Drops the trailing plus: both boxes give "1+2+", then "1+2". Chopping an empty string leaves
    // it empty, which the next test relies on.
    option.chop(1);
    if (option.isEmpty()) {
        msg_box_information(QStringLiteral("请选择制作的功能"), QMessageBox::Ok, 400, 250);
        return;
    }
    // Stored before accept(), so the choice is there for whoever reacts to the dialog's end;
    // cancelling leaves it untouched.
    chosenOption = option;
    accept();
}
