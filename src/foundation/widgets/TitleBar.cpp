/*
 * Builds a coloured caption bar and turns mouse input on it into actions on the window that holds
 * it. The three buttons share one slot, onClicked(), which tells them apart by sender() and looks
 * up the window at click time. Press, move and release share m_dragging and m_lastDragPos: a left
 * press arms the drag, moves shift the window by the pointer's step, and the release ends it.
 * These three handlers ignore their events so that they travel on to the parent, where a Widget
 * keeps its own press state for resizing.
 */
#include "foundation/widgets/TitleBar.h"

#include "foundation/Platform.h"
#include "foundation/widgets/Widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>

namespace {

// Each face repeats the bar's colour because setStyleSheet() replaces the button's previous style
// sheet as a whole.
const char kMaximizeFace[] = "background-color: rgb(22, 164, 250);image: url(:/ui_image/max.png);";
const char kRestoreFace[] = "background-color: rgb(22, 164, 250);image: url(:/ui_image/restore.png);";

// The button belongs to `parent`, so callers need not delete it. The texts go through
// QLatin1String and must stay within Latin-1.
QPushButton* captionButton(QWidget* parent, const char* objectName, const char* styleSheet, const char* toolTip)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setFixedSize(27, 30);
    button->setStyleSheet(QLatin1String(styleSheet));
    button->setToolTip(QLatin1String(toolTip));
    // Caption buttons never take the keyboard focus from the window's content.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

TitleBar::TitleBar(const QImage& icon, const QString& title, bool dialogMode, int height, int iconSize,
                   QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_title(title)
    , m_dialogMode(dialogMode)
    , m_height(height)
    , m_iconSize(iconSize)
{
    // Moves without a pressed button arrive too, and mouseMoveEvent() passes them on, so a Widget
    // underneath can update its resize cursor while the pointer hovers over the bar.
    setMouseTracking(true);
    QPalette pal(palette());
    pal.setBrush(QPalette::All, QPalette::Window, QBrush(QColor(22, 164, 250)));
    setPalette(pal);
    // The Window brush set above is painted only because of this; a child widget otherwise shows
    // its parent's background.
    setAutoFillBackground(true);

    m_iconLabel = new QLabel(this);
    m_iconLabel->setObjectName(QStringLiteral("iconLabel"));
    // An iconSize of 40 and a height of 30 give a 20 by 15 label. The picture is stretched to fill
    // it, so its proportions are not kept.
    m_iconLabel->setFixedSize(m_iconSize / 2, m_height / 2);
    m_iconLabel->setScaledContents(true);
    m_iconLabel->setPixmap(QPixmap::fromImage(m_icon));

    m_titleLabel = new QLabel(this);
    m_titleLabel->setObjectName(QStringLiteral("whiteLabel"));
    m_titleLabel->setStyleSheet(
        QStringLiteral("background-color: rgb(22, 164, 250);font: 12pt 微软雅黑;color: rgb(255, 255, 255);"));
    m_titleLabel->setFixedHeight(m_height);
    // The title takes all the spare width, which pushes the caption buttons to the right end.
    m_titleLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_titleLabel->setText(m_title);

    m_minimizeButton = captionButton(this, "minimizeButton",
                                     "background-color: rgb(22, 164, 250);image: url(:/ui_image/min.png);",
                                     "Minimize");
    m_maximizeButton = captionButton(this, "maximizeButton", kMaximizeFace, "Maximize");
    m_closeButton = captionButton(this, "closeButton",
                                  "background-color: rgb(22, 164, 250);image: url(:/ui_image/close.png);",
                                  "Close");

    // Under the title area, right of the 250-pixel logo; only a bar taller
    // than 30 pixels (the main window's) has room for it.
    auto* versionLabel = new QLabel(this);
    versionLabel->setObjectName(QStringLiteral("versionLabel"));
    // Placed by hand and not added to the layout below, so it takes no room from the title.
    versionLabel->setGeometry(250, 30, 100, 40);
    versionLabel->setText(QStringLiteral("v2.1.5"));
    versionLabel->setStyleSheet(QStringLiteral("font: 70 8pt '微软雅黑';color: rgb(255, 255, 255);"));
    versionLabel->setVisible(m_height > 30);

    auto* layout = new QHBoxLayout(this);
    layout->addSpacing(8);
    // The half-height icon of a dialog's bar sits level with the title; the
    // main window's logo stays at the top, above the version label.
    layout->addWidget(m_iconLabel, 0, m_dialogMode ? Qt::AlignVCenter : Qt::AlignTop);
    layout->addWidget(m_titleLabel, 0, Qt::AlignTop);
    layout->addWidget(m_minimizeButton, 0, Qt::AlignTop);
    layout->addWidget(m_maximizeButton, 0, Qt::AlignTop);
    layout->addWidget(m_closeButton, 0, Qt::AlignTop);
    layout->addSpacing(8);
    layout->setSpacing(8);
    layout->setContentsMargins(0, 0, 0, 0);

    // The buttons are hidden, not left out, so setMaximizeFace() and onClicked() can use the
    // pointers in either mode. Hidden widgets take no room in the layout, and the title widens.
    if (m_dialogMode) {
        m_minimizeButton->hide();
        m_maximizeButton->hide();
    }

    // Owned by the bar: one tray icon per window would otherwise outlive
    // every message box. It only ever shows for the main window on macOS.
    m_tray = new QSystemTrayIcon(this);
    connect(m_minimizeButton, &QPushButton::clicked, this, &TitleBar::onClicked);
    connect(m_maximizeButton, &QPushButton::clicked, this, &TitleBar::onClicked);
    connect(m_closeButton, &QPushButton::clicked, this, &TitleBar::onClicked);
    connect(m_tray, &QSystemTrayIcon::activated, this, &TitleBar::slot_tray);
}

// Shows what the next click will do: `restore` is true while the window is enlarged. The bar does
// not follow the window's state by itself, so code here that changes the state has to call this as
// well.
void TitleBar::setMaximizeFace(bool restore)
{
    m_maximizeButton->setStyleSheet(QLatin1String(restore ? kRestoreFace : kMaximizeFace));
    m_maximizeButton->setToolTip(restore ? QStringLiteral("Restore") : QStringLiteral("Maximize"));
}

// Leaves the tray icon as the way back: activating it runs slot_tray(), which shows the window
// again.
void TitleBar::hideToTray(QWidget* window)
{
    m_tray->setIcon(QIcon(QStringLiteral(":/ui_image/mv.png")));
    m_tray->showMessage(QStringLiteral("提示"), QStringLiteral(" 鼠标点击MV图标,工具正常显示 "),
                        QSystemTrayIcon::Information, 10000);
    m_tray->setVisible(true);
    window->hide();
}

// Works only as the target of a signal: in a direct call sender() is null and nothing happens.
void TitleBar::onClicked()
{
    auto* button = qobject_cast<QPushButton*>(sender());
    QWidget* w = window();
    if (!button || !w)
        return;

    if (!platform::isDarwin()) {
        if (button == m_minimizeButton) {
            // Brings the face in line with the window's present state, which something other than
            // this bar may have changed.
            setMaximizeFace(w->isMaximized());
            w->showMinimized();
            w->update();
        } else if (button == m_maximizeButton) {
            if (w->isMaximized()) {
                w->showNormal();
                w->update();
                setMaximizeFace(false);
            } else {
                w->showMaximized();
                w->update();
                setMaximizeFace(true);
            }
        } else if (button == m_closeButton) {
            w->close();
        }
        return;
    }

    // macOS: full screen takes the place of maximised, minimise goes to the tray.
    if (button == m_minimizeButton) {
        // Full screen is left first, so the window that slot_tray() later shows has its normal
        // size and a matching face.
        if (w->isFullScreen()) {
            w->showNormal();
            w->update();
            setMaximizeFace(false);
        }
        hideToTray(w);
    } else if (button == m_maximizeButton) {
        if (w->isFullScreen()) {
            w->showNormal();
            w->update();
            setMaximizeFace(false);
        } else {
            w->showFullScreen();
            w->update();
            setMaximizeFace(true);
        }
    } else if (button == m_closeButton) {
        w->close();
    }
}

// Any kind of activation brings the window back; the reason is not looked at.
void TitleBar::slot_tray(QSystemTrayIcon::ActivationReason)
{
    if (QWidget* w = window())
        w->show();
}

void TitleBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // A press on the resize border of a resizable dialog resizes it; the
        // bar must not move the window at the same time.
        auto* frameless = qobject_cast<Widget*>(window());
        // The event's own position is relative to the bar, while regionAt() expects the dialog's
        // co-ordinates, hence the way through the global position. In a window that is not a
        // Widget the whole bar drags.
        const bool onBorder =
            frameless && frameless->regionAt(frameless->mapFromGlobal(event->globalPos())) != frame::Inside;
        m_dragging = !onBorder;
        m_lastDragPos = event->globalPos();
    }
    event->ignore();
}

void TitleBar::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging && parentWidget()) {
        QWidget* w = parentWidget()->window();
        // With the window at (100, 100), a pointer going from (300, 110) to (305, 112) moves it to
        // (105, 102). Global positions are needed because the bar travels with the window, so
        // local ones would shift under the pointer.
        w->move(w->pos() + event->globalPos() - m_lastDragPos);
        m_lastDragPos = event->globalPos();
    }
    event->ignore();
}

void TitleBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    event->ignore();
}

void TitleBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Emitting the button's own signal makes it the sender, so onClicked() toggles the window just
    // as for a real click.
    if (!m_dialogMode)
        emit m_maximizeButton->clicked();
    // Accepted, so that it does not reach the parent, whose default double-click handler would
    // treat it as another press.
    event->accept();
}
