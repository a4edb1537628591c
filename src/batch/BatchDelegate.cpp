/*
 * Paints the state column itself and leaves all other cells to QItemDelegate. paint() reads the
 * row's state number and file name from the model, has shownText() turn them into words, and draws
 * highlight, text and error picture in that order, each over the one before.
 */
#include "batch/BatchDelegate.h"

#include "batch/BatchModel.h"

#include <QApplication>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>

BatchDelegate::BatchDelegate(QObject* parent)
    : QItemDelegate(parent)
{
}

// The suffix is what follows the last dot, compared with case: "main.12.obb" counts as OBB,
// "main.OBB" shows its state's text.
QString BatchDelegate::shownText(int state, const QString& fileName)
{
    if (QFileInfo(fileName).suffix() == QLatin1String("obb"))
        return QStringLiteral("obb文件");
    return BatchState::text(state);
}

void BatchDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid() || index.column() != BatchModel::State) {
        QItemDelegate::paint(painter, option, index);
        return;
    }
    const QAbstractItemModel* model = index.model();
    const int state = model->index(index.row(), BatchModel::State).data(Qt::EditRole).toInt();
    const QString fileName = model->index(index.row(), BatchModel::FileName).data(Qt::EditRole).toString();

    painter->save();
    if (option.state & QStyle::State_Selected) {
        const QPalette::ColorGroup group =
            (option.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
    }
    painter->restore();

    painter->save();
    // drawItemText() gets no colour role below, so it writes with this pen.
    if (option.state & QStyle::State_Selected)
        painter->setPen(option.palette.color(QPalette::HighlightedText));
    // The alignment the model gives the cell (centred), as the other cells have.
    const QStyleOptionViewItem cell = setOptions(index, option);
    QApplication::style()->drawItemText(painter, option.rect.adjusted(40, 0, 0, 0), int(cell.displayAlignment),
                                        QApplication::palette(), true, shownText(state, fileName));
    painter->restore();

    if (!index.data(Qt::ToolTipRole).toString().isEmpty()) {
        const QPixmap icon = QPixmap(QStringLiteral(":/table_image/error.png"))
                                 .scaled(15, 15, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        // In a cell 200 wide the picture is centred at 75 and the text at 120; the 45 between them
        // is the same at any width.
        QApplication::style()->drawItemPixmap(painter, option.rect.adjusted(10, 0, -60, 0),
                                              Qt::AlignHCenter | Qt::AlignVCenter, icon);
    }
}

QWidget* BatchDelegate::createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const
{
    // With no editor returned, the view opens none.
    return nullptr;
}
