#pragma once

#include <QObject>

// Linked into every test program and installed when its QApplication starts:
// it sees every box that the code under test shows (a modal window, run with
// exec() or only shown, and the console's message boxes also when they are
// not modal) the moment it is shown. A living ModalAnswerer with an answer
// left takes it; any other box fails the running test function at once with
// its title and texts and is closed, so that an unexpected box neither
// passes a check that no box came nor holds the program until CTest's limit.
// It also hears of every box counted on an open box that says the same
// (QueueFailureBox), which is never shown, and tells the answerers
// (ModalAnswerer::noteCounted).
class StrayDialogGuard : public QObject
{
public:
    using QObject::QObject;

    // Whether `widget`, being shown, is a box that must be answered.
    static bool isBox(QWidget* widget);
    // Fails the running test function with `what` (unless it failed
    // already), or, between test functions and after the last one, the
    // program: its exit status is then 1.
    static void fail(const QString& what);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
