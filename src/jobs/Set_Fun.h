#pragma once

#include "foundation/widgets/Widget.h"

#include <QString>

class QCheckBox;
class QPushButton;
class TitleBar;

// The function picker: which further jobs to run on a package the service
// holds. Its answer is a linkage option: "1" hardening (加固), "2" hot update
// (热更), "1+2" both. `mode` chooses the boxes shown: 1 only 加固, 2 only 热更,
// 4 both; any other mode shows none, and 确定 then always asks for a choice.
//
//     Set_Fun picker(500, 300, 4);
//     if (picker.exec() == QDialog::Accepted) order(picker.chosenOption);
class Set_Fun : public Widget
{
    Q_OBJECT

public:
    Set_Fun(int minWidth, int minHeight, int mode, QWidget* parent = nullptr);

    // Empty until the dialog is accepted; then "1", "2" or "1+2".
    QString chosenOption;

    QCheckBox* fastenBox() const { return m_fasten; }
    QCheckBox* hotBox() const { return m_hot; }

public slots:
    // 确定 (object name "OK") and 取消 ("QUIT").
    void slot_button();

private:
    QCheckBox* m_fasten = nullptr; // null when the mode does not show it
    QCheckBox* m_hot = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_quit = nullptr;
    TitleBar* m_titleBar = nullptr;
};
