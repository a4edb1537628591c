#pragma once

#include "versions/TestUserList.h"

#include <QMap>
#include <QModelIndex>
#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTextBrowser;

// The test-user page: the account's test phones, 17 a page, which may take a
// new version before it goes online. Adds one through addtestuer, deletes one
// or the ticked rows ("deltester"), turns one's switch over ("distester") and
// jumps between pages; every change reloads the page the service last
// answered. Each request blocks in the request layer; while one runs the page
// ignores further clicks.
class TestUser : public QWidget
{
    Q_OBJECT

public:
    explicit TestUser(QWidget* parent = nullptr);

    void setMainChid(int mainChid, int lvl);
    // Posts `request` as it is ("testerlist" with "chid", "pagesize" and
    // "pagecode") and shows the page that the reply lists. A failure says so
    // and keeps the rows shown.
    void getList(QMap<QString, QString> request);

    // The list request for the first page of the account's test users.
    QMap<QString, QString> firstPageRequest() const;

    // What the page shows: the last list read.
    const TestUserList& list() const { return m_list; }

private slots:
    void on_pushButton_clicked();
    void on_tableWidget_clicked(const QModelIndex& index);
    void slot_batch_del();
    void slot_jump();
    void slot_head(int section);

private:
    void buildForm();
    void setUpTable();
    void fillTable();
    // The page box names the page whose rows are shown (the last list read),
    // also after a jump that failed or was refused.
    void showShownPage();
    QWidget* switchCell(bool on) const;
    QCheckBox* rowCheckBox(int row) const;
    // Posts a list request and shows its page; false when it failed (said so).
    bool fetch(const QMap<QString, QString>& request);
    // After a change: the page the service last answered again, or its last
    // page when the change emptied a page at the end.
    void reloadCurrentPage();
    void deleteOne(int row);
    void switchOver(int row);

    int m_mainChid = 0;
    int m_lvl = 0;
    bool m_busy = false;
    TestUserList m_list;

    QWidget* m_form = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_batchDeleteButton = nullptr;
    QTextBrowser* m_help = nullptr;
    QTableWidget* m_table = nullptr;
    QLabel* m_pageLabel = nullptr;
    QSpinBox* m_pageBox = nullptr;
    QPushButton* m_jumpButton = nullptr;
};
