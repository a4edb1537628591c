#pragma once

#include <QWidget>

class QComboBox;

// The crash summary page: crash counts by name. The summary table comes with
// the crash pages.
class CrashLogSum : public QWidget
{
    Q_OBJECT

public:
    explicit CrashLogSum(QWidget* parent = nullptr);

    void setMainChid(int mainChid);
    // Fills the name list ("getname" on the crash-log script).
    void getName();

    QComboBox* nameBox() const { return m_nameBox; }

private:
    int m_mainChid = 0;
    QComboBox* m_nameBox = nullptr;
};
