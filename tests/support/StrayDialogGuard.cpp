#include "support/StrayDialogGuard.h"

#include "support/ModalAnswerer.h"

#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QtTest>

namespace {

QString describe(QWidget* dialog)
{
    QStringList texts {dialog->windowTitle()};
    const auto labels = dialog->findChildren<QLabel*>();
    for (QLabel* label : labels) {
        if (label->isVisible() && !label->text().isEmpty())
            texts << label->text();
    }
    return texts.join(QStringLiteral(" | "));
}

void closeIfStillOpen(QPointer<QWidget> dialog)
{
    if (!dialog || !dialog->isVisible())
        return;
    const QString what = QStringLiteral("A modal dialog opened while no answerer waited for it and was closed: ")
        + describe(dialog);
    if (QTest::currentTestFunction())
        QTest::qFail(qPrintable(what), __FILE__, __LINE__);
    else
        qCritical().noquote() << what;
    if (auto* asDialog = qobject_cast<QDialog*>(dialog.data()))
        asDialog->reject();
    else
        dialog->close();
}

void installGuard()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        qApp->installEventFilter(new StrayDialogGuard(qApp));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installGuard)

bool StrayDialogGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!widget->isWindow() || !widget->isModal() || ModalAnswerer::aliveCount() > 0)
        return false;
    QTimer::singleShot(kStrayDialogMs, this, [dialog = QPointer<QWidget>(widget)] { closeIfStillOpen(dialog); });
    return false;
}
