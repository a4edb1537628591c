/*
 * Converts an update-directory list between its ";"-separated form and the editor's text; reading
 * back accepts line breaks as separators too.
 */
#include "channels/DirectoryLists.h"

#include <QRegularExpression>

QString DirectoryLists::forEditor(const QString& list)
{
    QString text = list;
    return text.replace(QLatin1Char(';'), QStringLiteral(";\n"));
}

QStringList DirectoryLists::entries(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[;\\r\\n]"));
    QStringList result;
    for (const QString& part : text.split(separators)) {
        const QString entry = part.trimmed();
        // A ";" followed by a line break leaves an empty part between them.
        if (!entry.isEmpty())
            result.append(entry);
    }
    return result;
}

QString DirectoryLists::normalized(const QString& text)
{
    return entries(text).join(QLatin1Char(';'));
}
