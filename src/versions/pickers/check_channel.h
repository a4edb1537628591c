#pragma once

#include <QDialog>
#include <QJsonArray>
#include <QString>
#include <QStringList>

class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// One dialog, two modes:
// - "channel": check several of `items` (channels); opens checked from
//   `current` (items joined by "+", or "全部");
// - "ver": choose one of `items` (versions) with radio buttons; opens with
//   `current` chosen, and "全部"/"取消" are disabled.
// selectedText holds the outcome once OK accepted it: the checked items
// joined by "+", or "全部" when they are exactly all the items (so in mode
// "ver" the only version of a one-version list reads "全部").
class check_channel : public QDialog
{
    Q_OBJECT

public:
    check_channel(QString mode, QJsonArray items, QString current, QWidget* parent = nullptr);

    QString selectedText;

public slots:
    void slot_check_all();
    void slot_check_cannel();
    void slot_check_ok();

private:
    void setupForm();
    void buildButtons();

    struct Form {
        QScrollArea* scrollArea = nullptr;
        QWidget* scrollAreaWidgetContents = nullptr;
        QPushButton* pushButton_all = nullptr;
        QPushButton* pushButton_cannel = nullptr;
        QPushButton* pushButton_ok = nullptr;
    };
    Form ui;
    QString m_mode;
    QStringList m_items;
    QString m_current;
    QString m_allItems; // every item followed by "+"
};
