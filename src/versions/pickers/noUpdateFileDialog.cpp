/*
 * Builds a read-only window with one label for each name in g_excludedFileList, in two columns
 * inside a scroll area. The constructor does all the work: it creates the scroll area, passes the
 * dialog to PickListFrame::install() and then fills the contents widget. The list is read once, so
 * a later change to it shows only in a newly built dialog.
 */
#include "versions/pickers/noUpdateFileDialog.h"

#include "versions/pickers/PickList.h"
#include "versions/pickers/PickListFrame.h"
#include "versions/pickers/PickListHandOver.h"

#include <QDebug>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QScrollArea>

#include <vector>

noUpdateFileDialog::noUpdateFileDialog(QWidget* parent)
    : QDialog(parent)
{
    setupForm();
    PickListFrame::install(this, QStringLiteral("不更新文件列表"));
    // Comes after setupForm(), since the labels are children of the contents widget created there.
    buildLabels();
}

void noUpdateFileDialog::setupForm()
{
    setObjectName(QStringLiteral("noUpdateFileDialog"));
    setWindowTitle(QStringLiteral("Dialog"));
    resize(579, 219);

    ui.scrollArea = new QScrollArea(this);
    ui.scrollArea->setObjectName(QStringLiteral("scrollArea"));
    ui.scrollArea->setGeometry(40, 30, 491, 161);
    ui.scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ui.scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The area fits the contents to its viewport, but not below their minimum size, so the minimum
    // set in buildLabels() decides how far one can scroll.
    ui.scrollArea->setWidgetResizable(true);
    ui.scrollAreaWidgetContents = new QWidget;
    ui.scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    ui.scrollAreaWidgetContents->setGeometry(0, 0, 550, 3000);
    ui.scrollArea->setWidget(ui.scrollAreaWidgetContents);
}

void noUpdateFileDialog::buildLabels()
{
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(11);
    font.setWeight(40);
    const QFontMetrics metrics(font);

    std::vector<QLabel*> labels;
    for (const QString& file : PickList::texts(g_excludedFileList)) {
        qDebug().noquote() << "file_str" << file;
        auto* label = new QLabel(file, ui.scrollAreaWidgetContents);
        label->setFont(font);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        labels.push_back(label);
    }

    // Two to a row, rows 40 apart. A name longer than its 140 pixels widens
    // its column instead of being cut; the second column starts where the
    // first ends (at 250 at the least), not 350 to the right, where the
    // 491-pixel area showed it only half.
    int leftWidth = 140;
    int rightWidth = 140;
    for (size_t i = 0; i < labels.size(); ++i) {
        int& width = (i % 2 == 0) ? leftWidth : rightWidth;
        width = qMax(width, metrics.horizontalAdvance(labels[i]->text()) + 4);
    }
    const int height = qMax(16, metrics.height());
    // The left column starts at 20 and keeps a gap of 30: a width of 140 gives 190, raised to 250;
    // a width of 300 gives 350.
    const int rightX = qMax(250, 20 + leftWidth + 30);
    for (size_t i = 0; i < labels.size(); ++i) {
        const int row = int(i / 2);
        const bool left = i % 2 == 0;
        labels[i]->setGeometry(left ? 20 : rightX, 20 + row * 40, left ? leftWidth : rightWidth, height);
        labels[i]->show();
    }
    // Rounds up, so that an odd last name gets its row: 3 files give 2 rows and a minimum height
    // of 100.
    const int rows = int((labels.size() + 1) / 2);
    ui.scrollAreaWidgetContents->setMinimumSize(qMax(550, rightX + rightWidth + 20), 20 + rows * 40);
}
