#pragma once

#include <QItemDelegate>
#include <QStringList>

// The delegate of the integration check table: the SDK-version (column 1)
// and orientation (column 2) editors, the start/stop icon (column 5) and the
// delete button (column 6). A row's version and orientation are edited only
// while the row is stopped (its start/stop cell reads "开始").
class ComboxDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit ComboxDelegate(QObject* parent = nullptr);

    // The versions the version editor offers: those of the SDK type of the
    // APK or AAB added last.
    QStringList versionList;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};
