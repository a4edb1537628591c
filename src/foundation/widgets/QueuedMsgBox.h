#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>

#include <functional>

class QDialog;
class QueueFailureBox;

// Message boxes for code that runs outside the GUI thread (upload consumers,
// pollers, check workers). A widget may only be built by the GUI thread, so
// these hand the box over to it and return at once; the calling thread never
// waits for the user. Safe from any thread, the GUI thread included (the box
// then opens once control returns to the event loop).

// True in the thread that runs the application (the GUI thread).
bool isGuiThread();

// The owner of the boxes handed over, process-wide: they open one at a time,
// in the order given, modal to the user and without an event loop of their
// own, so that one opening inside another wait (a queue's tick, a post in its
// local loop) holds nothing. GUI thread.
QueueFailureBox& handedOverBoxes();

// Builds the box `makeBox` gives in the GUI thread and shows it in turn
// (handedOverBoxes). When `onAnswer` is given it receives the QMessageBox code
// of the button pressed (0: closed without one) in the thread of `context`
// (the GUI thread when there is no context); it is dropped when `context` is
// destroyed before the box closes.
void runBoxInGuiThread(std::function<QDialog*()> makeBox, QObject* context = nullptr,
                       std::function<void(int)> onAnswer = {});

// The box of msg_box_exec(title, text, buttons, width, height), handed over.
void msg_box_queued(const QString& title, const QString& text, int buttons = QMessageBox::Ok, int width = 500,
                    int height = 300, QObject* context = nullptr, std::function<void(int)> onAnswer = {});
