#pragma once

#include <QString>

#include <functional>

class QUrl;

// Addresses that the service supplies or a setting holds are opened in the
// user's web browser only when they are web pages: anything else (file:,
// javascript:, a helper program's scheme, a relative path) could make the
// desktop run or open something local.

// An absolute http or https address with a host.
bool isWebAddress(const QUrl& url);

// Opens `address` in the system's web browser when it is a web address and
// returns true. An empty address opens nothing (a guide that the service did
// not name); any other address is refused with a warning box. A web address
// that the desktop could not open (no browser, or its opener failed, which
// openOnDesktop tells later) is given to the user in the box for things not
// opened, to copy. GUI thread.
bool openWebAddress(const QString& address);

// Tests see what would go to the browser instead: the hook gets the address
// and its answer stands for the desktop's. An empty function restores the desktop.
using WebAddressHook = std::function<bool(const QUrl& url)>;
void setWebAddressHookForTesting(WebAddressHook hook);
