#pragma once

#include <QDialog>
#include <QMap>
#include <QString>

class QPushButton;
class QScrollArea;
class QWidget;

// Chooses several of the account's channels by name and hands back their
// names and their channel ids. One box per entry of the map (channel id ->
// name), in the ids' text order; none opens checked.
//
// Every press of "确定" emits signal_channel with the names (checked names
// joined by "+", or "全部" when all are checked; empty after the notice that
// nothing is checked). A successful OK also sets selectedChids (every checked
// id joined by "+", also when the names read "全部") and accepts.
class ChannelMapWidget : public QDialog
{
    Q_OBJECT

public:
    explicit ChannelMapWidget(QMap<QString, QString> channels, QWidget* parent = nullptr);

    QString selectedChids;

signals:
    void signal_channel(QString names);

private slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
    void on_pushButton_3_clicked();

private:
    void setupForm();
    void buildBoxes();

    struct Form {
        QPushButton* pushButton = nullptr;
        QPushButton* pushButton_2 = nullptr;
        QPushButton* pushButton_3 = nullptr;
        QWidget* widget = nullptr;
        QScrollArea* scrollArea = nullptr;
    };
    Form ui;
    QMap<QString, QString> m_channels;
};
