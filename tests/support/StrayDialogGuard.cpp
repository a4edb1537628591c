#include "support/StrayDialogGuard.h"

#include "foundation/widgets/QueueFailureBox.h"
#include "support/ModalAnswerer.h"

#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <QtTest>

#include <cstdio>
#include <cstdlib>

namespace {

bool strayOutsideFunctions = false;

void failAndClose(QWidget* box)
{
    QString what = QStringLiteral("A box opened that no answerer expected: \"%1\"").arg(boxTitle(box));
    const QString text = boxText(box);
    if (!text.isEmpty())
        what += QStringLiteral(" | ") + QString(text).replace(QLatin1Char('\n'), QStringLiteral(" | "));
    StrayDialogGuard::fail(what);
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

// Runs as the application goes, after every test function and the test
// object: QtTest's own verdict is out by then, so the exit status carries it.
void failProgramAfterStrayBox()
{
    // A box the last test function posted, or a worker handed over, comes
    // only with the events that no test function runs any more.
    QCoreApplication::sendPostedEvents();
    if (!strayOutsideFunctions)
        return;
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}

void installGuard()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        qApp->installEventFilter(new StrayDialogGuard(qApp));
        // A box counted on an open one that says the same is never shown.
        QueueFailureBox::setCountedHookForTesting([](QDialog* twin) { ModalAnswerer::noteCounted(twin); });
        qAddPostRoutine(failProgramAfterStrayBox);
    }
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installGuard)

void StrayDialogGuard::fail(const QString& what)
{
    if (QTest::currentTestFunction()) {
        if (QTest::currentTestFailed())
            qWarning().noquote() << what; // said, beside the failure before it
        else
            QTest::qFail(qPrintable(what), __FILE__, __LINE__);
        return;
    }
    // Between test functions or after the last one (the test object's end
    // included): no function is left to fail, so the program does.
    qCritical().noquote() << "FAIL!  : outside every test function:" << what;
    strayOutsideFunctions = true;
}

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
    ModalAnswerer::noteUnanswered(widget);
    failAndClose(widget);
    return false;
}
