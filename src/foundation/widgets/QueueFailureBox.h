#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class MsgDialog;
class QDialog;
class QWidget;

// The one way to show a box that is not the answer to the user's own click:
// what a timer's tick, a worker's signal, an upload's or a request's end, a
// poll's report or a box handed over from another thread has to tell. Such a
// box opens inside whatever waits on the stack then (a queue's tick, a post in
// its local loop, another page's wait); run with exec() it would hold all of
// them until somebody clicks. So the box is modal to the user, but shown
// without an event loop of its own, and the caller goes on at once:
//
//     finishUpload(row, jobstate::Waiting);
//     m_failureBox.showError(reason, this);
//
// One box at a time per owner. A box that comes while the owner's box is open
// is left (show, showError: the row's note keeps what it said) or shown once
// the boxes before it have been answered (showInTurn). An answer the caller
// needs reaches `onAnswer` from the box's finished signal: the QMessageBox code
// of the button pressed, 0 when it was closed without one.
//
// A box that only tells (OK alone, no `onAnswer`) and has the text of an open
// box, of any owner and whatever its title, or of a box waiting for this
// owner's turn is not shown again: that box counts it ("（此提示已出现 N 次）"),
// so that a failure that comes back at every tick leaves one box to answer,
// not one per tick. A question is never counted on another box, nor another
// box on it.
class QueueFailureBox : public QObject
{
    Q_OBJECT

public:
    using Answer = std::function<void(int)>;

    explicit QueueFailureBox(QObject* parent = nullptr);
    // Boxes still waiting for their turn are dropped; the open one stays.
    ~QueueFailureBox() override;

    // A box of this owner is open.
    bool isOpen() const;
    // Boxes waiting for their turn.
    int waiting() const;

    // Shows `box`, which is deleted once it is answered or closed. When an
    // open box says the same, `box` is counted there and deleted; true, the
    // user is told. When another box of this owner is open, `box` is deleted
    // at once instead; false then.
    bool show(QDialog* box, Answer onAnswer = {});
    // The console's "错误" box with `text` (500 x 300), as show() does.
    bool showError(const QString& text, QWidget* parent);
    // The same box, as showInTurn() does: for failures that each name a
    // file of their own, none of which may be lost behind an open box.
    void showErrorInTurn(const QString& text, QWidget* parent);
    // Shows `box` now, or once the boxes before it have been answered; or
    // counts it on the open or waiting box that says the same.
    void showInTurn(QDialog* box, Answer onAnswer = {});

    // The owner's gathering box (an information box with OK): opened with
    // `line`, or told `line` as well while it is open or waits for its turn.
    // It names the first `named` lines and counts the others in `moreText`
    // ("%1": their number). Once answered, the next line opens a new one.
    void gather(const QString& title, const QString& line, int named, const QString& moreText, QWidget* parent);

    // Tests hear of every box counted on its twin (`twin`, its text already
    // counted), which is never shown; an empty function ends it. GUI thread.
    static void setCountedHookForTesting(std::function<void(QDialog* twin)> hook);

private:
    struct Pending {
        QPointer<QDialog> box;
        Answer onAnswer;
    };
    // Counts `box` on the box that says the same (open, or waiting for this
    // owner) and deletes it; false when there is none, `box` untouched.
    bool countOnTwin(QDialog* box, const Answer& onAnswer);
    // `box` may be counted on from now until it is answered.
    void keepForCounting(QDialog* box, const Answer& onAnswer);
    // Shows `box` now, or once the boxes before it have been answered.
    void enqueue(QDialog* box, Answer onAnswer);
    void open(QDialog* box, Answer onAnswer);
    void answered(QDialog* box, int result, const Answer& onAnswer);
    void showNext();
    QString gatheredText() const;

    QPointer<QDialog> m_box;
    QList<Pending> m_pending;
    QPointer<MsgDialog> m_gathering;
    QStringList m_gathered;
    int m_named = 0;
    QString m_moreText;
};
