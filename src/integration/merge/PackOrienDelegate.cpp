/*
 * Shows an orientation code as text plus icon and lets it be changed through a combo box. paint()
 * and the editor share orientationText(), so cell and list use the same words. The code itself
 * travels as the user data of the combo entries, from the model in setEditorData() and back in
 * setModelData().
 */
#include "integration/merge/PackOrienDelegate.h"

#include "integration/merge/PackMetaDelegate.h"

#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

PackOrienDelegate::PackOrienDelegate(QObject* parent)
    : QItemDelegate(parent)
{
}

QString PackOrienDelegate::orientationText(int value)
{
    return value == 1 ? QStringLiteral("竖屏") : QStringLiteral("横屏");
}

void PackOrienDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid())
        return;
    const bool portrait = static_cast<qint8>(index.data().toInt()) == 1;
    // The highlight is the background, so it is drawn before text and icon.
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, option.palette.highlight());

    const QStyle* style = QApplication::style();
    style->drawItemText(painter, option.rect, Qt::AlignHCenter | Qt::AlignVCenter, option.palette, true,
                        orientationText(portrait ? 1 : 0));

    const QPixmap icon = portrait
        ? QPixmap(QStringLiteral(":/ui_image/portrait.png")).scaled(10, 20, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        : QPixmap(QStringLiteral(":/ui_image/landscape.png")).scaled(20, 10, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const int inset = portrait ? 25 : 20;
    // The text is centred in the cell while the icon starts at the inset. In a cell 100 pixels
    // wide, the portrait icon covers 25 to 34 and the landscape icon 20 to 39.
    const QRect iconRect = option.rect.adjusted(inset, 0, -inset, 0);
    style->drawItemPixmap(painter, iconRect, Qt::AlignLeft | Qt::AlignVCenter, icon);
}

QWidget* PackOrienDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // A confirmed row gets no editor; rowEditable() has told the user why.
    if (!PackMetaDelegate::rowEditable(index))
        return nullptr;
    auto* editor = new QComboBox(parent);
    editor->addItem(orientationText(0), 0);
    editor->addItem(orientationText(1), 1);
    return editor;
}

void PackOrienDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (!combo)
        return;
    const int found = combo->findData(int(static_cast<qint8>(index.data().toInt())), Qt::UserRole);
    // Only 0 and 1 have an entry. With another value the combo stays on its first entry,
    // landscape, which is also what paint() shows for it.
    if (found >= 0)
        combo->setCurrentIndex(found);
}

void PackOrienDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        model->setData(index, combo->currentData(Qt::UserRole), Qt::EditRole);
}

void PackOrienDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                             const QModelIndex&) const
{
    editor->setGeometry(option.rect.adjusted(10, 4, -10, -4));
}
