/*
 * Draws a button in the cell and, on a mouse release over it, takes the row through a chain of
 * modal steps, each of which can end it. Results are written to the model as the chain advances,
 * so a row can stop partway with some columns already filled and its state unchanged. The version
 * arrives by signal while the overlay dialog is open and waits in m_version; the show mode is read
 * from the dialog afterwards.
 */
#include "integration/merge/PackOverlayDelegate.h"

#include "foundation/widgets/TableCellPainter.h"
#include "foundation/widgets/msg_box_widget.h"
#include "integration/merge/OverlayFolder.h"
#include "integration/merge/PackConfirmDialog.h"
#include "integration/merge/PackOrienDelegate.h"
#include "integration/merge/PackOverlayDialog.h"
#include "integration/merge/PackRow.h"
#include "integration/merge/remind.h"

#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace {

// Painting and hit testing both use this rectangle, so the clickable area matches the button
// drawn.
QRect overlayButtonRect(const QRect& cell)
{
    return cell.adjusted(10, 4, -10, -4);
}

void overlayWarning(const QString& text)
{
    msg_box_warning(text, QMessageBox::Ok, 500, 300);
}

} // namespace

PackOverlayDelegate::PackOverlayDelegate(QObject* parent)
    : QItemDelegate(parent)
{
}

void PackOverlayDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid())
        return;
    tablecell::fillPaletteHighlight(painter, option);
    tablecell::drawButtonFace(painter, overlayButtonRect(option.rect), QStringLiteral("资源配置"));
}

QWidget* PackOverlayDelegate::createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const
{
    return nullptr;
}

bool PackOverlayDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonRelease && index.isValid()
        && overlayButtonRect(option.rect).contains(static_cast<QMouseEvent*>(event)->pos()))
        configureRow(model, index.row());
    // Returned for a handled click too, so the view still gives the event its normal treatment.
    return false;
}

void PackOverlayDelegate::slot_mv_version(QString version)
{
    m_version = version;
}

void PackOverlayDelegate::configureRow(QAbstractItemModel* model, int row)
{
    // Makes a new index at each use, so every read sees the model's current value, even after a
    // dialog has been open.
    const auto cell = [model, row](int column) { return model->index(row, column); };
    if (static_cast<qint8>(cell(PackColumn::State).data().toInt()) >= 1) {
        overlayWarning(QStringLiteral("配置已确认无法修改"));
        return;
    }
    const QString clientChid = cell(PackColumn::ClientChid).data().toString();
    const int chid = cell(PackColumn::Chid).data().toInt();
    if (clientChid.isEmpty()) {
        overlayWarning(QStringLiteral("请先设置ClientChID"));
        return;
    }
    // The folder is identified by chid and clientChid, which is why an empty client id is turned
    // away first.
    const OverlayFolder::Failure failure = OverlayFolder::prepare(chid, clientChid);
    if (failure != OverlayFolder::None) {
        overlayWarning(OverlayFolder::failureText(failure));
        return;
    }

    PackOverlayDialog dialog;
    dialog.setOverlayFolder(OverlayFolder::rowDir(chid, clientChid), chid);
    connect(&dialog, &PackOverlayDialog::signal_mv_version, this, &PackOverlayDelegate::slot_mv_version);
    // Cancelling leaves the row's columns as they were, although its folder has been prepared.
    if (dialog.exec() != QDialog::Accepted)
        return;
    model->setData(cell(PackColumn::Overlay), 1, Qt::EditRole);
    // The dialog emits the version before it accepts, and the slot runs directly within that call,
    // so m_version is current here.
    model->setData(cell(PackColumn::Version), m_version, Qt::EditRole);
    model->setData(cell(PackColumn::ShowMode), dialog.m_show_mode, Qt::EditRole);

    // Stopping at the reminder keeps the overlay flag, version and show mode just stored; the
    // state is unchanged, so the button can be used again.
    if (!remind::confirmRegion(cell(PackColumn::Region).data().toString()))
        return;

    PackConfirmDialog summary;
    summary.setValues(cell(PackColumn::FileName).data().toString(), clientChid,
                      PackOrienDelegate::orientationText(static_cast<qint8>(cell(PackColumn::Orientation).data().toInt())),
                      chid);
    // Accepting moves the row to the state in which its cells are locked. Declining takes back the
    // overlay flag only; version and show mode stay.
    if (summary.exec() == QDialog::Accepted)
        model->setData(cell(PackColumn::State), PackState::Waiting, Qt::EditRole);
    else
        model->setData(cell(PackColumn::Overlay), 0, Qt::EditRole);
}
