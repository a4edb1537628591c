/*
 * Draws and edits the cells of a table by column number. Painting gives the start column an icon
 * and the delete column a push-button look, and leaves the other columns to QItemDelegate. Editing
 * is offered in columns 1 and 2 as a combo box. The text of the start column ties the two halves
 * together, as it picks the icon and also decides whether an editor may open in that row.
 */
#include "integration/check/ComboxDelegate.h"

#include "foundation/widgets/MsgDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionButton>

namespace {
constexpr int kStartColumn = 5;
constexpr int kDeleteColumn = 6;
} // namespace

ComboxDelegate::ComboxDelegate(QObject* parent)
    : QItemDelegate(parent)
{
}

void ComboxDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.column() == kStartColumn) {
        drawBackground(painter, option, index);
        // Only the exact text picks the start icon; an empty cell or any other text gets the stop
        // icon.
        const bool start = index.data().toString() == QStringLiteral("开始");
        const QPixmap icon(start ? QStringLiteral(":/ui_image/start.png") : QStringLiteral(":/ui_image/stop.png"));
        if (!icon.isNull()) {
            // Width and height are capped separately, so a 40x40 icon in a 60x30 cell is drawn as
            // 40x30, squeezed rather than scaled evenly.
            QRect target(QPoint(0, 0), icon.size().boundedTo(option.rect.size()));
            target.moveCenter(option.rect.center());
            painter->drawPixmap(target, icon);
        }
        return;
    }
    if (index.column() == kDeleteColumn) {
        drawBackground(painter, option, index);
        const QRect frame = option.rect.adjusted(6, 3, -6, -3);
        painter->save();
        painter->setPen(QPen(QColor(111, 126, 149), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->drawRect(frame);
        painter->restore();
        QStyleOptionButton button;
        button.rect = frame;
        button.text = QStringLiteral("删除");
        button.state = QStyle::State_Enabled;
        button.fontMetrics = option.fontMetrics;
        QApplication::style()->drawControl(QStyle::CE_PushButton, &button, painter);
        return;
    }
    QItemDelegate::paint(painter, option, index);
}

QWidget* ComboxDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    if (index.column() != 1 && index.column() != 2)
        return nullptr;
    // Both editable columns depend on this sibling cell. A null editor tells the view that there
    // is nothing to edit.
    if (index.sibling(index.row(), kStartColumn).data().toString() == QStringLiteral("停止")) {
        show_error_box(nullptr, QStringLiteral("错误"), QStringLiteral("配置确认,无法修改"), QMessageBox::Ok);
        return nullptr;
    }
    auto* editor = new QComboBox(parent);
    if (index.column() == 1)
        editor->addItems(versionList);
    else
        editor->addItems({QStringLiteral("landscape"), QStringLiteral("portrait")});
    return editor;
}

void ComboxDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                          const QModelIndex&) const
{
    editor->setGeometry(option.rect.adjusted(10, 4, -10, -4));
}
