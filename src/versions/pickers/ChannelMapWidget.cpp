/*
 * Builds a multi-choice dialog from a map of ids to names and reports the picks twice, names
 * through a signal and ids through a public field. Construction makes the form, then the frame,
 * then a check box per entry that carries the id as its object name. The boxes themselves hold the
 * state, so the buttons just set or read them through PickListFrame. OK collects names and ids in
 * one pass, which keeps the two lists in the same order.
 */
#include "versions/pickers/ChannelMapWidget.h"

#include "versions/pickers/PickList.h"
#include "versions/pickers/PickListFrame.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDebug>
#include <QPushButton>
#include <QScrollArea>

#include <utility>

namespace {

const QString kChannelMapSeparator = QStringLiteral("+");

PickList::Grid channelMapGrid()
{
    PickList::Grid g;
    g.columnStep = 250;
    g.perRow = 2;
    return g;
}

} // namespace

ChannelMapWidget::ChannelMapWidget(QMap<QString, QString> channels, QWidget* parent)
    : QDialog(parent)
    , m_channels(std::move(channels))
{
    setupForm();
    PickListFrame::install(this, QStringLiteral("选择渠道"));
    buildBoxes();
}

void ChannelMapWidget::setupForm()
{
    setObjectName(QStringLiteral("ChannelMapWidget"));
    setWindowTitle(QStringLiteral("Dialog"));
    resize(493, 376);

    ui.pushButton = PickListFrame::formButton(this, "pushButton", QStringLiteral("全部"), QRect(10, 40, 61, 23));
    ui.pushButton_2 = PickListFrame::formButton(this, "pushButton_2", QStringLiteral("取消"), QRect(80, 40, 61, 23));
    ui.pushButton_3 = PickListFrame::formButton(this, "pushButton_3", QStringLiteral("确定"), QRect(150, 40, 61, 23));
    ui.widget = new QWidget(this);
    ui.widget->setObjectName(QStringLiteral("widget"));
    ui.widget->setGeometry(10, 70, 471, 299);
    // Connects the on_..._clicked slots by object name, so the buttons must exist and be named by
    // now. The channel boxes are made later, so their ids take no part in the matching.
    QMetaObject::connectSlotsByName(this);
}

void ChannelMapWidget::buildBoxes()
{
    ui.scrollArea = PickListFrame::scrollAround(this, ui.widget, 10, 70, 471, 301);

    const PickList::Grid g = channelMapGrid();
    int index = 0;
    for (auto it = m_channels.cbegin(); it != m_channels.cend(); ++it, ++index) {
        auto* box = new QCheckBox(it.value(), ui.widget);
        box->setObjectName(it.key());
        // Box 3 lands at (20 + 250, 20 + 40) = (270, 60) and gets min(240, 450 - 270) = 180 of
        // width; a first-column box gets 240.
        const QPoint at = PickList::position(index, g);
        // 300 wide in the form; the column is 250, and a wider box would lie
        // over its right-hand neighbour and take its clicks; the second
        // column ends at the scroll bar.
        PickListFrame::place(box, at.x(), at.y(), qMin(g.columnStep - 10, 450 - at.x()), 16);
    }
    // Never lower than 299: 12 channels need 20 + 6 * 40 = 260 and stay at 299, while 13 need 300.
    ui.widget->setMinimumHeight(qMax(301 - 2, g.y + PickList::rowCount(m_channels.size(), g) * g.rowStep));
}

void ChannelMapWidget::on_pushButton_clicked()
{
    PickListFrame::setAllChecked(ui.widget, true);
}

void ChannelMapWidget::on_pushButton_2_clicked()
{
    PickListFrame::setAllChecked(ui.widget, false);
}

void ChannelMapWidget::on_pushButton_3_clicked()
{
    QStringList names;
    QStringList ids;
    const QList<QAbstractButton*> boxes = PickListFrame::boxes(ui.widget);
    for (QAbstractButton* box : boxes) {
        if (!box->isChecked())
            continue;
        qDebug() << "-------------------";
        qDebug() << box->objectName();
        qDebug() << "-------------------";
        names.append(box->text());
        ids.append(box->objectName());
    }
    // Compares against the number of boxes, which equals the number of map entries.
    const QString nameText = PickList::outcome(names, boxes.size(), kChannelMapSeparator);
    if (names.isEmpty()) {
        PickListFrame::showNothingChosen(QStringLiteral("提示"), QStringLiteral("请至少选择一个渠道!"));
    } else {
        selectedChids = ids.join(kChannelMapSeparator);
        accept();
    }
    // An opener waiting in exec() gets this signal before exec() returns, because accept() ends
    // that loop after this slot is done.
    emit signal_channel(nameText);
}
