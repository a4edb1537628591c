#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <QSystemTrayIcon>
#include <QWidget>

class QLabel;
class QPushButton;

// The blue bar on top of every frameless window: icon, title, caption buttons.
// It acts on the top-level window that contains it, whatever its class: drags
// move that window, the buttons minimise, maximise (full screen on macOS),
// restore and close it. Dialogs build it in dialog mode, where only the close
// button shows and a double click does nothing.
class TitleBar : public QWidget
{
    Q_OBJECT

public:
    TitleBar(const QImage& icon, const QString& title, bool dialogMode, int height, int iconSize,
             QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private slots:
    void onClicked();
    void slot_tray(QSystemTrayIcon::ActivationReason reason);

private:
    void setMaximizeFace(bool restore);
    void hideToTray(QWidget* window);

    QPoint m_lastDragPos;
    bool m_dragging = false;
    QLabel* m_iconLabel = nullptr;
    QLabel* m_titleLabel = nullptr;
    QPushButton* m_minimizeButton = nullptr;
    QPushButton* m_maximizeButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QImage m_icon;
    QString m_title;
    bool m_dialogMode;
    int m_height;
    int m_iconSize;
    QSystemTrayIcon* m_tray = nullptr;
};
