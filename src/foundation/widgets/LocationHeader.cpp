/*
 * Builds a row of an icon label and a text label, kept to the left by a trailing stretch.
 */
#include "foundation/widgets/LocationHeader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>

QHBoxLayout* addLocationHeader(const QString& text)
{
    auto* marker = new QLabel;
    marker->setObjectName(QStringLiteral("locationMarker"));
    marker->setPixmap(QPixmap(QStringLiteral(":/ui_image/pos.png")));

    auto* location = new QLabel;
    location->setObjectName(QStringLiteral("locationText"));
    location->setFont(QFont(QStringLiteral("微软雅黑"), 10));
    // AutoText lets the label judge by content: text with tags is drawn as markup, other text as
    // plain.
    location->setTextFormat(Qt::AutoText);
    location->setText(text);

    auto* layout = new QHBoxLayout;
    layout->addWidget(marker);
    layout->addWidget(location);
    layout->addStretch();
    return layout;
}
