#pragma once

#include <QWidget>

// The update statistics page with its chart window. The main window keeps it
// in its page stack but no navigation entry shows it; its figures come with
// the statistics pages.
class UpDataWidget : public QWidget
{
    Q_OBJECT

public:
    explicit UpDataWidget(QWidget* parent = nullptr);

    void setMainChid(int mainChid);
    int mainChid() const { return m_mainChid; }

private:
    int m_mainChid = 0;
};
