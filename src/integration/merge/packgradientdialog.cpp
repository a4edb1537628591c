/*
 * Edits four gradient colours, each shown as a swatch with a button that opens a colour chooser.
 * m_colors is the working copy: the constructor fills it from the ini, pick() changes one row and
 * repaints it, and only the save button writes it back. The Row enum is the shared index for
 * colours, swatches, captions, button names and ini keys, so their orders must agree.
 */
#include "integration/merge/packgradientdialog.h"

#include "foundation/Helpers.h"
#include "foundation/widgets/Choosers.h"
#include "integration/merge/MergeSettings.h"

#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

packgradientdialog::packgradientdialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("渐变色配置"));
    // Wide enough for the 12-point captions beside the swatches.
    resize(400, 343);

    const QMap<QString, QString> stored = readIniToMap(MergeSettings::path());
    // The grid loop reads keys, captions and buttonNames by the same row number, so each needs an
    // entry for every Row value, in enum order.
    const QStringList keys = MergeSettings::gradientKeys();
    const QStringList captions {QStringLiteral("进度条开始颜色"), QStringLiteral("进度条结束颜色"),
                                QStringLiteral("进度条背景开始"), QStringLiteral("进度条背景结束")};
    const QStringList buttonNames {QStringLiteral("pb_pbar_process_start"), QStringLiteral("pb_pbar_process_end"),
                                   QStringLiteral("pb_pbar_background_start"),
                                   QStringLiteral("pb_pbar_background_end")};

    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(20);
    for (int row = 0; row < RowCount; ++row) {
        auto* label = new QLabel(captions.at(row));
        label->setFont(QFont(QStringLiteral("微软雅黑"), 12));
        label->setMinimumWidth(125);
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        auto* swatch = new QLineEdit;
        // The line edit only displays the colour; disabling it stops the user from typing into it.
        swatch->setEnabled(false);
        swatch->setObjectName(keys.at(row));
        auto* button = new QPushButton(QStringLiteral("选择颜色"));
        // This name is what links the button to its on_..._clicked slot, so renaming one without
        // the other leaves the button dead.
        button->setObjectName(buttonNames.at(row));
        button->setFixedSize(100, 40);
        button->setFont(QFont(QStringLiteral("微软雅黑"), 10));
        grid->addWidget(label, row, 0);
        grid->addWidget(swatch, row, 1);
        grid->addWidget(button, row, 2);
        m_swatches[row] = swatch;
        // A stored text that is not accepted as a colour leaves the row empty, exactly like a
        // missing key. Saving then replaces that text in the ini.
        if (MergeSettings::storedColor(stored.value(keys.at(row))).isValid())
            m_colors[row] = stored.value(keys.at(row)).toLower();
        paintSwatch(row);
    }

    auto* save = new QPushButton(QStringLiteral("保存"));
    save->setObjectName(QStringLiteral("button_save"));
    save->setFixedSize(100, 40);
    save->setFont(QFont(QStringLiteral("微软雅黑"), 10));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addWidget(save, 0, Qt::AlignHCenter);

    // Has to come last: it searches this dialog's children by object name, and the buttons become
    // children only once their layouts are attached to the dialog.
    QMetaObject::connectSlotsByName(this);
}

QStringList packgradientdialog::colors() const
{
    // Returns the working copy, so picks that have not been saved are included.
    return {m_colors[ProcessStart], m_colors[ProcessEnd], m_colors[BackgroundStart], m_colors[BackgroundEnd]};
}

void packgradientdialog::paintSwatch(int row)
{
    // An empty colour clears the style sheet and the swatch falls back to its default look. A row
    // holding "#ff8800" gets "background-color:#ff8800;border-radius:12px ".
    m_swatches[row]->setStyleSheet(m_colors[row].isEmpty()
                                       ? QString()
                                       : QStringLiteral("background-color:") + m_colors[row]
                                             + QStringLiteral(";") + QStringLiteral("border-radius:12px "));
}

void packgradientdialog::pick(int row)
{
    const QColor chosen = choosers::color(MergeSettings::storedColor(m_colors[row]));
    // A cancelled dialog keeps the colour the row had.
    if (!chosen.isValid())
        return;
    // Changes the working copy only; closing the dialog without saving drops the pick.
    m_colors[row] = MergeSettings::colorText(chosen);
    qDebug().noquote() << MergeSettings::gradientKeys().at(row) << m_colors[row];
    paintSwatch(row);
}

void packgradientdialog::on_pb_pbar_process_start_clicked()
{
    pick(ProcessStart);
}

void packgradientdialog::on_pb_pbar_process_end_clicked()
{
    pick(ProcessEnd);
}

void packgradientdialog::on_pb_pbar_background_start_clicked()
{
    pick(BackgroundStart);
}

void packgradientdialog::on_pb_pbar_background_end_clicked()
{
    pick(BackgroundEnd);
}

void packgradientdialog::on_button_save_clicked()
{
    const QStringList keys = MergeSettings::gradientKeys();
    QMap<QString, QString> values;
    // All four keys are written, including rows the user never touched.
    for (int row = 0; row < RowCount; ++row) {
        qDebug().noquote() << keys.at(row) << m_colors[row];
        values.insert(keys.at(row), m_colors[row]);   // empty: written as "0"
    }
    writeIniValues(MergeSettings::path(), values);
    accept();
}
