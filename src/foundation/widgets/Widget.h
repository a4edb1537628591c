#pragma once

#include "foundation/widgets/FrameGeometry.h"

#include <QDialog>
#include <QPoint>

// Frameless dialog that the user moves by dragging anywhere on its surface and
// resizes by dragging its edges and corners (a 5-pixel border). Its minimum
// size is the one given to the constructor.
class Widget : public QDialog
{
    Q_OBJECT

public:
    Widget(int minWidth, int minHeight, QWidget* parent = nullptr);

    // Region of a point given in the dialog's co-ordinates.
    frame::Region regionAt(const QPoint& pos) const;
    // Region that the last press or hover found.
    frame::Region region() const { return m_region; }
    static constexpr int kResizeMargin = 5;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int m_margin = kResizeMargin;
    bool m_pressed = false;
    frame::Region m_region = frame::Inside;
    QPoint m_lastPos;
    // A title bar moves the window itself; the dialog must not move it again.
    bool m_pressOnTitleBar = false;
};
