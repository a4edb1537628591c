/*
 * Paints the records table's action cells as push buttons. The column number alone decides:
 * buttonText gives a caption or an empty string, and paint hands the cell to QItemDelegate on
 * empty. The buttons are only drawn, so no widget exists per row and clicks arrive as ordinary
 * cell clicks.
 */
#include "jobs/hardening/FastenHistoryDelegage.h"

#include <QApplication>
#include <QStyleOptionButton>

FastenHistoryDelegage::FastenHistoryDelegage(QObject* parent)
    : QItemDelegate(parent)
{
}

QString FastenHistoryDelegage::buttonText(int column)
{
    switch (column) {
    case 5: return QStringLiteral("下载");
    case 6: return QStringLiteral("设置");
    case 7: return QStringLiteral("删除");
    case 8: return QStringLiteral("重新制作");
    default: return QString();
    }
}

void FastenHistoryDelegage::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QString text = buttonText(index.column());
    if (text.isEmpty()) {
        QItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionButton button;
    // Leaves a margin inside the cell: 100 by 30 pixels gives a button of 88 by 24.
    button.rect = option.rect.adjusted(6, 3, -6, -3);
    button.text = text;
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    button.fontMetrics = option.fontMetrics;
    QApplication::style()->drawControl(QStyle::CE_PushButton, &button, painter);
}
