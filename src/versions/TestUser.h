#pragma once

#include <QMap>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;

// The test users page: the account's test phones, one page of 17 at a time,
// and the button that adds one (addtestuer).
class TestUser : public QWidget
{
    Q_OBJECT

public:
    explicit TestUser(QWidget* parent = nullptr);

    void setMainChid(int mainChid, int lvl);
    // Posts `request` as it is ("testerlist" with "chid", "pagesize" and
    // "pagecode") and shows the page that the reply lists.
    void getList(QMap<QString, QString> request);

    // The list request for the first page of the account's test users.
    QMap<QString, QString> firstPageRequest() const;

    QStandardItemModel* model() const { return m_model; }

private slots:
    void on_pushButton_clicked();

private:
    int m_mainChid = 0;
    int m_lvl = 0;
    QStandardItemModel* m_model = nullptr;
    QTableView* m_table = nullptr;
    QPushButton* m_addButton = nullptr;
    QLabel* m_pageLabel = nullptr;
};
