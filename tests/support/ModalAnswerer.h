#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

// Answers the modal dialogs that the code under test opens (with exec(), or
// shown without waiting: QueueFailureBox), so
// such code runs headless. Create it (GUI thread) before the call that opens
// the dialog; it watches for each modal dialog that opens (a dialog shown
// again counts anew; one already open when the answerer is made does not until
// it has been closed) and gives it the next
// answer queued: press a standard button, press a button by its text, close
// the dialog from its title bar, or leave it open (to act on it yourself).
//
//   ModalAnswerer answer(QMessageBox::Ok);
//   QCOMPARE(msg_box_information("…", QMessageBox::Ok, 500, 300), int(QMessageBox::Ok));
//   QVERIFY2(answer.done(), qPrintable(answer.error()));
//   QCOMPARE(answer.text(), QStringLiteral("…"));
//
// Standard buttons are found as Qt's own boxes give them, and in the console's
// boxes by their texts (确定/OK, 取消/Cancel, YES/是, NO/否). A dialog without
// the wanted button is closed, so the test never hangs, and error() tells why.
class ModalAnswerer : public QObject
{
    Q_OBJECT

public:
    struct Answer {
        enum Kind { Press, PressText, Close, Leave } kind = Close;
        int button = 0;
        QString text;
        std::function<void(QWidget*)> inspect;
    };

    ModalAnswerer();
    // One answer: press the QMessageBox::StandardButton `button`.
    explicit ModalAnswerer(int button, std::function<void(QWidget*)> inspect = {});
    ~ModalAnswerer() override;

    // Queue a further answer for the dialog after the previous one. `inspect`
    // runs on the dialog (shown and laid out) before the answer is given.
    ModalAnswerer& press(int button, std::function<void(QWidget*)> inspect = {});
    ModalAnswerer& pressText(const QString& buttonText, std::function<void(QWidget*)> inspect = {});
    ModalAnswerer& close(std::function<void(QWidget*)> inspect = {});
    ModalAnswerer& leave(std::function<void(QWidget*)> inspect = {});

    // Answerers alive now (the stray-dialog guard leaves dialogs to them).
    static int aliveCount();

    // Give up waiting for a dialog after this long (default 30 s).
    void setTimeout(int ms);

    // Every queued answer was given.
    bool done() const { return m_pending.isEmpty() && m_error.isEmpty(); }
    // Waits, running the event loop, until done() or an error; false on error or time-out.
    bool waitDone(int ms = 30000);
    QString error() const { return m_error; }
    int answeredCount() const { return m_answered; }

    // What the last answered dialog showed: its title bar text (window title
    // when it has no title bar) and its visible label texts, one per line.
    QString title() const { return m_title; }
    QString text() const { return m_text; }
    QPointer<QWidget> lastDialog() const { return m_lastDialog; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void markSeen(QWidget* dialog);
    void poll();
    void act(QWidget* dialog, const Answer& answer);

    QList<Answer> m_pending;
    QList<QPointer<QWidget>> m_seen;
    QTimer m_timer;
    int m_timeoutMs = 30000;
    int m_waitedMs = 0;
    int m_answered = 0;
    QString m_error;
    QString m_title;
    QString m_text;
    QPointer<QWidget> m_lastDialog;
};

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
