/*
 * Paints a framed picture with a word beside it and emits buttonClicked() when the left button is
 * released inside the frame. paint() and editorEvent() both use frameRect(), so the visible frame
 * and the area that reacts stay the same.
 */
#include "foundation/widgets/deletedelegate.h"

#include "foundation/widgets/TableCellPainter.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

namespace {

// Goes through the pixmap cache so that repainting many cells does not load the file each time; an
// entry the cache has dropped is loaded again.
QPixmap deletePicture()
{
    QPixmap pixmap;
    if (!QPixmapCache::find(deletedelegate::picturePath(), &pixmap)) {
        pixmap.load(deletedelegate::picturePath());
        QPixmapCache::insert(deletedelegate::picturePath(), pixmap);
    }
    return pixmap;
}

} // namespace

deletedelegate::deletedelegate(QObject* parent)
    : QItemDelegate(parent)
{
}

void deletedelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const
{
    if (!index.isValid())
        return;
    painter->save();
    tablecell::drawFrame(painter, frameRect(option.rect));
    painter->setPen(QPen(QBrush(Qt::black), 3));
    // Unwrapped: in a narrow cell the second character would fall below the
    // first and out of sight.
    QTextOption unwrapped;
    unwrapped.setWrapMode(QTextOption::NoWrap);
    painter->drawText(QRectF(option.rect.adjusted(45, 8, -25, -8)), buttonText(), unwrapped);
    // In a cell 120 wide the picture is centred in the left 65 pixels, and the word above starts
    // at x = 45.
    QApplication::style()->drawItemPixmap(painter, option.rect.adjusted(0, 2, -55, -2), Qt::AlignCenter,
                                          deletePicture());
    painter->restore();
}

bool deletedelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                 const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (index.isValid() && tablecell::isLeftReleaseIn(event, frameRect(option.rect)))
        emit buttonClicked(index, buttonText());
    return QItemDelegate::editorEvent(event, model, option, index);
}
