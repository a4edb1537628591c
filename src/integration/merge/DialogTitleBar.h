#pragma once

#include "foundation/widgets/TitleBar.h"

#include <QImage>

// The title bar of the integration page's frameless dialogs: the console's
// icon and the title, close button only, and no taller than its 30 pixels
// however the dialog's layout hands out its height.
inline TitleBar* dialogTitleBar(const QString& title)
{
    auto* bar = new TitleBar(QImage(QStringLiteral(":/ui_image/mv.png")), title, true, 30, 30);
    bar->setFixedHeight(30);
    return bar;
}
