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

namespace {

// Boxes handed over and not yet shown, oldest first. They open one after the
// other: a box's modal loop would otherwise open the next one on top of it.
// GUI thread only, so no lock.
QList<std::function<void()>>& pendingBoxes()
{
    static QList<std::function<void()>> boxes;
    return boxes;
}
bool boxOpen = false;

void showNextBox()
{
    if (boxOpen || pendingBoxes().isEmpty())
        return;
    const std::function<void()> next = pendingBoxes().takeFirst();
    boxOpen = true;
    next();
    boxOpen = false;
    if (!pendingBoxes().isEmpty())
        QMetaObject::invokeMethod(QCoreApplication::instance(), &showNextBox, Qt::QueuedConnection);
}

} // namespace

void runBoxInGuiThread(std::function<int()> box, QObject* context, std::function<void(int)> onAnswer)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !box) {
        qDebug() << "message box dropped: no application";
        return;
    }
    const bool hasContext = context != nullptr;
    QPointer<QObject> guard(context);
    auto show = [box = std::move(box), onAnswer = std::move(onAnswer), hasContext, guard]() {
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
    };
    QMetaObject::invokeMethod(
        app,
        [show = std::move(show)]() {
            pendingBoxes().append(show);
            showNextBox();
        },
        Qt::QueuedConnection);
}

void msg_box_queued(const QString& title, const QString& text, int buttons, int width, int height,
                    QObject* context, std::function<void(int)> onAnswer)
{
    runBoxInGuiThread([=]() { return msg_box_exec(title, text, buttons, width, height); }, context,
                      std::move(onAnswer));
}
