/*
 * Opens an address in the browser only when it is an absolute http or https URL. openWebAddress
 * trims and parses the text, lets isWebAddress decide, then asks the test hook or the desktop. An
 * empty address ends with a log line only, while a refused or unopened one brings up a box.
 */
#include "foundation/widgets/ExternalLink.h"

#include "foundation/widgets/DesktopOpener.h"
#include "foundation/widgets/NotOpenedBox.h"
#include "foundation/widgets/msg_box_widget.h"

#include <QDebug>
#include <QMessageBox>
#include <QUrl>

namespace {

WebAddressHook& webAddressHook()
{
    static WebAddressHook instance;
    return instance;
}

} // namespace

void setWebAddressHookForTesting(WebAddressHook h)
{
    webAddressHook() = std::move(h);
}

bool isWebAddress(const QUrl& url)
{
    // A bare host name without a scheme parses as relative, and a mailto address has no host, so
    // both are refused.
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool openWebAddress(const QString& address)
{
    const QString text = address.trimmed();
    if (text.isEmpty()) {
        qDebug() << "openWebAddress: no address to open";
        return false;
    }
    const QUrl url(text, QUrl::TolerantMode);
    if (!isWebAddress(url)) {
        qWarning() << "openWebAddress: refused a link that is not an http or https address:" << text;
        msg_box_warning(QStringLiteral("该链接不是网页地址（http 或 https），已拒绝打开：\n%1").arg(text),
                        QMessageBox::Ok, 500, 300);
        return false;
    }
    // True can come before xdg-open has ended; openOnDesktop reports a later failure itself, so
    // only false needs a box here.
    const bool opened =
        webAddressHook() ? webAddressHook()(url) : openOnDesktop(url, NotOpenedKind::WebAddress, text);
    if (!opened) {
        qWarning().noquote() << "openWebAddress: the desktop could not open" << text;
        showNotOpenedBox(NotOpenedKind::WebAddress, text);
    }
    return opened;
}
