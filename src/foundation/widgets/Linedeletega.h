#pragma once

#include <QStyledItemDelegate>

// The state column of the linkage batch-upload page: the row's linkage state
// as text, with the share sent while it uploads, and that the row's result
// did not come (in red unless the row is selected). No editor.
class Linedeletega : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kSentColumn = 12;
    static constexpr int kTotalColumn = 13;
    // The state cell's role that is true when the row's last result download failed.
    static constexpr int kDownloadFailedRole = Qt::UserRole + 1;
    // The words that then follow the state ("分包下载失败"); "下载失败" when it gives none.
    static constexpr int kDownloadFailedTextRole = Qt::UserRole + 2;

    explicit Linedeletega(QObject* parent = nullptr);

    // The text for `state`; state 2 (uploading) carries " 37.50%" when
    // `total` is above 0. Empty for states without a text (14 among them).
    static QString stateText(int state, qint64 sent, qint64 total);
    // The text paint draws for `index`: the state's, followed by "，下载失败"
    // (or the words of kDownloadFailedTextRole) when the row's result did not come.
    static QString textFor(const QModelIndex& index);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
};
