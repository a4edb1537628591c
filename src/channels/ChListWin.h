#pragma once

#include <QString>
#include <QWidget>

class QPushButton;
class QStandardItemModel;
class QTableView;

// The Android channel list page: the account's channels with their versions.
// This holds what the main window and the rights rely on (set-up, reload and
// the guards of the page's buttons); the channel forms, the row actions and
// the paging come with the channel list itself.
class ChListWin : public QWidget
{
    Q_OBJECT

public:
    explicit ChListWin(QWidget* parent = nullptr);

    // Stores the four values and builds the page; sends nothing. The buttons
    // "设置指定目录" and "批量更新" appear when the login value "is_dirs" is
    // "1", "合并渠道" when "is_merge" is "1".
    void init(QString mainChid, int lvl, QString loginName, QString extra);
    // Reloads page 1 of the channel list; does nothing while a reload runs.
    void refresh();

    QStandardItemModel* model() const { return m_model; }

private slots:
    void on_addChannelButton_clicked();
    void on_editButton_clicked();
    void on_combinButton_clicked();

private:
    QPushButton* makeButton(const QString& text, const QString& objectName);

    QString m_mainChid;
    int m_lvl = 0;
    QString m_loginName;
    QString m_extra;
    bool m_refreshing = false;
    QStandardItemModel* m_model = nullptr;
    QTableView* m_table = nullptr;
};
