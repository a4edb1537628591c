/*
 * Carries message boxes from the calling thread to the GUI thread and brings the answers back. A
 * request is posted to the application object, whose thread builds the box and puts it in turn on
 * the one shared QueueFailureBox. The button code then travels to the thread of the context
 * object.
 */
#include "foundation/widgets/QueuedMsgBox.h"

#include "foundation/widgets/QueueFailureBox.h"
#include "foundation/widgets/msg_box_widget.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QPointer>
#include <QThread>

bool isGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

QueueFailureBox& handedOverBoxes()
{
    // Left to the end of the process: boxes still waiting then are not
    // deleted after the application has gone.
    static QueueFailureBox* boxes = new QueueFailureBox;
    return *boxes;
}

void runBoxInGuiThread(std::function<QDialog*()> makeBox, QObject* context, std::function<void(int)> onAnswer)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !makeBox) {
        qDebug() << "message box dropped: no application";
        return;
    }
    // Remembered apart from the guard, which is null both when no context was given and when the
    // context has since been destroyed; only the second drops the answer.
    const bool hasContext = context != nullptr;
    QPointer<QObject> guard(context);
    QueueFailureBox::Answer answer;
    if (onAnswer) {
        answer = [onAnswer = std::move(onAnswer), hasContext, guard](int code) {
            if (!hasContext) {
                onAnswer(code);
                return;
            }
            if (!guard)
                return;
            // The box is answered in the GUI thread. A context living elsewhere gets a queued
            // call, so its thread must run an event loop to receive it.
            if (guard->thread() == QThread::currentThread())
                onAnswer(code);
            else
                QMetaObject::invokeMethod(guard.data(), [onAnswer, code]() { onAnswer(code); },
                                          Qt::QueuedConnection);
        };
    }
    QMetaObject::invokeMethod(
        app,
        [makeBox = std::move(makeBox), answer = std::move(answer)]() {
            // A null box shows nothing, and onAnswer is then not called.
            if (QDialog* box = makeBox())
                handedOverBoxes().showInTurn(box, answer);
        },
        Qt::QueuedConnection);
}

void msg_box_queued(const QString& title, const QString& text, int buttons, int width, int height,
                    QObject* context, std::function<void(int)> onAnswer)
{
    // Captured by copy, since the lambda runs after this function has returned.
    runBoxInGuiThread([=]() { return new_msg_box(title, text, buttons, width, height); }, context,
                      std::move(onAnswer));
}
