/*
 * Gives the pickers their common window frame, buttons, scroll area and box handling. The
 * functions keep no state: they work on the dialog or content widget passed in, and the boxes are
 * found anew from the content's children on each call. Widgets placed by hand stay out of the
 * layout that install sets, so it doesn't move them.
 */
#include "versions/pickers/PickListFrame.h"

#include "foundation/widgets/MsgDialog.h"
#include "foundation/widgets/TitleBar.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QMessageBox>
#include <QRadioButton>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

TitleBar* PickListFrame::newTitleBar(const QString& title)
{
    // Has no parent yet; the caller must add it to a layout, which gives it to the dialog.
    return new TitleBar(QImage(QStringLiteral(":/ui_image/mv.png")), title, true, 30, 30);
}

QVBoxLayout* PickListFrame::install(QDialog* dialog, const QString& title)
{
    // Changing window flags hides a visible widget, so call this before the dialog is shown.
    dialog->setWindowFlags(dialog->windowFlags() | Qt::FramelessWindowHint);
    auto* layout = new QVBoxLayout;
    layout->addWidget(newTitleBar(title));
    layout->addStretch();
    layout->setContentsMargins(0, 0, 0, 0);
    dialog->setLayout(layout);
    return layout;
}

QList<QAbstractButton*> PickListFrame::boxes(const QWidget* content)
{
    QList<QAbstractButton*> result;
    // A null content yields no boxes, so the two functions below then do nothing or return an
    // empty list.
    if (!content)
        return result;
    // Children come in creation order unless one is raised or lowered; doing that to a box would
    // change the order of the outcome.
    for (QObject* child : content->children()) {
        if (qobject_cast<QCheckBox*>(child) || qobject_cast<QRadioButton*>(child))
            result.append(static_cast<QAbstractButton*>(child));
    }
    return result;
}

void PickListFrame::setAllChecked(const QWidget* content, bool checked)
{
    for (QAbstractButton* box : boxes(content))
        box->setChecked(checked);
}

QStringList PickListFrame::checkedTexts(const QWidget* content)
{
    QStringList texts;
    for (QAbstractButton* box : boxes(content)) {
        if (box->isChecked())
            texts.append(box->text());
    }
    return texts;
}

QScrollArea* PickListFrame::scrollAround(QDialog* dialog, QWidget* content, int x, int y, int width, int height)
{
    auto* area = new QScrollArea(dialog);
    area->setGeometry(x, y, width, height);
    // The content follows the area's width and is as high as its
    // minimum height asks: its boxes all stay reachable.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Moves the content out of the dialog into the area's viewport, and the area owns it from here
    // on.
    area->setWidget(content);
    return area;
}

void PickListFrame::place(QAbstractButton* box, int x, int y, int width, int height)
{
    box->setToolTip(box->text());
    // The hint depends on font and text, so set both before calling. A hint of 19 against a height
    // of 16 gives 19.
    const QSize hint = box->sizeHint();
    box->setGeometry(x, y, width, qMax(height, hint.height()));
}

void PickListFrame::showNothingChosen(const QString& title, const QString& text)
{
    show_information_box(nullptr, title, text, QMessageBox::Ok);
}

QPushButton* PickListFrame::formButton(QDialog* dialog, const char* objectName, const QString& text,
                                       const QRect& geometry)
{
    auto* button = new QPushButton(text, dialog);
    // For dialogs that connect slots by name, this name must match the middle of
    // on_<name>_clicked.
    button->setObjectName(QLatin1String(objectName));
    button->setGeometry(geometry);
    return button;
}
