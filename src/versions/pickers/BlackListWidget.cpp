/*
 * Lets the operator tick Android versions in a scrollable two-column grid and hands the choice
 * back as one text in selectedText. The constructor creates the form, installs the frame and then
 * fills the grid from the version list file, ticking what g_androidVersionSelection already names.
 * The two selection buttons set or clear the boxes, and "确定" reads the boxes back from ui.widget,
 * so that widget holds the current choice until the dialog is accepted.
 */
#include "versions/pickers/BlackListWidget.h"

#include "versions/AndroidVersionList.h"
#include "versions/pickers/PickList.h"
#include "versions/pickers/PickListFrame.h"
#include "versions/pickers/PickListHandOver.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

namespace {

const QString kBlackListSeparator = QStringLiteral("+");

PickList::Grid blackListGrid()
{
    PickList::Grid g;
    g.columnStep = 280;
    g.perRow = 2;
    return g;
}

} // namespace

BlackListWidget::BlackListWidget(QWidget* parent)
    : QDialog(parent)
{
    setupForm();
    PickListFrame::install(this, QStringLiteral("选择版本"));
    buildBoxes();
}

void BlackListWidget::setupForm()
{
    setObjectName(QStringLiteral("BlackListWidget"));
    setWindowTitle(QStringLiteral("请选择哪些版本不允许升级"));
    resize(622, 393);

    ui.pushButton = PickListFrame::formButton(this, "pushButton", QStringLiteral("全部"), QRect(10, 40, 61, 23));
    ui.pushButton_2 = PickListFrame::formButton(this, "pushButton_2", QStringLiteral("取消"), QRect(80, 40, 61, 23));
    ui.pushButton_3 = PickListFrame::formButton(this, "pushButton_3", QStringLiteral("确定"), QRect(150, 40, 61, 23));
    ui.widget = new QWidget(this);
    ui.widget->setObjectName(QStringLiteral("widget"));
    ui.widget->setGeometry(10, 70, 601, 299);
    // Connects the on_..._clicked slots by object name, so the buttons must already exist as named
    // children of the dialog.
    QMetaObject::connectSlotsByName(this);
}

void BlackListWidget::buildBoxes()
{
    ui.scrollArea = PickListFrame::scrollAround(this, ui.widget, 10, 70, 600, 301);

    // A name the file lacks cannot be chosen, and an empty box would take
    // part in the outcome as an empty name.
    const AndroidVersionList versions = AndroidVersionList::fromFile();
    for (const QString& name : versions.names()) {
        if (!name.isEmpty())
            m_choices.append(name);
    }

    const PickList::Grid g = blackListGrid();
    const QStringList parts = PickList::parts(g_androidVersionSelection, kBlackListSeparator);
    for (int i = 0; i < m_choices.size(); ++i) {
        const QString& name = m_choices.at(i);
        auto* box = new QCheckBox(name, ui.widget);
        // A box starts ticked when its exact name is among the parts of the earlier selection, or
        // when that selection is PickList::kAll, which ticks each one.
        box->setChecked(parts.contains(name, Qt::CaseSensitive) || g_androidVersionSelection == PickList::kAll);
        const QPoint at = PickList::position(i, g);
        // 350 wide in the form; the column is 280, and a wider box would lie
        // over its right-hand neighbour and take its clicks.
        PickListFrame::place(box, at.x(), at.y(), g.columnStep - 10, 16);
    }
    const int rows = PickList::rowCount(m_choices.size(), g);
    // At least 299 high, two less than the scroll area's 301; more rows make the widget taller
    // than the area. With two boxes per row, five versions need three rows.
    ui.widget->setMinimumHeight(qMax(301 - 2, g.y + rows * g.rowStep));

    // With no versions the dialog still opens and shows where the list was expected; "确定" then
    // ends in the nothing-chosen message.
    if (m_choices.isEmpty()) {
        ui.label_missing = new QLabel(QStringLiteral("没有可选的安卓版本：未能读取版本列表\n%1")
                                          .arg(QDir::toNativeSeparators(AndroidVersionList::defaultPath())),
                                      ui.widget);
        ui.label_missing->setObjectName(QStringLiteral("label_missing"));
        ui.label_missing->setWordWrap(true);
        ui.label_missing->setGeometry(20, 20, 540, 60);
    }
}

void BlackListWidget::on_pushButton_clicked()
{
    PickListFrame::setAllChecked(ui.widget, true);
}

void BlackListWidget::on_pushButton_2_clicked()
{
    PickListFrame::setAllChecked(ui.widget, false);
}

void BlackListWidget::on_pushButton_3_clicked()
{
    const QStringList checked = PickListFrame::checkedTexts(ui.widget);
    // An empty choice is not handed over: the dialog stays open and selectedText keeps its value.
    if (checked.isEmpty()) {
        PickListFrame::showNothingChosen(QStringLiteral("注意"), QStringLiteral("请至少选择一个"));
        return;
    }
    selectedText = PickList::outcome(checked, PickListFrame::boxes(ui.widget).size(), kBlackListSeparator);
    accept();
}
