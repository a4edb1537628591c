#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

// Answers the boxes that the code under test opens (a modal dialog, run with
// exec() or only shown; the console's message boxes also when they are not
// modal), so such code runs headless. Create it (GUI thread) before the call
// that opens the box and queue one answer per box, in the order they open:
// press a standard button, press a button by its text, close the box from its
// title bar, or leave it open (to act on it yourself).
//
//   ModalAnswerer answer(QMessageBox::Ok);
//   QCOMPARE(msg_box_information("…", QMessageBox::Ok, 500, 300), int(QMessageBox::Ok));
//   QVERIFY2(answer.done(), qPrintable(answer.error()));
//   QCOMPARE(answer.text(), QStringLiteral("…"));
//
// Every box is seen the moment it is shown (a box shown again counts anew)
// and goes to the oldest living answerer that still has an answer for it. A
// box that no answerer has an answer for fails the running test function at
// once, naming its texts, and is closed (see StrayDialogGuard): so
// "ModalAnswerer none;" followed by a check that nothing was answered holds,
// and a second box after the one answered fails as soon as it opens.
//
// Standard buttons are found as Qt's own boxes give them, and in the console's
// boxes by their texts (确定/OK, 取消/Cancel, YES/是, NO/否). A box without
// the wanted button is closed, so the test never hangs, and error() tells why.
// A message box left open (leave()) that the code runs with exec() holds the
// test beneath it, with nobody left to click it: once it has done so for
// heldByExecMs() it fails the test, naming the box, and is closed.
class ModalAnswerer : public QObject
{
    Q_OBJECT

public:
    struct Answer {
        enum Kind { Press, PressText, Close, Leave } kind = Close;
        int button = 0;
        QString text;
        // Runs on the box, shown and laid out, just before the answer.
        std::function<void(QWidget*)> inspect;
        // Runs in the box's Show event, before the code that opened it goes
        // on: what the test reads here is the state at the moment the box
        // came (a queue that the box does not hold may move on before the
        // answer is given). It must not close the box.
        std::function<void(QWidget*)> shown;
    };

    // How long a message box left open may hold the test from within its
    // exec() before it fails the test and is closed (5 s; the answerers'
    // own tests shorten it).
    static int heldByExecMs();
    static void setHeldByExecMs(int ms);

    ModalAnswerer();
    // One answer: press the QMessageBox::StandardButton `button`.
    explicit ModalAnswerer(int button, std::function<void(QWidget*)> inspect = {});
    ~ModalAnswerer() override;

    // Queue a further answer for the box after the previous one. `inspect`
    // runs on the box (shown and laid out) before the answer is given.
    ModalAnswerer& press(int button, std::function<void(QWidget*)> inspect = {});
    ModalAnswerer& pressText(const QString& buttonText, std::function<void(QWidget*)> inspect = {});
    ModalAnswerer& close(std::function<void(QWidget*)> inspect = {});
    ModalAnswerer& leave(std::function<void(QWidget*)> inspect = {});
    // Gives the answer queued last a callback for the moment its box is
    // shown (Answer::shown).
    ModalAnswerer& whenShown(std::function<void(QWidget*)> shown);

    // Called for every box shown in the process (StrayDialogGuard): true
    // when a living answerer has an answer left for it and takes it.
    static bool claim(QWidget* box);
    // Called for every box that was not shown because an open one says the
    // same and counts it (QueueFailureBox, StrayDialogGuard): every living
    // answerer notes it (countedCount(), toldCount()). It fails the running
    // test at once while no answerer lives, or one that was given no answer
    // at all ("ModalAnswerer none;": no box comes while it lives).
    static void noteCounted(QWidget* twin);
    // Called for every box shown that no living answerer had an answer for
    // (StrayDialogGuard, which fails the test for it): every living answerer
    // notes it (toldCount()).
    static void noteUnanswered(QWidget* box);

    // The queued answers need not be used: a box that may or may not come
    // (a guard that records an unexpected one, spare answers), which the
    // test judges by what its checks recorded. Otherwise an answer with
    // checks whose box never came, in a test that never asked (done(),
    // waitDone(), answeredCount()), fails the test as the answerer goes.
    ModalAnswerer& mayStayUnanswered()
    {
        m_consulted = true;
        return *this;
    }
    // Give up waiting for a box after this long by the clock (default
    // kPatienceMs).
    void setTimeout(int ms);

    // Every queued answer was given. A box shown without an event loop of
    // its own (QueueFailureBox) that is waiting for its answer gets it first.
    bool done();
    // Waits, running the event loop, until done() or an error; false on error or time-out.
    bool waitDone(int ms = 30000);
    QString error() const { return m_error; }
    int answeredCount() const { return consulted(m_answered); }
    // Boxes counted on an open box that says the same while it lived: the
    // user was told again, though no box was shown.
    int countedCount() const { return consulted(m_counted); }
    // The boxes that came while it lived: those it took (answered or still
    // waiting for their answer), those counted on an open box, and those no
    // answerer had an answer for. It first shows the boxes that other threads
    // had handed over by then (showHandedOverBoxes()), so "no box, shown or
    // counted" is toldCount() == 0 also for a box a worker handed over just
    // before. Boxes that wait for their turn behind an open handed-over box
    // are not shown yet, and not told.
    int toldCount() const;

    // What the last answered box showed: its title bar text (window title
    // when it has no title bar) and its visible label texts, one per line.
    QString title() const { return m_title; }
    QString text() const { return m_text; }
    QPointer<QWidget> lastDialog() const { return m_lastDialog; }

private:
    // A box this answerer took, with what it showed when it came.
    struct Claimed {
        QPointer<QWidget> box;
        QString title;
        QString text;
        // The GUI thread's event loops as it was shown: one more runs while
        // it is run with exec().
        int loopLevel = 0;
    };

    bool hasAnswerLeft() const { return m_claimed.size() < m_pending.size(); }
    // The test asked whether the boxes came (done(), waitDone(),
    // answeredCount()); not counted from inside the answerer's own checks,
    // which run because a box came, not because the test asked of the rest.
    template<typename T>
    const T& consulted(const T& value) const
    {
        if (!m_inChecks)
            m_consulted = true;
        return value;
    }
    void take(QWidget* box);
    void waitForBoxes();
    void poll();
    void answerNext();
    void act(QWidget* dialog, const Answer& answer);

    QList<Answer> m_pending;
    // Boxes taken and not answered yet, in the order they came; the first
    // of m_pending is for the first of them.
    QList<Claimed> m_claimed;
    QTimer m_timer;
    int m_timeoutMs;
    // Since the last box came or was answered (or the wait began): the
    // clock's time, not the timer's ticks, which a busy machine makes fewer.
    QElapsedTimer m_waiting;
    int m_answered = 0;
    int m_counted = 0;
    // Boxes it took, and boxes shown that no answerer took, while it lived.
    int m_taken = 0;
    int m_unanswered = 0;
    // Some answer was queued: an answerer without any expects no box.
    bool m_expectsBoxes = false;
    QString m_error;
    mutable bool m_consulted = false;
    bool m_inChecks = false;
    QString m_title;
    QString m_text;
    QPointer<QWidget> m_lastDialog;
};

// The title and visible texts of a box, as ModalAnswerer reads them.
QString boxTitle(QWidget* box);
QString boxText(QWidget* box);

// Shows, in the GUI thread, the boxes that other threads had handed over
// (msg_box_queued) when it was called; those after the first wait their turn
// (handedOverBoxes()): a test that knows no further box can be handed over
// checks afterwards that none is open, instead of waiting a while.
void showHandedOverBoxes();

// From any thread, a Rescue's action for instance: the GUI thread closes the
// modal box that is open then, so that a box that held its caller lets it go
// and the test can tell that it did.
void closeOpenModalBox();

// An answer for a file dialog (give it to leave()): checks the dialog's title,
// and its name filters when `nameFilters` is not empty, and accepts `paths` in
// the order given (none: cancels the dialog). The page gets exactly these
// files in this order, however far the dialog's own folder listing has got
// (the listing would select typed names and sort that selection by name).
std::function<void(QWidget*)> chooseFiles(const QStringList& paths, const QString& title = QStringLiteral("选择文件"),
                                          const QStringList& nameFilters = {});
