/*
 * Shows a fixed list of regions as check boxes laid straight onto the dialog, without a scroll
 * area. setupForm makes the boxes in the order of regionNames, and regionBoxes finds them again
 * among the dialog's children in that same order. Pre-checking, the two bulk buttons and OK all go
 * through regionBoxes, so the boxes are the one place the choice is held. preCheck has to follow
 * setupForm, since it needs the boxes to exist.
 */
#include "versions/pickers/RegionWidget.h"

#include "versions/pickers/PickList.h"
#include "versions/pickers/PickListFrame.h"
#include "versions/pickers/PickListHandOver.h"

#include <QCheckBox>
#include <QPushButton>

namespace {

// Box i of the form: four to a row for the first four rows, then three.
QPoint regionPosition(int index)
{
    // Index 15 gives (20 + 3 * 130, 80 + 3 * 30) = (410, 170), the end of the fourth row.
    if (index < 16)
        return QPoint(20 + (index % 4) * 130, 80 + (index / 4) * 30);
    // Index 16 starts the three-column part at (20, 200); index 33 has rest 17 and lands at (280,
    // 350), which still fits the dialog's height of 386.
    const int rest = index - 16;
    return QPoint(20 + (rest % 3) * 130, 200 + (rest / 3) * 30);
}

} // namespace

const QStringList& RegionWidget::regionNames()
{
    // Built once on first use, so the returned reference stays valid. The order sets both the
    // place of each box and the order of the outcome. kRegionCount must equal the number of names:
    // with a 35th name added here alone, any 34 checked would read "全部".
    static const QStringList names {
        QStringLiteral("安徽"), QStringLiteral("黑龙江"), QStringLiteral("宁夏"), QStringLiteral("新疆"),
        QStringLiteral("澳门"), QStringLiteral("河南"), QStringLiteral("青海"), QStringLiteral("香港"),
        QStringLiteral("北京"), QStringLiteral("湖北"), QStringLiteral("山西"), QStringLiteral("云南"),
        QStringLiteral("重庆"), QStringLiteral("湖南"), QStringLiteral("山东"), QStringLiteral("浙江"),
        QStringLiteral("福建"), QStringLiteral("海南"), QStringLiteral("四川"),
        QStringLiteral("广东"), QStringLiteral("吉林"), QStringLiteral("陕西"),
        QStringLiteral("贵州"), QStringLiteral("江苏"), QStringLiteral("上海"),
        QStringLiteral("甘肃"), QStringLiteral("江西"), QStringLiteral("台湾"),
        QStringLiteral("广西"), QStringLiteral("辽宁"), QStringLiteral("天津"),
        QStringLiteral("河北"), QStringLiteral("内蒙古"), QStringLiteral("西藏"),
    };
    return names;
}

RegionWidget::RegionWidget(QWidget* parent)
    : QDialog(parent)
{
    setupForm();
    PickListFrame::install(this, QStringLiteral("选择区域"));
    preCheck();
}

void RegionWidget::setupForm()
{
    setObjectName(QStringLiteral("RegionWidget"));
    setWindowTitle(QStringLiteral("Dialog"));
    resize(480, 386);

    ui.pushButton_all = PickListFrame::formButton(this, "pushButton_all", QStringLiteral("全部"), QRect(20, 40, 51, 23));
    ui.pushButton_clear = PickListFrame::formButton(this, "pushButton_clear", QStringLiteral("取消"), QRect(90, 40, 51, 23));
    ui.pushButton_ok = PickListFrame::formButton(this, "pushButton_ok", QStringLiteral("确定"), QRect(160, 40, 51, 23));

    const QStringList& names = regionNames();
    for (int i = 0; i < names.size(); ++i) {
        // The dialog is the direct parent, which regionBoxes relies on to find the box.
        auto* box = new QCheckBox(names.at(i), this);
        box->setObjectName(QStringLiteral("checkBox_%1").arg(i + 1));
        const QPoint at = regionPosition(i);
        // 71 wide, or as wide as the name needs in the face at hand, within
        // its column and the dialog.
        const int wanted = qMax(71, box->sizeHint().width());
        // In the fourth column x is 410, so the width is capped at 480 - 410 - 1 = 69; further
        // left the cap is 120, which leaves a gap of 10 to the next column.
        PickListFrame::place(box, at.x(), at.y(), qMin(wanted, qMin(120, width() - at.x() - 1)), 16);
    }
    QMetaObject::connectSlotsByName(this);
}

QList<QCheckBox*> RegionWidget::regionBoxes() const
{
    QList<QCheckBox*> boxes;
    // Looks at direct children, so a check box nested deeper in another widget would not be
    // counted.
    for (QObject* child : children()) {
        if (auto* box = qobject_cast<QCheckBox*>(child))
            boxes.append(box);
    }
    return boxes;
}

// Unlike PickList::isPreChecked, this doesn't split the text, and "全部" has to be the entire
// selection. An empty selection checks nothing.
void RegionWidget::preCheck()
{
    // The region text is tested as a whole: a region name anywhere in it
    // checks its box ("北京市" checks 北京).
    for (QCheckBox* box : regionBoxes())
        box->setChecked(g_regionSelection.contains(box->text(), Qt::CaseSensitive) || g_regionSelection == PickList::kAll);
}

void RegionWidget::on_pushButton_all_clicked()
{
    for (QCheckBox* box : regionBoxes())
        box->setChecked(true);
}

void RegionWidget::on_pushButton_clear_clicked()
{
    for (QCheckBox* box : regionBoxes())
        box->setChecked(false);
}

void RegionWidget::on_pushButton_ok_clicked()
{
    QStringList checked;
    for (QCheckBox* box : regionBoxes()) {
        if (box->isChecked())
            checked.append(box->text());
    }
    // Assigned before the empty test, so pressing OK with nothing checked also clears
    // selectedText.
    selectedText = PickList::outcome(checked, kRegionCount, QStringLiteral("+"));
    if (checked.isEmpty()) {
        PickListFrame::showNothingChosen(QStringLiteral("提示"), QStringLiteral("请至少选择一个!"));
        return;
    }
    accept();
}
