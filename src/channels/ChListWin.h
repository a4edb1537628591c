#pragma once

#include <QJsonArray>
#include <QModelIndex>
#include <QString>
#include <QWidget>

class ChListModel;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// The header's next sort direction: true asks for "up", false for "down".
// One toggle for every sortable column; it turns after each sort the
// service answered.
extern bool g_headerSortUp;

// The Android channel list page: the account's channels, their main and sub
// versions in one table (the process-wide ChListModel), the searches, the
// sorting header, and every row action: delete a channel or a version,
// upload a new version, revert, hot-update settings, online/offline and the
// version download. One busy flag keeps reloads and row actions from
// running inside each other while their requests and dialogs wait.
class ChListWin : public QWidget
{
    Q_OBJECT

public:
    explicit ChListWin(QWidget* parent = nullptr);

    // Stores the four values and builds the page; sends nothing. The buttons
    // "设置指定目录" and "批量更新" appear when the login value "is_dirs" is
    // "1", "合并渠道" when "is_merge" is "1".
    void init(QString mainChid, int lvl, QString loginName, QString extra);
    // Reloads page 1 of the channel list; does nothing while busy.
    void refresh();

    ChListModel* model() const;
    QTableView* tableView() const { return view; }
    bool isBusy() const { return busy; }

    // Blocking GET of `url` into `filePath` (replaced only by a complete
    // body). `idleLimitMs` is how long the transfer may go without data;
    // -1 takes the default (30000 ms, or what a test set).
    bool downloadToFile(const QString& url, const QString& filePath, int idleLimitMs);
    // The last failure of downloadToFile, for a message.
    QString downloadError() const { return m_downloadError; }
    // Tests shorten the silence limit of the version download; <= 0 restores it.
    static void setDownloadIdleLimitForTesting(int ms);

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void on_tableviewclicked(QModelIndex index);
    void on_get_gloabel_pos(QModelIndex index);
    void on_addChannelButton_clicked();
    void on_editButton_clicked();
    void on_refreshButton_clicked();
    void on_updateButton_clicked();
    void on_batchButton_clicked();
    void on_combinButton_clicked();
    void on_button_channel();
    void on_button_chid();
    void slotHeaderClicked(int index);

private:
    enum class Refusal { MessageBox, InformationBox };
    // The rights check of an action: role 0 refuses with `refusal`, role 2
    // needs `bit`; true when the action may go on.
    bool allowed(int bit, Refusal refusal);
    void reloadPage(int page);
    // The current page again after a dialog of the toolbar; while a reload
    // or row action runs, once it has ended.
    void reloadAfterDialog();
    void runPendingReload();
    // The search fields, emptied whenever the model's search is dropped.
    void clearSearchFields();

    void deleteChannel(int row);
    void uploadVersion(int row);
    void revert(int row);
    void editSettings(int row);
    void onlineOffline(const QModelIndex& index);
    void deleteVersion(int row);
    void downloadVersion(const QModelIndex& index);

    QTableView* view = nullptr;
    QString mainChid;
    int lvl = 0;
    QString loginName;
    QString extra;
    bool busy = false;
    bool m_reloadPending = false;
    QLabel* nameLabel = nullptr;
    QLineEdit* nameEdit = nullptr;
    QLabel* chidLabel = nullptr;
    QLineEdit* chidEdit = nullptr;
    QJsonArray mergeList;

    // The searches sit right of the toolbar buttons when the page is wide
    // enough for both, else on a line of their own below them.
    void placeSearches();
    QWidget* m_searches = nullptr;
    QHBoxLayout* m_toolbar = nullptr;
    QHBoxLayout* m_searchLine = nullptr;
    QList<QWidget*> m_toolbarButtons;

    int m_sortColumn = -1;
    int m_sortOrder = 0;
    QString m_downloadError;

    friend class ChListBusy;
};
