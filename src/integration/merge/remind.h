#pragma once

#include <QDialog>
#include <QPoint>

class QCheckBox;

// While true the region reminder is not shown again; false at every start,
// set from the reminder's "以后不再提醒". GUI thread only.
extern bool g_noRegionRemind;

// The region reminder: before a row released in "大陆以外-其他地区" is queued,
// asks whether the product is really not released in Taiwan. exec() returns 1
// for "继续集成", 0 for "前往修改" or the title bar's close button.
class remind : public QDialog
{
    Q_OBJECT

public:
    explicit remind(QWidget* parent = nullptr);

    // "以后不再提醒" was ticked when a button was pressed.
    bool noRemind() const { return m_noRemind; }

    // The callers' whole use of the reminder: true when the row may go on.
    // Shows it for "大陆以外-其他地区" unless g_noRegionRemind is set, and
    // copies its result into g_noRegionRemind afterwards.
    static bool confirmRegion(const QString& region);

private slots:
    void slot_change();
    void slot_contiune();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QCheckBox* m_checkBox = nullptr;
    bool m_noRemind = false;
    bool m_dragging = false;
    QPoint m_lastPos;
};
