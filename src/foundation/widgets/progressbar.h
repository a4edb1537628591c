#pragma once

#include "foundation/widgets/ProgressCell.h"

#include <QItemDelegate>
#include <QMap>

// The state, progress and button columns of the list pages. A page maps the
// roles its table needs to its own columns; a cell is painted by the first
// role, in the order below, whose column is the cell's:
//
//   0 progress bar (bytes sent in the cell, total in column 8)
//   1 job-state text of the cell's code
//   7 "查看"  2 "上传"  3, 4, 5 blank  8 "下载"  6 "设置"  9 "删除"
//  10 "重新制作"  11 "同步"
//  12 to 17: the iOS hot-update page's channel (kind "1") and version (kind "3")
//     buttons, by the row kind in column 14.
//
// Pages act on the table's clicked(QModelIndex) by column; buttonClicked is
// emitted as well when the click lands on a drawn button.
class progressbar : public QItemDelegate
{
    Q_OBJECT
public:
    enum Role {
        ProgressRole = 0,
        StateRole = 1,
        UploadRole = 2,
        BlankRole3 = 3,
        BlankRole4 = 4,
        BlankRole5 = 5,
        SettingsRole = 6,
        ViewRole = 7,
        DownloadRole = 8,
        DeleteRole = 9,
        RemakeRole = 10,
        SyncRole = 11,
        DeleteChannelRole = 12,
        UploadVersionRole = 13,
        UpdateSettingsRole = 14,
        OnlineRole = 15,
        DeleteVersionRole = 16,
        DownloadVersionRole = 17,
    };
    static constexpr int kTotalColumn = 8;      // total bytes of a progress cell's row
    static constexpr int kKindColumn = 14;      // row kind on the iOS hot-update page
    static constexpr int kOnlineColumn = 9;     // "0" while the version is offline

    progressbar(const QMap<int, int>& roles, QObject* parent = nullptr);

    const QMap<int, int>& roles() const { return m_roles; }

    // The role that decides `column`, -1 for none.
    int roleForColumn(int column) const;
    // What paint draws for `index`.
    ProgressCell cellFor(const QModelIndex& index) const;

    // Bar value (0 to 100) and text ("37.50%", "100%") for `done` of `total`
    // bytes. A total of 0 counts as complete.
    static void progressFigures(quint64 done, quint64 total, int* value, QString* text);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    // A left click released on the button drawn in `index`.
    void buttonClicked(const QModelIndex& index, const QString& text);

private:
    void paintCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                   const ProgressCell& cell) const;

    QMap<int, int> m_roles;
};
