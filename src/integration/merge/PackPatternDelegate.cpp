/*
 * Offers combo boxes for three table columns while a row may still be edited. The choices are
 * built from the account's login values, the box opens on the row's current text, and closing it
 * writes the chosen text back to the model. For the type column each choice also carries a code as
 * item data; it decides between equal texts on opening and is stored in the row together with the
 * text.
 */
#include "integration/merge/PackPatternDelegate.h"

#include "foundation/LoginValues.h"
#include "integration/merge/PackMetaDelegate.h"
#include "integration/merge/PackModel.h"

#include <QComboBox>

PackPatternDelegate::PackPatternDelegate(int lvl, QObject* parent)
    : QItemDelegate(parent)
    , m_lvl(lvl)
{
}

QList<PackPatternDelegate::Entry> PackPatternDelegate::entries(int column)
{
    switch (column) {
    case PackColumn::CrashLog:
        return {{QStringLiteral("是"), {}}, {QStringLiteral("否"), {}}};
    case PackColumn::Region: {
        QList<Entry> regions;
        // A main_chid of 799999 gets three regions with 国内 first, 800000 only the two others. A
        // value that is not a number reads as 0 and so counts as domestic.
        if (loginValue(QStringLiteral("main_chid")).toInt() < PackTexts::OverseasChidFrom)
            regions.append({PackTexts::Domestic, {}});
        regions.append({PackTexts::Overseas, {}});
        regions.append({PackTexts::Taiwan, {}});
        return regions;
    }
    case PackColumn::Type: {
        QList<Entry> types;
        // The switches add up: with both on there are five entries, "UE4虚幻" at positions 2 and 4
        // with codes "1" and "0". With neither on the box has no entries.
        if (loginValue(QStringLiteral("subpack")) == QLatin1String("1")) {
            for (const QString& text : {QStringLiteral("unity分包"), QStringLiteral("cocos分包"), QStringLiteral("UE4虚幻")})
                types.append({text, QStringLiteral("1")});
        }
        if (loginValue(QStringLiteral("mhot")) == QLatin1String("1")) {
            for (const QString& text : {QStringLiteral("大包"), QStringLiteral("UE4虚幻")})
                types.append({text, QStringLiteral("0")});
        }
        return types;
    }
    default:
        return {};
    }
}

QWidget* PackPatternDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                           const QModelIndex& index) const
{
    const int column = index.column();
    if (column != PackColumn::CrashLog && column != PackColumn::Region && column != PackColumn::Type)
        return nullptr;
    if (!PackMetaDelegate::rowEditable(index))
        return nullptr;
    auto* editor = new QComboBox(parent);
    for (const Entry& entry : entries(column)) {
        if (column == PackColumn::Type)
            editor->addItem(entry.text, entry.typeCode);
        else
            editor->addItem(entry.text);
    }
    return editor;
}

void PackPatternDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (!combo)
        return;
    const QString text = index.data(Qt::DisplayRole).toString();
    // "UE4虚幻" stands in both groups: the row's type code tells which one it is.
    QString typeCode;
    if (const auto* model = qobject_cast<const PackModel*>(index.model()); model && index.row() < model->packRowCount())
        typeCode = model->rows().at(index.row()).typeCode;
    int found = -1;
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i) != text)
            continue;
        // The first entry with the right text is the fallback, and a later one replaces it only if
        // its code fits too. With five type entries and a row of "UE4虚幻" and "0", position 2 is
        // noted first, then position 4 wins and ends the search.
        if (found < 0 || combo->itemData(i).toString() == typeCode)
            found = i;
        if (combo->itemData(i).toString() == typeCode)
            break;
    }
    if (found >= 0)
        combo->setCurrentIndex(found);
}

void PackPatternDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (!combo)
        return;
    model->setData(index, combo->currentText(), Qt::EditRole);
    if (index.column() != PackColumn::Type || combo->currentIndex() < 0)
        return;
    // typeCode has no column of its own, so it goes straight into the row record.
    if (auto* packModel = qobject_cast<PackModel*>(model); packModel && index.row() < packModel->packRowCount())
        packModel->rows()[index.row()].typeCode = combo->currentData().toString();
}

void PackPatternDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                               const QModelIndex&) const
{
    // A cell of 120 by 36 gets an editor of 100 by 28.
    editor->setGeometry(option.rect.adjusted(10, 4, -10, -4));
}
