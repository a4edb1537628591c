#pragma once

#include <QStandardItemModel>

// The all-versions table: one model for both levels, where column 0 of each
// row holds its kind (1 channel header, 2 version header, 3 channel,
// 4 version, 5 channel pager, 6 version pager) and the kind decides the look
// of the row's cells.
class AllVersionModel : public QStandardItemModel
{
    Q_OBJECT

public:
    enum RowKind {
        ChannelHeader = 1,
        VersionHeader = 2,
        Channel = 3,
        Version = 4,
        ChannelPager = 5,
        VersionPager = 6,
    };

    explicit AllVersionModel(QObject* parent = nullptr);

    // The kind of `row` (0 when column 0 holds no number).
    int rowKind(int row) const;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};
