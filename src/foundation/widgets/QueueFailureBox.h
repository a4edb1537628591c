#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QDialog;

// The failure box of a page that works through a queue. The box is modal to
// the user but the queue goes on: it is shown without an event loop of its
// own (a box run with exec() inside a timer's tick would hold that timer, and
// with it every later row, until somebody clicks). One box at a time: while
// it is open, the failures of the rows that end meanwhile are left to those
// rows' notes instead of piling boxes onto it.
//
//     finishUpload(row, jobstate::Waiting);        // the queue is free first
//     m_failureBox.showError(reason, this);
class QueueFailureBox
{
public:
    bool isOpen() const { return m_box && m_box->isVisible(); }

    // The console's "错误" box with `text`, unless a box is open.
    void showError(const QString& text, QWidget* parent);
    // Shows `box`, which is deleted once it is answered or closed; when a
    // box is open already, `box` is deleted at once instead.
    void show(QDialog* box);

private:
    QPointer<QWidget> m_box;
};
