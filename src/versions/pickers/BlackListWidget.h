#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;

// Chooses Android system versions (the settings editor's "按安卓版本" row)
// from the names that andriod_ver.ini gives (keys "1" to "28"). Only the
// versions the file names are offered: a key the file lacks, or a missing
// file, offers no box. Opens pre-checked from g_androidVersionSelection
// (names joined by "+", or "全部"); selectedText holds the outcome once OK
// accepted it: the checked names joined by "+", or "全部" when every offered
// version is checked.
class BlackListWidget : public QDialog
{
    Q_OBJECT

public:
    explicit BlackListWidget(QWidget* parent = nullptr);

    // The versions offered, in key order.
    const QStringList& choices() const { return m_choices; }

    QString selectedText;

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
        QLabel* label_missing = nullptr;
    };
    Form ui;
    QStringList m_choices;
};
