/*
 * Puts a TitleBar into a real top-level window and checks its layout, button faces, window state
 * changes, dragging and closing. The cases that build a bar do so through BarWindow, find the
 * bar's children by object name, click them or send mouse events, then compare the window's state
 * with the bar's style sheets and tooltips. What maximise and minimise do depends on the kernel
 * type, so the cases that rely on it set that before building the window, and cleanup runs after
 * each case.
 */
#include "foundation/Platform.h"
#include "foundation/widgets/TitleBar.h"
#include "support/MouseDrive.h"
#include "support/Patience.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// The faces are compared as whole strings, so even a changed space in the bar's style sheet fails
// the cases that use them.
const QString kMaximizeFace = QStringLiteral("background-color: rgb(22, 164, 250);image: url(:/ui_image/max.png);");
const QString kRestoreFace =
    QStringLiteral("background-color: rgb(22, 164, 250);image: url(:/ui_image/restore.png);");

// A top-level window with the bar on top, as the console's windows have it.
struct BarWindow {
    QWidget window;
    TitleBar* bar;

    // Zero margins put the bar at the window's origin, and the frameless flag keeps frame offsets
    // out of the position checks. The layout hands the bar to the window, which deletes it.
    BarWindow(bool dialogMode, int height = 30, int iconSize = 30)
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        bar = new TitleBar(QImage(QStringLiteral(":/ui_image/mv.png")), QStringLiteral("编辑"), dialogMode, height,
                           iconSize);
        layout->addWidget(bar);
        layout->addStretch();
        window.setWindowFlags(Qt::FramelessWindowHint);
        window.setGeometry(200, 150, 600, 400);
        window.show();
    }
    // The name must belong to an existing button: findChild returns null otherwise, and the
    // callers use the result at once.
    QPushButton* button(const char* name) const { return bar->findChild<QPushButton*>(QLatin1String(name)); }
    QPushButton* maximize() const { return button("maximizeButton"); }
};

} // namespace

class tst_titlebar : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void construction_data();
    void construction();
    void buttonFaces();
    void minimizeKeepsTheFaceOfTheState();
    void maximizeButtonAndDoubleClickToggle();
    void dialogModeIgnoresDoubleClick();
    void dragMovesTheWindowWithLeftButtonOnly();
    void closeButtonClosesTheWindow();
    void macOsFullScreenAndTray();
};

void tst_titlebar::cleanup()
{
    // QtTest calls this even after a failed check has left the case early, so a kernel type set
    // there does not reach the next case.
    platform::setKernelTypeForTesting(QString());
}

void tst_titlebar::construction_data()
{
    QTest::addColumn<bool>("dialogMode");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("iconSize");
    QTest::addColumn<QSize>("iconLabel");
    QTest::addColumn<bool>("captionButtons");
    QTest::addColumn<bool>("versionShown");
    QTest::newRow("dialog") << true << 30 << 30 << QSize(15, 15) << false << false;
    // Integer halves: 29 / 2 is 14 and 31 / 2 is 15. The version shows here but not in the row
    // above, although both are dialogs.
    QTest::newRow("odd sizes halve downwards") << true << 31 << 29 << QSize(14, 15) << false << true;
    QTest::newRow("main window") << false << 130 << 500 << QSize(250, 65) << true << true;
}

void tst_titlebar::construction()
{
    QFETCH(bool, dialogMode);
    QFETCH(int, height);
    QFETCH(int, iconSize);
    QFETCH(QSize, iconLabel);
    QFETCH(bool, captionButtons);
    QFETCH(bool, versionShown);

    BarWindow w(dialogMode, height, iconSize);
    TitleBar* bar = w.bar;
    auto* icon = bar->findChild<QLabel*>(QStringLiteral("iconLabel"));
    QCOMPARE(icon->size(), iconLabel);
    QCOMPARE(icon->x(), 8);
    // A dialog's icon is level with its title; the main window's logo is at the top.
    QCOMPARE(icon->y(), dialogMode ? (height - iconLabel.height()) / 2 : 0);
    QVERIFY(bar->hasMouseTracking());
    QVERIFY(bar->autoFillBackground());
    // The Inactive group applies while another window has the focus, so the bar must keep its
    // colour then too.
    QCOMPARE(bar->palette().color(QPalette::Inactive, QPalette::Window), QColor(22, 164, 250));

    auto* title = bar->findChild<QLabel*>(QStringLiteral("whiteLabel"));
    QCOMPARE(title->text(), QStringLiteral("编辑"));
    QCOMPARE(title->height(), height);
    QCOMPARE(title->styleSheet(),
             QStringLiteral("background-color: rgb(22, 164, 250);font: 12pt 微软雅黑;color: rgb(255, 255, 255);"));

    // isVisible is true only when the whole parent chain is shown, which is why BarWindow shows
    // the window in its constructor.
    QCOMPARE(w.button("minimizeButton")->isVisible(), captionButtons);
    QCOMPARE(w.maximize()->isVisible(), captionButtons);
    QVERIFY(w.button("closeButton")->isVisible());
    for (const char* name : {"minimizeButton", "maximizeButton", "closeButton"})
        QCOMPARE(w.button(name)->size(), QSize(27, 30));
    QCOMPARE(w.button("minimizeButton")->toolTip(), QStringLiteral("Minimize"));
    QCOMPARE(w.maximize()->toolTip(), QStringLiteral("Maximize"));
    QCOMPARE(w.button("closeButton")->toolTip(), QStringLiteral("Close"));

    auto* version = bar->findChild<QLabel*>(QStringLiteral("versionLabel"));
    QCOMPARE(version->text(), QStringLiteral("v2.1.5"));
    // The geometry is the same in all rows, whether or not the label is shown.
    QCOMPARE(version->geometry(), QRect(250, 30, 100, 40));
    QCOMPARE(version->isVisible(), versionShown);
}

void tst_titlebar::buttonFaces()
{
    BarWindow w(false);
    QCOMPARE(w.maximize()->styleSheet(), kMaximizeFace);
    // The lengths pin this test's own constants; they differ by 4, as "restore" is four letters
    // longer than "max".
    QCOMPARE(kMaximizeFace.size(), 67);
    QCOMPARE(kRestoreFace.size(), 71);
    QCOMPARE(w.button("minimizeButton")->styleSheet(),
             QStringLiteral("background-color: rgb(22, 164, 250);image: url(:/ui_image/min.png);"));
    QCOMPARE(w.button("closeButton")->styleSheet(),
             QStringLiteral("background-color: rgb(22, 164, 250);image: url(:/ui_image/close.png);"));
}

void tst_titlebar::minimizeKeepsTheFaceOfTheState()
{
    platform::setKernelTypeForTesting(QStringLiteral("winnt"));
    {
        BarWindow w(false);
        // The window is maximised without the bar's button, so the restore face expected below
        // must come from the window's state, not from a click.
        w.window.showMaximized();
        w.button("minimizeButton")->click();
        QVERIFY(w.window.isMinimized());
        QCOMPARE(w.maximize()->styleSheet(), kRestoreFace);
        QCOMPARE(w.maximize()->toolTip(), QStringLiteral("Restore"));
    }
    {
        BarWindow w(false);
        w.maximize()->click();     // restore face
        w.window.showNormal();     // restored by the system, not by the bar
        w.button("minimizeButton")->click();
        QVERIFY(w.window.isMinimized());
        QCOMPARE(w.maximize()->styleSheet(), kMaximizeFace);
        QCOMPARE(w.maximize()->toolTip(), QStringLiteral("Maximize"));
    }
}

void tst_titlebar::maximizeButtonAndDoubleClickToggle()
{
    platform::setKernelTypeForTesting(QStringLiteral("linux"));
    BarWindow w(false);
    const QRect normal = w.window.geometry();

    w.maximize()->click();
    QVERIFY(w.window.isMaximized());
    QCOMPARE(w.maximize()->styleSheet(), kRestoreFace);
    QCOMPARE(w.maximize()->toolTip(), QStringLiteral("Restore"));

    w.maximize()->click();
    QVERIFY(!w.window.isMaximized());
    QCOMPARE(w.maximize()->toolTip(), QStringLiteral("Maximize"));

    mouse::doubleClick(w.bar, QPoint(100, 10));
    QVERIFY(w.window.isMaximized());
    QCOMPARE(w.maximize()->styleSheet(), kRestoreFace);

    mouse::doubleClick(w.bar, QPoint(100, 10));
    QVERIFY(!w.window.isMaximized());
    QCOMPARE(w.maximize()->styleSheet(), kMaximizeFace);
    // Polled, since the window system may deliver the restored geometry after the state has
    // already changed.
    QTRY_COMPARE(w.window.geometry(), normal);
}

void tst_titlebar::dialogModeIgnoresDoubleClick()
{
    BarWindow w(true);
    const QRect before = w.window.geometry();
    mouse::doubleClick(w.bar, QPoint(100, 10));
    // Both states are checked because the toggle means maximise on one kernel type and full screen
    // on another.
    QVERIFY(!w.window.isMaximized());
    QVERIFY(!w.window.isFullScreen());
    QCOMPARE(w.window.geometry(), before);
}

void tst_titlebar::dragMovesTheWindowWithLeftButtonOnly()
{
    BarWindow w(true);
    const QPoint start = w.window.pos();
    // The drag target is global, so the window must move by the same offset as the pointer: from
    // (200, 150) by (-30, 45) to (170, 195).
    const QPoint grip = w.bar->mapToGlobal(QPoint(100, 10));

    // The right button goes first, while the window is still at its start position, so any
    // movement shows.
    mouse::drag(w.bar, QPoint(100, 10), grip + QPoint(-30, 45), Qt::RightButton);
    QCOMPARE(w.window.pos(), start);

    mouse::drag(w.bar, QPoint(100, 10), grip + QPoint(-30, 45));
    QCOMPARE(w.window.pos(), start + QPoint(-30, 45));

    // After the release, moving the pointer moves nothing.
    mouse::send(w.bar, QEvent::MouseMove, QPoint(150, 15));
    QCOMPARE(w.window.pos(), start + QPoint(-30, 45));
}

void tst_titlebar::closeButtonClosesTheWindow()
{
    BarWindow w(true);
    w.button("closeButton")->click();
    QVERIFY(!w.window.isVisible());
}

void tst_titlebar::macOsFullScreenAndTray()
{
    platform::setKernelTypeForTesting(QStringLiteral("darwin"));
    BarWindow w(false);
    auto* tray = w.bar->findChild<QSystemTrayIcon*>();
    QVERIFY(tray);
    // The tray icon exists from the start but stays hidden until the window is minimised into it.
    QVERIFY(!tray->isVisible());

    w.maximize()->click();
    QVERIFY(w.window.isFullScreen());
    QVERIFY(!w.window.isMaximized());
    QCOMPARE(w.maximize()->styleSheet(), kRestoreFace);

    // Minimise from full screen: back to normal first, then into the tray.
    w.button("minimizeButton")->click();
    QVERIFY(!w.window.isFullScreen());
    QCOMPARE(w.maximize()->styleSheet(), kMaximizeFace);
    QVERIFY(!w.window.isVisible());
    QVERIFY(tray->isVisible());
    QVERIFY(!tray->icon().isNull());

    // The window is hidden again in each round, so each activation reason must bring it back on
    // its own.
    for (auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick, QSystemTrayIcon::Context}) {
        w.window.hide();
        emit tray->activated(reason);
        QVERIFY(w.window.isVisible());
        QVERIFY(tray->isVisible());
    }

    mouse::doubleClick(w.bar, QPoint(100, 10));
    QVERIFY(w.window.isFullScreen());
    mouse::doubleClick(w.bar, QPoint(100, 10));
    QVERIFY(!w.window.isFullScreen());
}

// QTEST_MAIN creates the application object that widgets need.
QTEST_MAIN(tst_titlebar)
#include "tst_titlebar.moc"
