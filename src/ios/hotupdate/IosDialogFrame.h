#pragma once

#include <QString>

class QDialog;
class QVBoxLayout;
class TitleBar;

// The frame of the iOS dialogs: frameless, a fixed size, the page colour
// rgb(216,222,228) and the console's title bar across the top. The dialog's
// other widgets are its children at fixed places below the bar.
class IosDialogFrame
{
public:
    // Makes `dialog` frameless at `width` x `height` and lays the title bar
    // (":/ui_image/mv.png", dialog mode, 30 high) over its top 30 pixels. The
    // bar's close button rejects the dialog. Returns the bar.
    static TitleBar* install(QDialog* dialog, const QString& title, int width, int height);
};
