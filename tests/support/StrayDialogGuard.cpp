#include "support/StrayDialogGuard.h"

#include "support/ModalAnswerer.h"

#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <QtTest>

namespace {

void failAndClose(QWidget* box)
{
    QString what = QStringLiteral("A box opened that no answerer expected: \"%1\"").arg(boxTitle(box));
    const QString text = boxText(box);
    if (!text.isEmpty())
        what += QStringLiteral(" | ") + QString(text).replace(QLatin1Char('\n'), QStringLiteral(" | "));
    if (QTest::currentTestFunction())
        QTest::qFail(qPrintable(what), __FILE__, __LINE__);
    else
        qCritical().noquote() << what;
    // Closed from the event loop: a box run with exec() ends only once it is
    // in its own loop.
    QMetaObject::invokeMethod(
        qApp,
        [box = QPointer<QWidget>(box)] {
            if (!box || !box->isVisible())
                return;
            if (auto* dialog = qobject_cast<QDialog*>(box.data()))
                dialog->reject();
            else
                box->close();
        },
        Qt::QueuedConnection);
}

void installGuard()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        qApp->installEventFilter(new StrayDialogGuard(qApp));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installGuard)

bool StrayDialogGuard::isBox(QWidget* widget)
{
    if (!widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen)
        return false;
    return widget->isModal() || qobject_cast<QMessageBox*>(widget) || widget->inherits("MsgDialog")
        || widget->inherits("msg_box_widget");
}

bool StrayDialogGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Show || event->spontaneous() || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!isBox(widget) || ModalAnswerer::claim(widget))
        return false;
    failAndClose(widget);
    return false;
}
