#pragma once

#include <QItemDelegate>

// Combo-box editors of the columns 闪退日志上报, 发布地区 and 类型 while a row
// is unconfirmed. The type entries carry the code the merge tool gets for
// them (subpackaging "1", hot update "0"), and choosing one sets the row's
// type code with it.
class PackPatternDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit PackPatternDelegate(int lvl, QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    struct Entry {
        QString text;
        QString typeCode;   // type entries only
    };
    // The entries of a column for the account's login values; none for a
    // column without an editor.
    static QList<Entry> entries(int column);

private:
    int m_lvl = 0;
};
