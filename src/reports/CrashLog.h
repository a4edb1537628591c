#pragma once

#include <QWidget>

class QComboBox;

// The crash detail page: the crash reports that the SDK gathers, filtered
// by channel and version. The report list and its detail come with the
// crash pages.
class CrashLog : public QWidget
{
    Q_OBJECT

public:
    explicit CrashLog(QWidget* parent = nullptr);

    void setMainChid(int mainChid);
    // Fills the filter lists ("getselect" on the crash-log script).
    void getSelect();

    QComboBox* channelBox() const { return m_channelBox; }
    QComboBox* versionBox() const { return m_versionBox; }

private:
    int m_mainChid = 0;
    QComboBox* m_channelBox = nullptr;
    QComboBox* m_versionBox = nullptr;
};
