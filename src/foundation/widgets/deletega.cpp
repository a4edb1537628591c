/*
 * Draws a button with a given caption in table cells, emits buttonClicked() on a left release over
 * it, and sees to it that the table's model gets a LinkageUploadRule. watchModel() installs the
 * rule directly; failing that, the first paint() for a model without one queues the installation.
 */
#include "foundation/widgets/deletega.h"

#include "foundation/widgets/LinkageUploadRule.h"
#include "foundation/widgets/TableCellPainter.h"

#include <QAbstractItemModel>
#include <QMetaObject>
#include <QPainter>

deletega::deletega(const QString& text, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_text(text)
{
}

void deletega::watchModel(QAbstractItemModel* model)
{
    LinkageUploadRule::install(model);
}

void deletega::paint(QPainter* painter, const QStyleOptionViewItem& option,
                     const QModelIndex& index) const
{
    auto* model = const_cast<QAbstractItemModel*>(index.model());
    if (model && model != m_ruleRequested
        && !model->findChild<LinkageUploadRule*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Remembered so that repaints before the queued call has run do not queue it again.
        m_ruleRequested = model;
        // Never change the model while a view paints it.
        QPointer<QAbstractItemModel> guarded(model);
        // Runs once control is back in the event loop; a model deleted before then takes the
        // pending call with it.
        QMetaObject::invokeMethod(
            model, [guarded] { LinkageUploadRule::install(guarded); }, Qt::QueuedConnection);
    }

    const QRect rect = tablecell::buttonRect(option.rect);
    painter->save();
    tablecell::fillSelection(painter, option, tablecell::selectionColor());
    tablecell::drawFrame(painter, rect);
    tablecell::drawButtonFace(painter, rect, m_text);
    painter->restore();
}

QWidget* deletega::createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Without an editor the view cannot open a text field over the button.
    return nullptr;
}

bool deletega::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                           const QModelIndex& index)
{
    if (index.isValid() && tablecell::isLeftReleaseIn(event, tablecell::buttonRect(option.rect)))
        emit buttonClicked(index, m_text);
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
