#include "foundation/widgets/QueuedMsgBox.h"

#include "foundation/widgets/msg_box_widget.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QThread>

bool isGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void runBoxInGuiThread(std::function<int()> box, QObject* context, std::function<void(int)> onAnswer)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !box) {
        qDebug() << "message box dropped: no application";
        return;
    }
    const bool hasContext = context != nullptr;
    QPointer<QObject> guard(context);
    QMetaObject::invokeMethod(
        app,
        [box = std::move(box), onAnswer = std::move(onAnswer), hasContext, guard]() {
            const int code = box();
            if (!onAnswer)
                return;
            if (!hasContext) {
                onAnswer(code);
                return;
            }
            if (!guard)
                return;
            if (guard->thread() == QThread::currentThread())
                onAnswer(code);
            else
                QMetaObject::invokeMethod(guard.data(), [onAnswer, code]() { onAnswer(code); },
                                          Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void msg_box_queued(const QString& title, const QString& text, int buttons, int width, int height,
                    QObject* context, std::function<void(int)> onAnswer)
{
    runBoxInGuiThread([=]() { return msg_box_exec(title, text, buttons, width, height); }, context,
                      std::move(onAnswer));
}
