#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

class QLabel;
class QPushButton;
class QTableWidget;

// One line of a batch reply: the channel (its name, or what the service sends
// in its place, such as the ClientChId) and the service's result for it.
using BatchResult = QPair<QString, QString>;

// The outcome of a batch request, one line per channel, under the heading row
// "ClientChid" / "结果". It only shows: built, filled with setResults, run
// with exec and closed by "确定" or the title bar.
class MTable : public QDialog
{
    Q_OBJECT

public:
    // `count`: the number of result lines that setResults will bring.
    explicit MTable(int& count, QWidget* parent = nullptr);

    void setResults(const QList<BatchResult>& results);

    QTableWidget* table() const { return ui.tableWidget; }

private:
    struct Form {
        QLabel* label = nullptr;
        QTableWidget* tableWidget = nullptr;
        QPushButton* pushButton = nullptr;
        QPushButton* pushButton_2 = nullptr;
    };
    Form ui;
    int m_count = 0;
};
