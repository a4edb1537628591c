/*
 * Paints table cells according to the role mapped to their column and reports clicks on the
 * buttons it draws. cellFor reads the model and turns an index into a ProgressCell holding kind,
 * text, value and colours; paint and editorEvent both go through it, so what is drawn and what can
 * be clicked follow the same rules. paint hands cells of kind Standard to QItemDelegate and the
 * rest to paintCell, which draws from the finished ProgressCell. The role map is fixed at
 * construction, while row values are read from the model again on each call.
 */
#include "foundation/widgets/progressbar.h"

#include "foundation/widgets/JobState.h"
#include "foundation/widgets/TableCellPainter.h"

#include <QApplication>
#include <QDebug>
#include <QPainter>
#include <QStyleOptionProgressBar>

#include <exception>

namespace {

// The order in which paint asks for the roles.
constexpr int kRoleOrder[] = {0, 1, 7, 2, 3, 4, 5, 8, 6, 9, 10, 11, 12, 13, 14, 15, 16, 17};

// Captions for the roles whose text does not depend on the row. They are exactly the roles that
// reach the default branch of cellFor; a new role in kRoleOrder with neither a case there nor one
// here would get a button without a caption.
QString plainButtonText(int role)
{
    switch (role) {
    case progressbar::ViewRole: return QStringLiteral("查看");
    case progressbar::UploadRole: return QStringLiteral("上传");
    case progressbar::DownloadRole: return QStringLiteral("下载");
    case progressbar::SettingsRole: return QStringLiteral("设置");
    case progressbar::DeleteRole: return QStringLiteral("删除");
    case progressbar::RemakeRole: return QStringLiteral("重新制作");
    case progressbar::SyncRole: return QStringLiteral("同步");
    default: return QString();
    }
}

} // namespace

progressbar::progressbar(const QMap<int, int>& roles, QObject* parent)
    : QItemDelegate(parent)
    , m_roles(roles)
{
}

// Walks kRoleOrder rather than the map, whose keys are sorted, so that order settles a column
// claimed twice: with roles 2 and 7 both on column 5 the answer is 7. constFind is needed because
// value() gives 0 for a missing role, which would look like a claim on column 0.
int progressbar::roleForColumn(int column) const
{
    for (int role : kRoleOrder) {
        const auto it = m_roles.constFind(role);
        if (it != m_roles.constEnd() && it.value() == column)
            return role;
    }
    return -1;
}

// The bar value is cut down to a whole number while the text is made from the fraction: 3 of 8
// gives a ratio of 0.375, a value of 37 and a text made from 37.5. Either output pointer may be
// null.
void progressbar::progressFigures(quint64 done, quint64 total, int* value, QString* text)
{
    // Starting at 100 covers a total of 0, for which the division is skipped.
    float percent = 100.0f;
    if (total != 0) {
        const float ratio = float(done) / float(total);
        percent = ratio * 100.0f;
    }
    // More than the total (a size that changed under us) still reads as full.
    const int barValue = percent >= 100.0f ? 100 : qMax(0, int(percent));
    if (value)
        *value = barValue;
    if (text)
        *text = tablecell::percentText(double(percent)) + QLatin1Char('%');
}

ProgressCell progressbar::cellFor(const QModelIndex& index) const
{
    ProgressCell cell;
    cell.role = roleForColumn(index.column());
    // On a model without this column the sibling is invalid and the kind comes out empty, which
    // matches neither "1" nor "3", so roles 12 to 17 then fall back to Standard.
    const QString kind = index.sibling(index.row(), kKindColumn).data().toString();

    switch (cell.role) {
    case -1:
        cell.kind = ProgressCell::Standard;
        break;
    case ProgressRole: {
        const quint64 done = index.data().toULongLong();
        // With nothing sent, or a value that is no number, the cell stays blank instead of showing
        // an empty bar. A total of 0 therefore counts as complete only once some bytes are
        // reported.
        if (done == 0) {
            cell.kind = ProgressCell::Blank;
            break;
        }
        const quint64 total = index.sibling(index.row(), kTotalColumn).data().toULongLong();
        cell.kind = ProgressCell::ProgressBar;
        progressFigures(done, total, &cell.value, &cell.text);
        break;
    }
    case StateRole:
        cell.kind = ProgressCell::StateText;
        cell.text = jobstate::text(index.data().toInt());
        break;
    case BlankRole3:
    case BlankRole4:
    case BlankRole5:
        cell.kind = ProgressCell::Blank;
        break;
    case DeleteChannelRole:
    case UploadVersionRole:
    case UpdateSettingsRole:
    case OnlineRole:
        // Channel and version rows share the table, so a row of another kind shows the model's own
        // content in this column instead of a button.
        if (kind != QLatin1String("1")) {
            cell.kind = ProgressCell::Standard;
            break;
        }
        cell.kind = ProgressCell::ColouredButton;
        if (cell.role == DeleteChannelRole) {
            cell.text = QStringLiteral("删除渠道");
        } else if (cell.role == UploadVersionRole) {
            cell.text = QStringLiteral("上传新版本");
        } else if (cell.role == UpdateSettingsRole) {
            cell.text = QStringLiteral("更新设置");
        } else {
            // Only the exact text "0" selects the first caption; any other value, an empty one
            // included, gives the second caption in red.
            const bool offline =
                index.sibling(index.row(), kOnlineColumn).data().toString() == QLatin1String("0");
            cell.text = offline ? QStringLiteral("下线") : QStringLiteral("上线");
            cell.redText = !offline;
        }
        break;
    case DeleteVersionRole:
    case DownloadVersionRole:
        if (kind != QLatin1String("3")) {
            cell.kind = ProgressCell::Standard;
            break;
        }
        cell.kind = ProgressCell::ColouredButton;
        cell.pageFill = true;
        cell.text = cell.role == DeleteVersionRole ? QStringLiteral("删除") : QStringLiteral("下载");
        break;
    default:
        cell.kind = ProgressCell::Button;
        cell.text = plainButtonText(cell.role);
        break;
    }
    return cell;
}

void progressbar::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const
{
    // Qt does not support exceptions passing through its event handling, so they end here as a
    // warning.
    try {
        const ProgressCell cell = cellFor(index);
        if (cell.kind == ProgressCell::Standard) {
            QItemDelegate::paint(painter, option, index);
            return;
        }
        // The view goes on to use the same painter for other cells, so pen, brush and font changes
        // must not outlast this one.
        painter->save();
        paintCell(painter, option, index, cell);
        painter->restore();
    } catch (const std::exception& e) {
        qWarning() << "progressbar::paint:" << e.what();
    } catch (...) {
        qWarning() << "progressbar::paint: unknown exception";
    }
}

void progressbar::paintCell(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index, const ProgressCell& cell) const
{
    switch (cell.kind) {
    case ProgressCell::Standard:
    case ProgressCell::Blank:
        return;
    case ProgressCell::ProgressBar: {
        QStyleOptionProgressBar bar;
        // The margins leave a 92 by 24 bar in a cell of 100 by 40.
        bar.rect = option.rect.adjusted(4, 8, -4, -8);
        bar.minimum = 0;
        bar.maximum = 100;
        bar.progress = cell.value;
        bar.text = cell.text;
        bar.textVisible = true;
        bar.textAlignment = Qt::AlignRight;
        bar.state = QStyle::State_Enabled | QStyle::State_Horizontal;
        // The console's blue, whatever selection colour the table was given.
        bar.palette = QApplication::palette();
        bar.palette.setColor(QPalette::All, QPalette::Highlight, QColor(22, 164, 250));
        bar.palette.setColor(QPalette::All, QPalette::HighlightedText, Qt::white);
        bar.fontMetrics = option.fontMetrics;
        // The selection background goes first, because the bar drawn next covers only part of the
        // cell.
        tablecell::fillPaletteHighlight(painter, option);
        QApplication::style()->drawControl(QStyle::CE_ProgressBar, &bar, painter, nullptr);
        const quint64 done = index.data().toULongLong();
        const quint64 total = index.sibling(index.row(), kTotalColumn).data().toULongLong();
        const float ratio = total ? float(done) / float(total) : 1.0f;
        qDebug() << "||| progress" << ratio * 100.0f << ratio;
        return;
    }
    case ProgressCell::StateText:
        tablecell::fillPaletteHighlight(painter, option);
        tablecell::drawCentredText(painter, option.rect, cell.text);
        return;
    case ProgressCell::Button: {
        const QRect rect = tablecell::buttonRect(option.rect);
        tablecell::fillPaletteHighlight(painter, option);
        tablecell::drawFrame(painter, rect);
        tablecell::drawButtonFace(painter, rect, cell.text);
        return;
    }
    case ProgressCell::ColouredButton: {
        const QRect rect = tablecell::buttonRect(option.rect);
        if (cell.pageFill)
            painter->fillRect(option.rect, tablecell::pageColor());
        // A local copy, so that the red caption stays with this button and does not reach the
        // application's palette.
        QPalette palette = QApplication::palette();
        if (cell.redText)
            palette.setColor(QPalette::All, QPalette::ButtonText, Qt::red);
        tablecell::drawFrame(painter, rect);
        tablecell::drawButtonFace(painter, rect, cell.text, QStyle::State_Selected | QStyle::State_Item,
                                  &palette);
        return;
    }
    }
}

// The release is tested against the same buttonRect that paintCell draws in, so a click in the
// cell's margin emits nothing. The cell is worked out anew here, and the base class gets the event
// whether or not a button was hit.
bool progressbar::editorEvent(QEvent* event, QAbstractItemModel* model,
                              const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (tablecell::isLeftReleaseIn(event, tablecell::buttonRect(option.rect))) {
        const ProgressCell cell = cellFor(index);
        if (cell.isButton())
            emit buttonClicked(index, cell.text);
    }
    return QItemDelegate::editorEvent(event, model, option, index);
}
