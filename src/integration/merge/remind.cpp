/*
 * Asks for confirmation before a row with the "other regions" setting goes on, and lets the user
 * mute the question. Callers use confirmRegion(), which runs the dialog and copies its tick into
 * the global flag that later calls check first. The two buttons differ only in accepting or
 * rejecting; both record the tick. The window has no system frame, so the mouse handlers move it.
 */
#include "integration/merge/remind.h"

#include "integration/merge/DialogTitleBar.h"
#include "integration/merge/PackRow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

bool g_noRegionRemind = false;

remind::remind(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("remind"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    resize(920, 302);
    setFont(QFont(QStringLiteral("Agency FB"), 12));
    setStyleSheet(QStringLiteral("QDialog{\nbackground-color: #F5F5F5;\nborder: 1px solid  #CCCCCC\n\n\n}"));

    auto* heading = new QLabel(QStringLiteral("温馨提示"));
    QFont headingFont(QStringLiteral("微软雅黑"), 16);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    auto* message = new QLabel(
        QStringLiteral("您当前所设置的地区为“其他地区”，如果您的产品在台湾发布，请改为“台湾地区”"));
    message->setFont(QFont(QStringLiteral("微软雅黑"), 14));
    message->setStyleSheet(QStringLiteral("font: 14pt \"微软雅黑\";"));
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);

    m_checkBox = new QCheckBox(QStringLiteral("以后不再提醒"));
    m_checkBox->setFont(QFont(QStringLiteral("微软雅黑"), 10));
    auto* change = new QPushButton(QStringLiteral("前往修改"));
    change->setObjectName(QStringLiteral("pushButton_change"));
    auto* go = new QPushButton(QStringLiteral("继续集成"));
    go->setObjectName(QStringLiteral("pushButton_continue"));
    for (QPushButton* button : {change, go}) {
        button->setFont(QFont(QStringLiteral("微软雅黑"), 9));
        button->setMinimumSize(100, 32);
    }

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_checkBox);
    bottom->addStretch();
    bottom->addWidget(change);
    bottom->addWidget(go);

    auto* content = new QVBoxLayout;
    content->setContentsMargins(30, 20, 30, 20);
    content->addWidget(heading, 0, Qt::AlignHCenter);
    content->addStretch();
    content->addWidget(message);
    content->addStretch();
    content->addLayout(bottom);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(dialogTitleBar(QStringLiteral("提示")));
    layout->addLayout(content);

    connect(change, &QPushButton::clicked, this, &remind::slot_change);
    connect(go, &QPushButton::clicked, this, &remind::slot_contiune);
}

bool remind::confirmRegion(const QString& region)
{
    // Another region or a muted reminder counts as consent, so no dialog is built.
    if (region != PackTexts::Overseas || g_noRegionRemind)
        return true;
    remind dialog;
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // Reached only while the flag is false, so copying false back loses nothing. The tick is taken
    // over even when the answer was to go back and change the region; the next row with this
    // region then passes unasked.
    g_noRegionRemind = dialog.noRemind();
    return accepted;
}

void remind::slot_change()
{
    // The tick is read only when a button is pressed. Closing the dialog in another way leaves
    // m_noRemind false, even with the box ticked.
    if (m_checkBox->isChecked())
        m_noRemind = true;
    reject();
}

void remind::slot_contiune()
{
    if (m_checkBox->isChecked())
        m_noRemind = true;
    accept();
}

void remind::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        // Global coordinates, because a position relative to the window would shift as the window
        // itself moves.
        m_lastPos = event->globalPos();
    }
    QDialog::mousePressEvent(event);
}

void remind::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        // Moves by the distance since the last event: a dialog at (300, 200) whose pointer goes
        // from (100, 100) to (110, 95) lands at (310, 195).
        move(pos() + event->globalPos() - m_lastPos);
        // Without this update the next event would add the distance already covered once more.
        m_lastPos = event->globalPos();
    }
    QDialog::mouseMoveEvent(event);
}

void remind::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing any button ends the drag, not just the left one.
    m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}
