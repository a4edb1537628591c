#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QDialog;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;
class TitleBar;

// The frame and the box handling the pick-list dialogs share: a frameless
// dialog under the console's title bar, with its boxes placed absolutely
// below the bar in a content widget.
class PickListFrame
{
public:
    // Makes `dialog` frameless and puts the title bar on top, followed by a
    // stretch (the boxes keep their own positions). Returns the new layout.
    static QVBoxLayout* install(QDialog* dialog, const QString& title);
    static TitleBar* newTitleBar(const QString& title);
    // One of the form's push buttons ("全部", "取消", "确定"), placed by the form.
    static QPushButton* formButton(QDialog* dialog, const char* objectName, const QString& text, const QRect& geometry);

    // The check boxes and radio buttons that are direct children of
    // `content`, in the order they were made: the order of the choices.
    static QList<QAbstractButton*> boxes(const QWidget* content);
    static void setAllChecked(const QWidget* content, bool checked);
    static QStringList checkedTexts(const QWidget* content);

    // A scroll area, child of `dialog`, that shows `content` at the area's
    // width; the content's minimum height sets how far it scrolls.
    static QScrollArea* scrollAround(QDialog* dialog, QWidget* content, int x, int y, int width, int height);

    // Places a box at (x, y), at least `width` x `height` and never lower than
    // its text needs, so that no face cuts a text off vertically. The full
    // text goes into the tool tip, for a text wider than its column.
    static void place(QAbstractButton* box, int x, int y, int width, int height);

    // The notice of OK with nothing checked.
    static void showNothingChosen(const QString& title, const QString& text);
};
