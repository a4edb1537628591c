/*
 * Hands out tickets for queued checks, derives the package kind and result path from a file name,
 * and guards the process-wide check queue. Each checkqueue function locks the mutex itself, and
 * QMutex is not recursive by default, so a caller must not already hold it.
 */
#include "integration/check/CheckItem.h"

#include <QStringList>

#include <algorithm>
#include <atomic>

QList<CheckItem> g_checkQueue;
QMutex g_checkQueueMutex;

int CheckItem::nextTicket()
{
    // The atomic increment gives concurrent callers different numbers, and its overflow is defined
    // to wrap to negative values, which the loop skips.
    static std::atomic<int> last {0};
    int ticket = ++last;
    while (ticket <= 0) // wrapped after two thousand million checks
        ticket = ++last;
    return ticket;
}

bool CheckItem::isApkKind(const QString& file)
{
    const QString name = file.section(QLatin1Char('/'), -1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // "game.apk.1" has the suffix "1" and does not count, while "game.apks" does.
    const QString suffix = dot < 0 ? QString() : name.mid(dot + 1);
    return suffix.contains(QLatin1String("apk")) || suffix.contains(QLatin1String("aab"));
}

QString CheckItem::resultFilePath(const QString& file)
{
    const QStringList parts = file.split(QLatin1Char('/'));
    const QString name = parts.last();
    const QString resultName = name.section(QLatin1Char('.'), 0, 0) + QStringLiteral("_compare_result.txt");
    if (parts.size() == 1)
        return resultName;
    // An absolute path splits into an empty first part, so "/demo.apk" still yields
    // "/demo_compare_result.txt".
    return QStringList(parts.mid(0, parts.size() - 1)).join(QLatin1Char('/')) + QLatin1Char('/') + resultName;
}

namespace checkqueue {

void append(const CheckItem& item)
{
    QMutexLocker locker(&g_checkQueueMutex);
    g_checkQueue.append(item);
}

bool removeTicket(int ticket)
{
    QMutexLocker locker(&g_checkQueueMutex);
    for (int i = 0; i < g_checkQueue.size(); ++i) {
        if (g_checkQueue.at(i).ticket == ticket) {
            g_checkQueue.removeAt(i);
            return true;
        }
    }
    return false;
}

int removeRow(int rowId)
{
    QMutexLocker locker(&g_checkQueueMutex);
    const int before = g_checkQueue.size();
    g_checkQueue.erase(std::remove_if(g_checkQueue.begin(), g_checkQueue.end(),
                                      [rowId](const CheckItem& item) { return item.row == rowId; }),
                       g_checkQueue.end());
    return before - g_checkQueue.size();
}

// Copies the item and leaves it queued, so taking it off is a separate call; on an empty queue
// *item is left untouched.
bool head(CheckItem* item)
{
    QMutexLocker locker(&g_checkQueueMutex);
    if (g_checkQueue.isEmpty())
        return false;
    *item = g_checkQueue.first();
    return true;
}

int size()
{
    QMutexLocker locker(&g_checkQueueMutex);
    return g_checkQueue.size();
}

void clear()
{
    QMutexLocker locker(&g_checkQueueMutex);
    g_checkQueue.clear();
}

} // namespace checkqueue
