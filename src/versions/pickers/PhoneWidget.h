#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QPushButton;
class QScrollArea;
class QWidget;

// Chooses phone models from g_phoneModelList (the models the service sent
// with the version's settings), pre-checked from g_phoneModelSelection. The
// only picker that joins with ",": selectedText holds the checked models
// joined by ",", or "全部" when every model is checked.
class PhoneWidget : public QDialog
{
    Q_OBJECT

public:
    explicit PhoneWidget(QWidget* parent = nullptr);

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
        QScrollArea* scrollArea = nullptr;
        QWidget* scrollAreaWidgetContents = nullptr;
    };
    Form ui;
    QStringList m_choices;
};
