#pragma once

#include <QMap>
#include <QMetaType>
#include <QString>

namespace Core {

// A chain of further jobs ordered on a package from the small-package
// records page: the package's MD5 and the option picked ("1", "2", "1+2").
// The records page keeps one per package until the chain has ended.
struct QUEUE {
    QString md5;
    int state = 9; // kept as the service's records page keeps it; nothing reads it
    QString option;
};

} // namespace Core

Q_DECLARE_METATYPE(Core::QUEUE)
