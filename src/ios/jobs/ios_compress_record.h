#pragma once

#include "foundation/widgets/item_data.h"
#include "ios/jobs/IosRecordPage.h"

#include <QModelIndex>
#include <QVector>

// The iOS compression records page (IOS压缩 > 压缩记录): the account's
// compression jobs, twenty a page, with per row: open the compressed
// package's link, compress it again, delete the record with its packages.
class ios_compress_record : public IosRecordPage
{
    Q_OBJECT

public:
    enum Column {
        StateColumn = 0,
        FileNameColumn = 1,
        VersionColumn = 2,
        PackageColumn = 3,
        Md5Column = 4,
        TrialMd5Column = 5,
        TimeColumn = 6,
        SizeColumn = 7,
        DownloadColumn = 8,
        RedoColumn = 9,
        DeleteColumn = 10,
    };
    static const QString kCompressingText; // "压缩中"

    // The rows are not read; the main window hands them to every job page.
    ios_compress_record(int mainChid, QStandardItemModel* model, const QVector<item_data>& rows,
                        QWidget* parent = nullptr);

    // Wires the table's clicks and the buttons; sends nothing.
    void init();

    // The redo request of a record ("redoComIos"; the service's log names it "Get_List").
    static JobRequest redoRequest(const QString& chid, const QString& md5);

public slots:
    void slot_index_view(QModelIndex index);

protected:
    JobRequest listRequest(int page) const override;
    void fillRow(int row, const QJsonObject& record) override;

private:
    void redoRecord(int row);
    void deleteRecord(const QString& md5);
};
