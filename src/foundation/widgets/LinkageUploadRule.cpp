/*
 * Marks waiting rows of an upload table as forbidden when their file name does not suit the
 * choices made. install ties one rule to a model as its child; from then on the model's signals
 * lead through applyToRows to applyToRow, which reads the cells, asks forbids and writes the
 * state. Nothing here turns a forbidden row back to waiting.
 */
#include "foundation/widgets/LinkageUploadRule.h"

#include <QAbstractItemModel>
#include <QFileInfo>
#include <QRegularExpression>

LinkageUploadRule* LinkageUploadRule::install(QAbstractItemModel* model)
{
    if (!model)
        return nullptr;
    // A repeated install returns the rule already there, so the signals are not connected twice.
    if (auto* existing = model->findChild<LinkageUploadRule*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    auto* rule = new LinkageUploadRule(model);
    // Rows that were in the model before the connections were made are checked here.
    rule->applyToAll();
    return rule;
}

LinkageUploadRule::LinkageUploadRule(QAbstractItemModel* model)
    : QObject(model)
    , m_model(model)
{
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                applyToRows(topLeft.row(), bottomRight.row());
            });
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (!parent.isValid())
                    applyToRows(first, last);
            });
    connect(model, &QAbstractItemModel::modelReset, this, &LinkageUploadRule::applyToAll);
    connect(model, &QAbstractItemModel::layoutChanged, this, &LinkageUploadRule::applyToAll);
}

bool LinkageUploadRule::nameIsUnsafe(const QString& filePath)
{
    // The whole file name: a blank or an ideograph after the first dot
    // ("game.v1 final.apk") trips the service just the same.
    static const QRegularExpression unsafe(QStringLiteral("[\\x{4e00}-\\x{9fa5}\\s]"));
    return QFileInfo(filePath).fileName().contains(unsafe);
}

int LinkageUploadRule::choiceMask(bool first, bool second, bool third)
{
    return (first ? 1 : 0) | (second ? 2 : 0) | (third ? 4 : 0);
}

bool LinkageUploadRule::forbids(const QString& filePath, int mask, int state)
{
    // Mask 2 is the second choice alone, and 6 is the second with the third (2 | 4). With the
    // first chosen the mask is odd, and the row is left as it is.
    return (mask == 2 || mask == 6) && state == kWaiting && nameIsUnsafe(filePath);
}

bool LinkageUploadRule::applyToRow(QAbstractItemModel* model, int row)
{
    if (!model || row < 0 || row >= model->rowCount())
        return false;
    auto cell = [model, row](int column) { return model->data(model->index(row, column)); };
    const int mask = choiceMask(cell(FirstChoiceColumn).toBool(), cell(SecondChoiceColumn).toBool(),
                                cell(ThirdChoiceColumn).toBool());
    if (!forbids(cell(PathColumn).toString(), mask, cell(StateColumn).toInt()))
        return false;
    // A model that emits dataChanged from setData brings the rule back to this row; its state is
    // then no longer kWaiting, which ends the recursion.
    return model->setData(model->index(row, StateColumn), kForbidden, Qt::EditRole);
}

void LinkageUploadRule::applyToRows(int first, int last)
{
    if (!m_model)
        return;
    // An empty model gives last as -1, so the loop does not run.
    for (int row = qMax(0, first); row <= last; ++row)
        applyToRow(m_model, row);
}

void LinkageUploadRule::applyToAll()
{
    if (m_model)
        applyToRows(0, m_model->rowCount() - 1);
}
