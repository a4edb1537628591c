/*
 * Shows a row's state as a button or a coloured label and turns a click on the button into the
 * confirmation of that row. Press and release are paired through a remembered index, which the
 * painting also uses to draw the button sunken. A completed click walks through checks and
 * dialogs, any of which can end it early. Only the last dialog moves the row to the waiting state;
 * the merge itself is not started here.
 */
#include "integration/merge/PackConfirmDelegate.h"

#include "foundation/widgets/TableCellPainter.h"
#include "foundation/widgets/msg_box_widget.h"
#include "integration/merge/OverlayFolder.h"
#include "integration/merge/PackConfirmDialog.h"
#include "integration/merge/PackOrienDelegate.h"
#include "integration/merge/PackOverlayDialog.h"
#include "integration/merge/PackRow.h"
#include "integration/merge/remind.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace {

QRect buttonRect(const QRect& cell)
{
    // Only the drawing is inset, a 120x40 cell giving a 100x32 button; clicks count on the whole
    // cell.
    return cell.adjusted(10, 4, -10, -4);
}

int information(const QString& text)
{
    return msg_box_information(text, QMessageBox::Ok, 500, 300);
}

int warning(const QString& text)
{
    return msg_box_warning(text, QMessageBox::Ok, 500, 300);
}

} // namespace

PackConfirmDelegate::PackConfirmDelegate(QObject* parent)
    : QItemDelegate(parent)
{
}

QString PackConfirmDelegate::stateText(int state)
{
    switch (state) {
    case PackState::Unconfirmed:
        return QStringLiteral("开始集成");
    case PackState::Waiting:
        return QStringLiteral("等待集成");
    case PackState::Merging:
        return QStringLiteral("集成中");
    case PackState::Merged:
        return QStringLiteral("集成完成");
    case PackState::MergeFailed:
        return QStringLiteral("集成失败");
    case PackState::Signing:
        return QStringLiteral("签名中");
    case PackState::Signed:
        return QStringLiteral("签名成功");
    case PackState::SignFailed:
        return QStringLiteral("签名失败");
    case PackState::Forbidden:
        return QStringLiteral("禁止集成");
    default:
        return QStringLiteral("未知状态");
    }
}

QColor PackConfirmDelegate::stateColor(int state)
{
    switch (state) {
    case PackState::MergeFailed:
    case PackState::SignFailed:
    case PackState::Forbidden:
        return QColor(255, 0, 0);
    case PackState::Signed:
        return QColor(0, 238, 118);
    // Covers the waiting and running states, a finished merge and unknown values.
    default:
        return QColor(0, 120, 215);
    }
}

void PackConfirmDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid())
        return;
    // Narrowed to a signed byte, so a stored 255 is read as -1. The click handler reads the state
    // in the same way, which keeps the button shown and the click accepted in step.
    const int state = static_cast<qint8>(index.data().toInt());
    if (state == PackState::Unconfirmed) {
        tablecell::fillPaletteHighlight(painter, option);
        tablecell::drawButtonFace(painter, buttonRect(option.rect), stateText(state),
                                  m_pressed == index ? QStyle::State_Enabled | QStyle::State_Sunken
                                                     : QStyle::State_Enabled);
        return;
    }
    painter->save();
    painter->fillRect(option.rect, stateColor(state));
    painter->setPen(Qt::white);
    painter->drawText(option.rect, Qt::AlignCenter, stateText(state));
    painter->restore();
}

bool PackConfirmDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index)
{
    if (!index.isValid())
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Kept as a persistent index, so it follows its row when others are inserted or removed
        // before the release, and turns invalid if the row itself goes.
        if (option.rect.contains(mouse->pos()))
            m_pressed = index;
    } else if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Pressing in one cell and releasing in another is not a click.
        const bool clicked = m_pressed == index && option.rect.contains(mouse->pos());
        // Cleared before the row is confirmed, because the dialogs there run their own event loops
        // and a repaint meanwhile would show the button still sunken.
        m_pressed = QPersistentModelIndex();
        // The state is read again on release, as it may have changed since the press.
        if (clicked && static_cast<qint8>(index.data().toInt()) == PackState::Unconfirmed)
            confirmRow(model, index.row());
    }
    // Returned after a click as well, so the view goes on with its own handling of the event.
    return false;
}

void PackConfirmDelegate::confirmRow(QAbstractItemModel* model, int row)
{
    const auto cell = [model, row](int column) { return model->index(row, column); };
    const int chid = cell(PackColumn::Chid).data().toInt();
    const QString apkPath = cell(PackColumn::FileName).data().toString();
    const QString clientChid = cell(PackColumn::ClientChid).data().toString();
    const int orientation = static_cast<qint8>(cell(PackColumn::Orientation).data().toInt());

    // An empty path or a folder fails here too.
    if (!QFileInfo(apkPath).isFile()) {
        information(QStringLiteral("原始APK包不存在"));
        return;
    }
    if (clientChid.isEmpty()) {
        information(QStringLiteral("ClientChID未配置"));
        return;
    }
    const QString folder = OverlayFolder::rowDir(chid, clientChid);
    // Zero marks a row whose overlay has not been confirmed yet. Any other value skips the
    // resource dialog and goes on to the folder check.
    if (static_cast<qint8>(cell(PackColumn::Overlay).data().toInt()) == 0) {
        // Called without refresh, so a folder from an earlier try is kept as it is.
        const OverlayFolder::Failure failure = OverlayFolder::prepare(chid, clientChid);
        if (failure != OverlayFolder::None) {
            warning(OverlayFolder::failureText(failure));
            return;
        }
        information(QStringLiteral("当前你的背景图资源还未配置,请点击右下角的确定按钮进行配置,配置好后,保存在进行集成"));
        PackOverlayDialog dialog;
        dialog.setOverlayFolder(folder, chid);
        // Cancelling leaves the flag at 0, so the next click opens this dialog again.
        if (dialog.exec() != QDialog::Accepted)
            return;
        model->setData(cell(PackColumn::Overlay), 1, Qt::EditRole);
        model->setData(cell(PackColumn::Version), dialog.m_mv_version, Qt::EditRole);
        model->setData(cell(PackColumn::ShowMode), dialog.m_show_mode, Qt::EditRole);
    }
    // Needed even when the flag is set, since the folder may have been removed after it was
    // configured.
    if (!QFileInfo(folder).isDir()) {
        warning(QStringLiteral("Overlay目录不存在"));
        return;
    }
    // Declining the region ends the confirmation but leaves the overlay flag set, so the next
    // click comes straight back to this point.
    if (!remind::confirmRegion(cell(PackColumn::Region).data().toString()))
        return;

    PackConfirmDialog summary;
    summary.setValues(apkPath, clientChid, PackOrienDelegate::orientationText(orientation), chid);
    // Accepting makes the row waiting, after which the button is gone and clicks do nothing.
    // Refusing resets the overlay flag, so the next click goes through the resource dialog again;
    // the version and scale mode already stored stay in the row.
    if (summary.exec() == QDialog::Accepted)
        model->setData(cell(PackColumn::State), PackState::Waiting, Qt::EditRole);
    else
        model->setData(cell(PackColumn::Overlay), 0, Qt::EditRole);
}
