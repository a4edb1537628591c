#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QPushButton;
class QScrollArea;
class QWidget;

// Chooses game servers from g_serverList (the servers the service sent with
// the version's settings), pre-checked from g_serverSelection. selectedText
// holds the checked servers joined by "+", or "全部" when every one is checked.
class ServerWidget : public QDialog
{
    Q_OBJECT

public:
    explicit ServerWidget(QWidget* parent = nullptr);

    QString selectedText;

private slots:
    void on_pushButton_all_clicked();
    void on_pushButton_cancel_clicked();
    void on_pushButton_save_clicked();

private:
    void setupForm();
    void buildBoxes();

    struct Form {
        QPushButton* pushButton_all = nullptr;
        QPushButton* pushButton_cancel = nullptr;
        QPushButton* pushButton_save = nullptr;
        QWidget* widget = nullptr;
        QScrollArea* scrollArea = nullptr;
    };
    Form ui;
    QStringList m_choices;
};
