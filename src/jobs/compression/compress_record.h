#pragma once

#include "foundation/widgets/RecordListPage.h"
#include "foundation/widgets/item_data.h"

#include <QModelIndex>
#include <QString>
#include <QVector>

class progressbar;

// The Unity or Cocos compression records page (one class for both; the
// script tells them apart): the account's compression jobs, twenty a page,
// with per row: download the compressed package, compress it again, delete
// the record.
class compress_record : public RecordListPage
{
    Q_OBJECT

public:
    enum Column {
        StatusColumn = 0,
        FileNameColumn = 2,
        VersionColumn = 3,
        PackageColumn = 5,
        Md5Column = 6,
        StartColumn = 7,
        EndColumn = 8,
        SizeColumn = 9,
        DownloadColumn = 10,
        RedoColumn = 11,
        DeleteColumn = 12,
        LinkColumn = 13,
    };

    compress_record(QString url, int chid, QStandardItemModel* model, QVector<item_data> rows,
                    QWidget* parent = nullptr);

    // Loads that page of the records ("getList", 20 a page, on the page's
    // script); false when the list could not be had.
    bool getList(int page);

    // The status of a record's "state": 压缩中, 失败, 已完成, or empty.
    static QString statusText(const QString& state);
    // "5M" for 5242880 bytes: whole megabytes, rounded down.
    static QString sizeText(const QString& bytes);

    QString scriptUrl() const { return m_url; }
    QString curPage() const { return m_curPage; }
    QString totalPages() const { return m_totalPages; }

public slots:
    void slot_refresh();
    void slot_modelindex(QModelIndex index);

private:
    void delCompress(int row);
    void redoCompress(int row);
    void clearRows();
    QString cell(int row, int column) const;

    QString m_url;
    QString m_chid;
    QVector<item_data> m_rows;
    QString m_totalPages;
    QString m_curPage;
    progressbar* m_delegate = nullptr;
};
