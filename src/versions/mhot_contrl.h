#pragma once

#include <QTimer>
#include <QWidget>

class QCheckBox;
class QTableWidget;

// The hot-update control page: the account's default update-notification
// switches for channels created from now on. Each change is confirmed by the
// operator, sent at once ("notifyctrl" with the switch's option code) and
// answered by a result text that goes away after two seconds.
//
// The boxes start from the login value "flag_", which the admin home page
// stores before the main window builds this page.
class mhot_contrl : public QWidget
{
    Q_OBJECT

public:
    explicit mhot_contrl(QWidget* parent = nullptr);

    // The table cell that shows the result of the last change.
    static constexpr int kResultRow = 5;
    static constexpr int kResultColumn = 2;
    static constexpr int kResultShownMs = 2000;

    // Tests shorten how long the result stays; a negative value restores
    // kResultShownMs.
    static void setResultShownForTesting(int milliseconds);

private slots:
    // The sending box's new state; the switch is found by the sender.
    void slot_click(bool checked);

private:
    void showResult(const QString& text);

    QTableWidget* m_table = nullptr;
    QList<QCheckBox*> m_boxes;   // in the order of NotifySwitch::all()
    // Times the result text; no parent, as it serves the page alone.
    QTimer m_resultTimer;
};
