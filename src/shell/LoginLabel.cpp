#include "shell/LoginLabel.h"

#include "foundation/ServerUrls.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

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
    if (!g_urlSite.isEmpty())
        QDesktopServices::openUrl(QUrl(g_urlSite));
}

void LoginLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        setStyleSheet(QStringLiteral("font: 75 22pt 微软雅黑;color: rgb(40, 40, 40);"));
}

void LoginLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
}

void LoginLabel::enterEvent(QEvent* event)
{
    QLabel::enterEvent(event);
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
