#include "support/ConsoleEnd.h"

#include "support/ModalAnswerer.h"
#include "support/Patience.h"

#include <QCoreApplication>
#include <QTimer>

bool endConsoleAtFirstBox(const std::function<void()>& act, QString* shown)
{
    bool boxOpened = false;
    ModalAnswerer end;
    end.setTimeout(kPatienceMs);
    end.leave([&boxOpened](QWidget*) {
        boxOpened = true;
        // What the signal's handler does once the GUI thread reads it.
        QCoreApplication::quit();
    });
    QTimer::singleShot(0, QCoreApplication::instance(), [&act] {
        act();
        // Without a box, the main loop ends here.
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    if (shown)
        *shown = end.text();
    return boxOpened;
}
