#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>

#include <functional>

// Message boxes for code that runs outside the GUI thread (upload consumers,
// pollers, check workers). A widget may only be built by the GUI thread, so
// these hand the box over to it and return at once; the calling thread never
// waits for the user. Safe from any thread, the GUI thread included (the box
// then opens once control returns to the event loop).

// True in the thread that runs the application (the GUI thread).
bool isGuiThread();

// Runs `box` (which builds and execs a dialog and returns its code) in the GUI
// thread. Boxes handed over this way open one at a time, in the order given. When `onAnswer` is given it receives that code in the thread of
// `context` (the GUI thread when there is no context); it is dropped when
// `context` is destroyed before the box closes.
void runBoxInGuiThread(std::function<int()> box, QObject* context = nullptr,
                       std::function<void(int)> onAnswer = {});

// msg_box_exec(title, text, buttons, width, height) in the GUI thread.
void msg_box_queued(const QString& title, const QString& text, int buttons = QMessageBox::Ok, int width = 500,
                    int height = 300, QObject* context = nullptr, std::function<void(int)> onAnswer = {});
