#pragma once

#include <QEvent>
#include <QPoint>
#include <Qt>

class QWidget;

// Synthesised mouse input that goes through QApplication::notify, so ignored
// events travel on to the parent widgets as real ones do. Positions are in
// the target's co-ordinates unless named global; every event carries the
// matching global position (the window's geometry counts, offscreen too).
namespace mouse {

void send(QWidget* target, QEvent::Type type, const QPoint& local, Qt::MouseButton button = Qt::NoButton,
          Qt::MouseButtons buttons = Qt::NoButton);

// Pointer moved over `local` with no button down (mouse tracking).
void hover(QWidget* target, const QPoint& local);

// Hover at `from`, press `button`, move to the global point `toGlobal` in
// `steps` moves, release. Like a mouse grab, all events go to `target`, each
// at the target's current position of the pointer, so a moving window is
// followed correctly.
void drag(QWidget* target, const QPoint& from, const QPoint& toGlobal, Qt::MouseButton button = Qt::LeftButton,
          int steps = 4);

// Press, release, double click, release with the left button.
void doubleClick(QWidget* target, const QPoint& local);

} // namespace mouse
