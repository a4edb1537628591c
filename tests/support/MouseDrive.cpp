/*
 * Builds each event on the stack and delivers it with sendEvent, so its handlers have finished
 * before the next event goes out. The gestures are fixed sequences of send() calls, and `target`
 * must outlive the whole sequence.
 */
#include "support/MouseDrive.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace mouse {

void send(QWidget* target, QEvent::Type type, const QPoint& local, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void hover(QWidget* target, const QPoint& local)
{
    send(target, QEvent::MouseMove, local);
}

void drag(QWidget* target, const QPoint& from, const QPoint& toGlobal, Qt::MouseButton button, int steps)
{
    hover(target, from);
    const QPoint start = target->mapToGlobal(from);
    send(target, QEvent::MouseButtonPress, from, button, button);
    for (int i = 1; i <= steps; ++i) {
        // Global points lie on a straight line and are mapped back anew for each move. With 100
        // pixels and 4 steps they lie at 25, 50, 75 and 100; with `steps` 0 only the release
        // reaches the end.
        const QPoint global = start + (toGlobal - start) * i / steps;
        send(target, QEvent::MouseMove, target->mapFromGlobal(global), Qt::NoButton, button);
    }
    send(target, QEvent::MouseButtonRelease, target->mapFromGlobal(toGlobal), button, Qt::NoButton);
}

void doubleClick(QWidget* target, const QPoint& local)
{
    send(target, QEvent::MouseButtonPress, local, Qt::LeftButton, Qt::LeftButton);
    send(target, QEvent::MouseButtonRelease, local, Qt::LeftButton, Qt::NoButton);
    send(target, QEvent::MouseButtonDblClick, local, Qt::LeftButton, Qt::LeftButton);
    send(target, QEvent::MouseButtonRelease, local, Qt::LeftButton, Qt::NoButton);
}

} // namespace mouse
