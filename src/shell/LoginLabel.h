#pragma once

#include <QLabel>
#include <QPointer>

// The login dialog's "快速注册" link: lights up the separator line under the
// dialog's heading while the pointer is over it and opens the service's web
// site (g_urlSite) in the default browser when clicked.
class LoginLabel : public QLabel
{
    Q_OBJECT

public:
    explicit LoginLabel(QWidget* parent = nullptr);

    // The line whose picture follows the pointer.
    void setSeparator(QLabel* separator);

signals:
    void clicked();

public slots:
    void on_clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPointer<QLabel> m_separator;
};
