/*
 * Offers the servers in a three-column grid of check boxes and returns the checked ones as one
 * text. The constructor copies the list into m_choices first; setupForm then makes the buttons and
 * the content widget, and buildBoxes wraps that widget in a scroll area and fills it. The buttons
 * read and set the boxes through PickListFrame, with no separate record of what is checked.
 */
#include "versions/pickers/ServerWidget.h"

#include "versions/pickers/PickList.h"
#include "versions/pickers/PickListFrame.h"
#include "versions/pickers/PickListHandOver.h"

#include <QCheckBox>
#include <QPushButton>
#include <QScrollArea>

namespace {

// Used for both splitting and joining, so an outcome passed back in checks the same servers.
const QString kServerSeparator = QStringLiteral("+");

PickList::Grid serverGrid()
{
    PickList::Grid g;
    g.columnStep = 160;
    g.perRow = 3;
    return g;
}

} // namespace

ServerWidget::ServerWidget(QWidget* parent)
    : QDialog(parent)
    , m_choices(PickList::texts(g_serverList))
{
    setupForm();
    PickListFrame::install(this, QStringLiteral("选择服务器"));
    buildBoxes();
}

void ServerWidget::setupForm()
{
    setObjectName(QStringLiteral("ServerWidget"));
    setWindowTitle(QStringLiteral("Dialog"));
    resize(492, 381);

    ui.pushButton_all = PickListFrame::formButton(this, "pushButton_all", QStringLiteral("全部"), QRect(10, 40, 61, 23));
    ui.pushButton_cancel = PickListFrame::formButton(this, "pushButton_cancel", QStringLiteral("取消"), QRect(80, 40, 61, 23));
    ui.pushButton_save = PickListFrame::formButton(this, "pushButton_save", QStringLiteral("确定"), QRect(150, 40, 61, 23));
    ui.widget = new QWidget(this);
    ui.widget->setObjectName(QStringLiteral("widget"));
    ui.widget->setGeometry(10, 70, 471, 299);
    // Finds the slots through the buttons' object names, so it has to follow their creation.
    QMetaObject::connectSlotsByName(this);
}

void ServerWidget::buildBoxes()
{
    ui.scrollArea = PickListFrame::scrollAround(this, ui.widget, 10, 70, 471, 301);
    const PickList::Grid g = serverGrid();
    for (int i = 0; i < m_choices.size(); ++i) {
        const QString& server = m_choices.at(i);
        auto* box = new QCheckBox(server, ui.widget);
        box->setChecked(PickList::isPreChecked(server, g_serverSelection, kServerSeparator));
        // Server 5 sits at (20 + 2 * 160, 60) = (340, 60) and is limited to 450 - 340 = 110 of
        // width; the first two columns get 150.
        const QPoint at = PickList::position(i, g);
        // 100 wide in the form: the column has room for longer server names,
        // up to the scroll bar.
        PickListFrame::place(box, at.x(), at.y(), qMin(g.columnStep - 10, 450 - at.x()), 16);
    }
    // 18 servers need 20 + 6 * 40 = 260 and stay at the minimum of 299; a 19th opens a seventh row
    // and needs 300.
    ui.widget->setMinimumHeight(qMax(301 - 2, g.y + PickList::rowCount(m_choices.size(), g) * g.rowStep));
}

void ServerWidget::on_pushButton_all_clicked()
{
    PickListFrame::setAllChecked(ui.widget, true);
}

void ServerWidget::on_pushButton_cancel_clicked()
{
    PickListFrame::setAllChecked(ui.widget, false);
}

void ServerWidget::on_pushButton_save_clicked()
{
    const QStringList checked = PickListFrame::checkedTexts(ui.widget);
    if (checked.isEmpty()) {
        PickListFrame::showNothingChosen(QStringLiteral("提示"), QStringLiteral("请至少选择一个"));
        // The dialog stays open and selectedText keeps its value.
        return;
    }
    // m_choices has one entry per box, so equal counts mean every server is checked.
    selectedText = PickList::outcome(checked, m_choices.size(), kServerSeparator);
    accept();
}
