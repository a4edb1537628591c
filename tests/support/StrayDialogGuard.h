#pragma once

#include <QObject>

// Linked into every test program and installed when its QApplication starts:
// a modal dialog that opens while no ModalAnswerer is alive (a box that came
// later than the test expected, after its answerer had gone) would block the
// program until CTest kills it, and the log would not say what was open.
// Such a dialog is closed after kStrayDialogMs and fails the running test
// function with a message that names it.
class StrayDialogGuard : public QObject
{
public:
    static constexpr int kStrayDialogMs = 20000;

    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
