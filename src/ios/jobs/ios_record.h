#pragma once

#include "foundation/widgets/item_data.h"
#include "ios/jobs/IosRecordPage.h"

#include <QModelIndex>
#include <QVector>

// The iOS subpackage records page (IOS分包 > 分包记录): the account's
// subpackaging jobs, twenty a page, with per row: open the finished
// package's link, make it again, delete the record with its packages, and
// the resource-sync guide of the resources split out of the package.
class ios_record : public IosRecordPage
{
    Q_OBJECT

public:
    enum Column {
        StateColumn = 0,
        FileNameColumn = 1,
        VersionNameColumn = 2,
        VersionCodeColumn = 3,
        WarningColumn = 4,
        PackageColumn = 5,
        Md5Column = 6,
        TimeColumn = 7,
        SizeColumn = 8,
        DownloadColumn = 9,
        RedoColumn = 10,
        DeleteColumn = 11,
        SyncColumn = 12,
    };
    static const QString kMakingText;     // "制作中"
    static const QString kSystemMadeText; // the warning of a subpackage the service made alone

    // The level and the rows are not read; the main window hands them to every job page.
    ios_record(int lvl, int mainChid, QStandardItemModel* model, const QVector<item_data>& rows,
               QWidget* parent = nullptr);
    ~ios_record() override;

    // Wires the table (clicks, warning tooltips) and the buttons; sends nothing.
    void init();

public slots:
    void slot_index_view(QModelIndex index);
    void slot_tooltip(QModelIndex index);

protected:
    JobRequest listRequest(int page) const override;
    void fillRow(int row, const QJsonObject& record) override;

private:
    void redoRecord(int row);
    void deleteRecord(const QString& md5);
    void showSyncGuide(int row);
};
