#include "ios/hotupdate/IosDialogFrame.h"

#include "foundation/widgets/TitleBar.h"

#include <QDialog>
#include <QImage>
#include <QPalette>
#include <QVBoxLayout>

namespace {
constexpr int kTitleBarHeight = 30;
}

TitleBar* IosDialogFrame::install(QDialog* dialog, const QString& title, int width, int height)
{
    dialog->setWindowFlags(dialog->windowFlags() | Qt::FramelessWindowHint);
    dialog->setFixedSize(width, height);
    dialog->setAutoFillBackground(true);
    QPalette background = dialog->palette();
    background.setBrush(QPalette::All, QPalette::Window, QBrush(QColor(216, 222, 228)));
    dialog->setPalette(background);

    auto* bar = new TitleBar(QImage(QStringLiteral(":/ui_image/mv.png")), title, true, kTitleBarHeight,
                             kTitleBarHeight);
    bar->setObjectName(QStringLiteral("titleBar"));
    // The layout holds only the bar; its bottom margin keeps the bar at the
    // top, and the form's widgets keep their own places below it.
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, height - kTitleBarHeight);
    layout->setSpacing(0);
    layout->addWidget(bar);
    return bar;
}
