/*
 * Shows the offered phone models as a two-column grid of check boxes and turns the checked ones
 * into one text. The constructor copies the model list into m_choices before anything is built, so
 * boxes and the later count refer to the same list even if the global changes. setupForm makes the
 * scroll area and its content, and buildBoxes then fills that content. The buttons act on the
 * content's boxes, and OK closes the dialog when at least one is checked.
 */
#include "versions/pickers/PhoneWidget.h"

#include "versions/pickers/PickList.h"
#include "versions/pickers/PickListFrame.h"
#include "versions/pickers/PickListHandOver.h"

#include <QCheckBox>
#include <QPushButton>
#include <QScrollArea>

namespace {

// Splits the previous selection and joins the new one, so a result handed back in checks the same
// models again.
const QString kPhoneSeparator = QStringLiteral(",");

PickList::Grid phoneGrid()
{
    PickList::Grid g;
    g.columnStep = 350;
    g.perRow = 2;
    return g;
}

} // namespace

PhoneWidget::PhoneWidget(QWidget* parent)
    : QDialog(parent)
    , m_choices(PickList::texts(g_phoneModelList))
{
    setupForm();
    PickListFrame::install(this, QStringLiteral("选择机型"));
    buildBoxes();
}

void PhoneWidget::setupForm()
{
    setObjectName(QStringLiteral("PhoneWidget"));
    setWindowTitle(QStringLiteral("Dialog"));
    resize(722, 449);

    ui.pushButton_all = PickListFrame::formButton(this, "pushButton_all", QStringLiteral("全部"), QRect(11, 41, 61, 23));
    ui.pushButton_cancel = PickListFrame::formButton(this, "pushButton_cancel", QStringLiteral("取消"), QRect(100, 41, 61, 23));
    ui.pushButton_save = PickListFrame::formButton(this, "pushButton_save", QStringLiteral("确定"), QRect(190, 41, 61, 23));

    ui.scrollArea = new QScrollArea(this);
    ui.scrollArea->setObjectName(QStringLiteral("scrollArea"));
    ui.scrollArea->setGeometry(10, 80, 701, 361);
    ui.scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ui.scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ui.scrollArea->setWidgetResizable(true);
    // Made without a parent: setWidget below hands it to the scroll area, which then owns it and,
    // being resizable, sizes it.
    ui.scrollAreaWidgetContents = new QWidget;
    ui.scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    ui.scrollAreaWidgetContents->setGeometry(0, 0, 684, 361);
    ui.scrollAreaWidgetContents->setMinimumWidth(550);
    ui.scrollArea->setWidget(ui.scrollAreaWidgetContents);
    QMetaObject::connectSlotsByName(this);
}

void PhoneWidget::buildBoxes()
{
    const PickList::Grid g = phoneGrid();
    for (int i = 0; i < m_choices.size(); ++i) {
        const QString& model = m_choices.at(i);
        auto* box = new QCheckBox(model, ui.scrollAreaWidgetContents);
        box->setChecked(PickList::isPreChecked(model, g_phoneModelSelection, kPhoneSeparator));
        // Model 1 sits at x = 20 + 350 = 370 and gets min(340, 680 - 370) = 310 of width; model 0
        // gets the full 340.
        const QPoint at = PickList::position(i, g);
        // 450 wide in the form; the column is 350, and a wider box would lie
        // over its right-hand neighbour and take its clicks; the second
        // column ends at the scroll bar.
        PickListFrame::place(box, at.x(), at.y(), qMin(g.columnStep - 10, 680 - at.x()), 16);
    }
    // Five models fill three rows, so the content asks for 20 + 3 * 40 = 140; a longer list raises
    // this and the area scrolls.
    ui.scrollAreaWidgetContents->setMinimumHeight(g.y + PickList::rowCount(m_choices.size(), g) * g.rowStep);
}

void PhoneWidget::on_pushButton_all_clicked()
{
    PickListFrame::setAllChecked(ui.scrollAreaWidgetContents, true);
}

void PhoneWidget::on_pushButton_cancel_clicked()
{
    PickListFrame::setAllChecked(ui.scrollAreaWidgetContents, false);
}

void PhoneWidget::on_pushButton_save_clicked()
{
    const QStringList checked = PickListFrame::checkedTexts(ui.scrollAreaWidgetContents);
    // Returning before the assignment keeps the dialog open and selectedText as it was.
    if (checked.isEmpty()) {
        PickListFrame::showNothingChosen(QStringLiteral("提示"), QStringLiteral("请至少选择一个"));
        return;
    }
    // With three models offered, two checked give "A,B" and three give "全部".
    selectedText = PickList::outcome(checked, m_choices.size(), kPhoneSeparator);
    accept();
}
