/*
 * Turns a plain label into a link: a left-button release emits clicked(), which the constructor
 * wires to on_clicked() to open the site, while the enter, leave and press handlers swap style
 * sheets as feedback.
 */
#include "shell/LoginLabel.h"

#include "foundation/ServerUrls.h"
#include "foundation/widgets/ExternalLink.h"

#include <QMouseEvent>

LoginLabel::LoginLabel(QWidget* parent)
    : QLabel(parent)
{
    connect(this, &LoginLabel::clicked, this, &LoginLabel::on_clicked);
}

void LoginLabel::setSeparator(QLabel* separator)
{
    m_separator = separator;
}

void LoginLabel::on_clicked()
{
    // The site's address is a setting: only a web page is opened.
    openWebAddress(g_urlSite);
}

void LoginLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        setStyleSheet(QStringLiteral("font: 75 22pt 微软雅黑;color: rgb(40, 40, 40);"));
}

// The pressed colour set by mousePressEvent() stays after the release until the pointer leaves or
// enters the label.
void LoginLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
}

void LoginLabel::enterEvent(QEvent* event)
{
    QLabel::enterEvent(event);
    // The QPointer reads as null when no separator was set and also once it was deleted.
    if (m_separator)
        m_separator->setStyleSheet(QStringLiteral("border-image: url(:/ui_image/register.png);"));
    setStyleSheet(QStringLiteral("font: 75 22pt 微软雅黑;color: rgb(81, 81, 81);"));
}

void LoginLabel::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    if (m_separator)
        m_separator->setStyleSheet(QStringLiteral("border-image: url(:/ui_image/login.png);"));
    setStyleSheet(QStringLiteral("font: 75 22pt 微软雅黑;color: rgb(172, 172, 172);"));
}
