#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QPushButton;

// Chooses the regions in which a version is offered: any of 34 provinces,
// municipalities and regions, or all of them ("全部"). Opens pre-checked from
// g_regionSelection; selectedText holds the outcome once OK accepted it.
//
//     g_regionSelection = settings.area;
//     RegionWidget picker(nullptr);
//     if (picker.exec() == QDialog::Accepted)
//         lineEdit_region->setText(picker.selectedText);
class RegionWidget : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kRegionCount = 34;
    // The region names in the order of the boxes (and of the outcome).
    static const QStringList& regionNames();

    explicit RegionWidget(QWidget* parent = nullptr);

    // The checked regions joined by "+" in the boxes' order, or "全部".
    QString selectedText;

private slots:
    void on_pushButton_all_clicked();
    void on_pushButton_clear_clicked();
    void on_pushButton_ok_clicked();

private:
    void setupForm();
    void preCheck();
    QList<QCheckBox*> regionBoxes() const;

    struct Form {
        QPushButton* pushButton_all = nullptr;
        QPushButton* pushButton_clear = nullptr;
        QPushButton* pushButton_ok = nullptr;
    };
    Form ui;
};
