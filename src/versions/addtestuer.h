#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QVBoxLayout;
class TitleBar;

// The add-test-user dialog: one test phone of the channel, entered by its IP
// address or its device id, registered with the service in one request
// ("addtester"). Also links to the page that tells a phone its IP address.
class addtestuer : public QDialog
{
    Q_OBJECT

public:
    // `chid`: the channel id as decimal text; sent with the request and
    // choosing the IP-lookup page.
    explicit addtestuer(const QString& chid, QWidget* parent = nullptr);

    // The IP-lookup page for a channel: g_urlShowIpHigh from 80000 on,
    // g_urlShowIp below (and for an id that is not a number).
    static QString showIpAddress(const QString& chid);

private slots:
    void slot_addtest_cnanel();
    void slot_addtest_ok();
    void slot_Link(const QString& link);

private:
    // The designer form, built in code with the form's object names.
    struct Form {
        QWidget* content = nullptr;
        QTabWidget* tabWidget = nullptr;
        QLabel* label_3 = nullptr;
        QLineEdit* lineEdit_3 = nullptr;
        QLabel* label_4 = nullptr;
        QLabel* label_5 = nullptr;
        QPushButton* pushButton = nullptr;
        QPushButton* pushButton_2 = nullptr;
    };
    void setupForm();

    QString m_chid;
    Form ui;
    TitleBar* m_titleBar = nullptr;
    QVBoxLayout* m_layout = nullptr;
};
