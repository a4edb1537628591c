#pragma once

#include <QString>
#include <QStyledItemDelegate>

// Date key of a log file name that starts with year_month_day (the base name
// up to its first "." split at "_"): y * 365 + m * 30 + d - 730000, a part
// that is missing or no number counting 0; "." and ".." give 0.
int logDateKey(const QString& fileName);

// Prunes `folder` to its three newest files (by date key, the newest name
// first within a day) and returns the newest one's path in native form, or
// an empty text when the folder holds no file.
QString newestLogFile(const QString& folder);

// The 详情 column (11) and the column that flags Chinese entry names (9) of
// the integration table. 详情 draws a button "点此打开" whose click shows
// what explains the row's outcome in the file manager: the merge tool's
// newest log after a failed merge, the re-sign tool's after a failed
// signing, the signed package after a signing (signedRowPackage).
class pack_detail : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit pack_detail(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // The detail action of one row.
    static void openDetail(const QAbstractItemModel* model, int row);
    // The log folders below the current directory.
    static QString mergeLogFolder();
    static QString signLogFolder();
    // What a signed row left: "align_signed_<chid>_<ClientChID>_packed_<name>"
    // beside the APK (the re-sign tool's aligned output).
    static QString signedOutputPath(const QString& apkPath, const QString& chid, const QString& clientChid);
    // The package a signed row shows: that aligned output, else the tool's
    // plain output, else the merged package itself (a merged package that
    // carried a signature already is not signed again and stays as it is).
    // Empty when none of them is there.
    static QString signedRowPackage(const QString& apkPath, const QString& chid, const QString& clientChid);
};
