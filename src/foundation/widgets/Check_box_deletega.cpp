/*
 * Draws a boolean cell as one of four pictures and reports clicks on it. The display role's value
 * picks the resource path, which is also the key in the pixmap cache, so cells and delegates share
 * loaded pictures. A click only emits a signal with the value shown; the model is not changed
 * here.
 */
#include "foundation/widgets/Check_box_deletega.h"

#include "foundation/widgets/TableCellPainter.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

Check_box_deletega::Check_box_deletega(const QString& mode, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_mode(mode)
{
}

QString Check_box_deletega::picturePath(bool checked) const
{
    if (drawsCheckBoxes())
        return checked ? QStringLiteral(":ui_image/check_ok.png") : QStringLiteral(":ui_image/check_cannel.png");
    return checked ? QStringLiteral(":ui_image/radio_on.png") : QStringLiteral(":ui_image/radio_off.png");
}

void Check_box_deletega::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    const QString path = picturePath(index.data(Qt::DisplayRole).toBool());
    QPixmap picture;
    if (!QPixmapCache::find(path, &picture)) {
        picture.load(path);
        QPixmapCache::insert(path, picture);
    }
    painter->save();
    tablecell::fillSelection(painter, option, tablecell::selectionColor());
    // Widens the cell by 7 pixels on each side and cuts 7 off top and bottom: 40 by 30 becomes 54
    // by 16. With no vertical flag the picture starts at the top of that rectangle.
    QApplication::style()->drawItemPixmap(painter, option.rect.adjusted(-7, 7, 7, -7), Qt::AlignHCenter,
                                          picture);
    painter->restore();
}

QWidget* Check_box_deletega::createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const
{
    return nullptr;
}

bool Check_box_deletega::editorEvent(QEvent* event, QAbstractItemModel* model,
                                     const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (index.isValid() && tablecell::isLeftReleaseIn(event, option.rect))
        emit checkClicked(index, index.data(Qt::DisplayRole).toBool());
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
