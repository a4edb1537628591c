#pragma once

#include <QMainWindow>
#include <QString>

class AllVersion;
class BatchWin;
class ChListWin;
class CheckSDK;
class CrashLog;
class CrashLogSum;
class FastenHistory;
class FastenWin;
class PackWin;
class QStackedWidget;
class QStandardItemModel;
class QTreeWidget;
class QTreeWidgetItem;
class SystemSettingWin;
class TestUser;
class TitleBar;
class UpDataWidget;
class andriod_pack_win;
class batchupload;
class compress;
class compress_record;
class ios_compress_record;
class ios_make_package;
class ios_mhot;
class ios_record;
class ioscompress;
class link_mymodel;
class mhot_contrl;
class mhot_model;
class my_model;
class pack_history;

// The console's main window, built once after a successful login: the
// navigation tree of the account's features on the left, every page of the
// console in one page stack on the right. Choosing an entry brings its page
// to the front and, for most pages, reloads it from the service.
class AdminmgrMainWin : public QMainWindow
{
    Q_OBJECT

public:
    // The login results: the account's main channel id, its level, name, IP
    // and date; `extra` is handed on to the channel list unchanged. Builds the
    // whole window: stores "main_chid" in the login values, fills the tree,
    // builds every page (the admin home page loads its data on the way) and
    // asks for a newer SDK package.
    AdminmgrMainWin(int id, int lvl, QString nm, QString ip, QString date, QString extra,
                    QWidget* parent = nullptr);
    ~AdminmgrMainWin() override;

    void buildNavigation();
    void createPages();
    static int sectionIndex(QString topLevelText);
    // Brings the page of the tree entry (section, child) to the front and
    // makes its reload; a pair without a page does nothing.
    void showPage(int section, int child);

    QTreeWidget* navigationTree() const { return m_tree; }
    QStackedWidget* pageStack() const { return m_stack; }

private slots:
    void on_navibaritem_changed(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void on_treeWidget_itemClicked(QTreeWidgetItem* item, int column);

private:
    // The login results, kept for the window's life.
    int m_id;
    int m_lvl;
    QString m_name;
    QString m_ip;
    QString m_date;
    QString m_extra;

    QTreeWidget* m_tree = nullptr;
    QStackedWidget* m_stack = nullptr;
    TitleBar* m_titleBar = nullptr;

    // The pages, in the order they are built.
    QWidget* m_blankPage = nullptr;
    FastenWin* m_fastenWin = nullptr;
    FastenHistory* m_fastenHistory = nullptr;
    PackWin* m_packWin = nullptr;
    BatchWin* m_batchWin = nullptr;
    SystemSettingWin* m_systemSettingWin = nullptr;
    TestUser* m_testUser = nullptr;
    ChListWin* m_chListWin = nullptr;
    mhot_contrl* m_mhotContrl = nullptr;
    CheckSDK* m_checkSdk = nullptr;
    UpDataWidget* m_upDataWidget = nullptr;
    AllVersion* m_allVersion = nullptr;
    CrashLog* m_crashLog = nullptr;
    CrashLogSum* m_crashLogSum = nullptr;
    andriod_pack_win* m_andriodPackWin = nullptr;
    pack_history* m_packHistory = nullptr;
    batchupload* m_batchUpload = nullptr;
    ios_make_package* m_iosMakePackage = nullptr;
    ios_record* m_iosRecord = nullptr;
    ioscompress* m_iosCompress = nullptr;
    ios_compress_record* m_iosCompressRecord = nullptr;
    ios_mhot* m_iosMhot = nullptr;
    compress* m_unityCompress = nullptr;
    compress* m_cocosCompress = nullptr;
    compress_record* m_cocosRecord = nullptr;
    compress_record* m_unityRecord = nullptr;

    // The models the window keeps for the list pages.
    my_model* m_andriodPackModel = nullptr;
    QStandardItemModel* m_packHistoryModel = nullptr;
    link_mymodel* m_linkModel = nullptr;
    my_model* m_iosMakePackageModel = nullptr;
    QStandardItemModel* m_iosRecordModel = nullptr;
    my_model* m_iosCompressModel = nullptr;
    QStandardItemModel* m_iosCompressRecordModel = nullptr;
    mhot_model* m_iosMhotModel = nullptr;
    my_model* m_unityCompressModel = nullptr;
    my_model* m_cocosCompressModel = nullptr;
    QStandardItemModel* m_cocosRecordModel = nullptr;
    QStandardItemModel* m_unityRecordModel = nullptr;
};
