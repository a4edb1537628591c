#include "foundation/widgets/Widget.h"

#include "foundation/widgets/TitleBar.h"

#include <QMouseEvent>

namespace {

bool isInTitleBar(QWidget* widget, const QWidget* top)
{
    for (QWidget* w = widget; w && w != top; w = w->parentWidget()) {
        if (qobject_cast<TitleBar*>(w))
            return true;
    }
    return false;
}

} // namespace

Widget::Widget(int minWidth, int minHeight, QWidget* parent)
    : QDialog(parent)
{
    // Without Qt::Dialog a dialog that has a parent would turn into a plain
    // child widget painted inside that parent instead of a window.
    setWindowFlags(parent ? Qt::Dialog | Qt::FramelessWindowHint : Qt::FramelessWindowHint);
    setMouseTracking(true);
    setMinimumSize(minWidth, minHeight);
    setStyleSheet(QStringLiteral("QDialog{background-color: #F5F5F5; border: 2px solid  #CCCCCC}"));
}

frame::Region Widget::regionAt(const QPoint& pos) const
{
    return frame::regionAt(pos, size(), m_margin);
}

void Widget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
    m_lastPos = event->globalPos();
    m_region = regionAt(event->pos());
    m_pressOnTitleBar = isInTitleBar(childAt(event->pos()), this);
}

void Widget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = false;
    m_pressOnTitleBar = false;
}

void Widget::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed) {
        m_region = regionAt(event->pos());
        setCursor(frame::cursorFor(m_region));
        return;
    }

    const QPoint pointer = event->globalPos();
    if (m_region == frame::Inside) {
        if (!m_pressOnTitleBar) {
            QWidget* w = window();
            w->move(w->pos() + pointer - m_lastPos);
        }
        m_lastPos = pointer;
        event->ignore();
        return;
    }
    // While the button is down the region stays the one pressed, so a drag
    // that leaves the edge keeps resizing.
    setGeometry(frame::resized(geometry(), m_region, pointer, minimumSize()));
}
