#pragma once

#include <QStandardItemModel>

// The table model of the iOS hot-update page. Column 14 holds each row's
// kind: "1" a channel, "2" the header above a channel's versions, "3" a
// version. The model gives the header and version rows their colours and
// every row its font and centred alignment.
class mhot_model : public QStandardItemModel
{
    Q_OBJECT

public:
    enum Column {
        ClientChIdColumn = 0,
        NameColumn = 1,
        PackageColumn = 2,
        LatestColumn = 4,
        DeleteChannelColumn = 6,
        UploadVersionColumn = 7,
        SettingsColumn = 8,
        OnlineColumn = 9,
        PublishTimeColumn = 10,
        DeleteVersionColumn = 10,
        DownloadVersionColumn = 11,
        ExpandColumn = 12,
        SubchidColumn = 13,
        KindColumn = 14,
        HiddenValueColumn = 15,   // a channel's gamever, a version's download address
        ColumnCount = 16,
    };

    static constexpr const char* kChannelKind = "1";
    static constexpr const char* kHeaderKind = "2";
    static constexpr const char* kVersionKind = "3";

    explicit mhot_model(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Every value is kept as the item's edit data, whatever the role.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The kind of `row` ("1", "2", "3"; empty for none).
    QString rowKind(int row) const;
};
