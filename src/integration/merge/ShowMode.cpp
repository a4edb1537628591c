/*
 * Lets the user pick one of three picture scaling modes and saves the choice in the merge ini. The
 * constructor reads the stored mode and ticks its button; OK copies the ticked button's index into
 * m_mode and writes it, while Cancel leaves m_mode as read. The index ties everything together:
 * text, button and stored number all use it.
 */
#include "integration/merge/ShowMode.h"

#include "foundation/Helpers.h"
#include "integration/merge/DialogTitleBar.h"
#include "foundation/widgets/msg_box_widget.h"
#include "integration/merge/MergeSettings.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

ShowMode::ShowMode(const QString& title, QWidget* parent)
    : QDialog(parent)
    , m_mode(QStringLiteral("0"))
    , m_iniPath(MergeSettings::path())
{
    // A missing key yields an empty text, which replaces the initial "0" and remains in m_mode
    // after Cancel.
    m_mode = readIniToMap(m_iniPath).value(MergeSettings::ShowModeKey);

    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setFixedSize(483, 332);
    QPalette pal(palette());
    pal.setColor(QPalette::All, QPalette::Window, QColor(216, 222, 228));
    setPalette(pal);
    setAutoFillBackground(true);

    auto* group = new QGroupBox;
    auto* groupLayout = new QVBoxLayout(group);
    const QStringList texts = modeTexts();
    // The position in modeTexts() is the number written to the ini, so reordering the texts would
    // change what stored values mean.
    for (int mode = 0; mode < 3; ++mode) {
        m_buttons[mode] = new QRadioButton(texts.at(mode));
        m_buttons[mode]->setObjectName(QStringLiteral("radioButton_%1").arg(mode));
        m_buttons[mode]->setFont(QFont(QStringLiteral("微软雅黑"), 10));
        groupLayout->addWidget(m_buttons[mode]);
    }

    auto* cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("pushButton_cancel"));
    auto* ok = new QPushButton(QStringLiteral("确定"));
    ok->setObjectName(QStringLiteral("pushButton_ok"));
    for (QPushButton* button : {cancel, ok})
        button->setFixedSize(75, 25);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(ok);

    auto* content = new QVBoxLayout;
    content->setContentsMargins(20, 10, 20, 20);
    content->addWidget(group);
    content->addLayout(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(dialogTitleBar(title));
    layout->addLayout(content);

    // "2" first; then the stored mode (a text that is not a number counts as
    // 0, other numbers change nothing); nothing stored: "2" again.
    m_buttons[2]->setChecked(true);
    const int stored = m_mode.toInt();
    // The buttons share one parent and are auto-exclusive, so ticking one unticks the others. A
    // stored "1" moves the tick to the second button; "7" leaves it on the third.
    if (stored >= 0 && stored <= 2)
        m_buttons[stored]->setChecked(true);
    // An empty text also converts to 0, so the step above has ticked the first button; this moves
    // the tick back.
    if (m_mode.isEmpty())
        m_buttons[2]->setChecked(true);

    connect(ok, &QPushButton::clicked, this, &ShowMode::slot_ok);
    connect(cancel, &QPushButton::clicked, this, &ShowMode::slot_cancel);
}

QStringList ShowMode::modeTexts()
{
    return {QStringLiteral("\t等比平铺屏幕，多余部分会被剪切"),
            QStringLiteral("等比缩放，一边铺满屏幕，不足的一边会用黑色填充"),
            QStringLiteral("\t平铺屏幕，非等比缩放，图片可能会发生变形")};
}

void ShowMode::slot_ok()
{
    for (int mode = 0; mode < 3; ++mode)
        if (m_buttons[mode]->isChecked())
            m_mode = QString::number(mode);
    // The dialog is accepted before the write, so a failed save shows a message but exec() still
    // reports acceptance and m_mode keeps the choice.
    accept();
    if (!writeMapToIni(m_iniPath, {{MergeSettings::ShowModeKey, m_mode}}))
        msg_box_error(QStringLiteral("图片模式保存失败."), QMessageBox::Ok, 500, 300);
}

void ShowMode::slot_cancel()
{
    // Closing a visible QDialog rejects it, so exec() returns Rejected.
    close();
}
