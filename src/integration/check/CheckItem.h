#pragma once

#include <QList>
#include <QMutex>
#include <QString>

// One queued check of the integration check page. The page's queue timer
// makes items; the check worker runs the head item's checker.
//
// An item names its row by the row's stable id, never by the row's index:
// rows are deleted and stopped while items wait or run, and a verdict must
// reach the row it was queued for or nobody. `ticket` tells this queueing of
// the row apart from a later one (stop, then start again).
struct CheckItem {
    QString file;     // the package as the user chose it
    QString json;     // rule set: file-comparison list, or empty
    QString xml;      // rule set: content comparison for the row's orientation, or empty
    QString res;      // rule set: resource folder, or empty
    QString version;  // the row's SDK version text
    int row = -1;     // stable id of the table row
    int ticket = 0;   // unique per queued item

    // A new ticket, never 0.
    static int nextTicket();

    // APK kind (checked by CheckSdk): the text after the file name's last dot
    // contains "apk" or "aab", case-sensitively; everything else is taken for
    // an IPA (checked by check_ipa).
    static bool isApkKind(const QString& file);

    // The checkers' result file: beside the package, named after the file
    // name up to its first dot + "_compare_result.txt"
    // (/games/demo.beta.apk -> /games/demo_compare_result.txt).
    static QString resultFilePath(const QString& file);
};

// The process-wide check queue; every read or change holds g_checkQueueMutex,
// which is never held while a checker runs or a signal is emitted.
extern QList<CheckItem> g_checkQueue;
extern QMutex g_checkQueueMutex;

namespace checkqueue {

// Appends under the mutex.
void append(const CheckItem& item);
// Removes the item with this ticket; false when it is no longer queued.
bool removeTicket(int ticket);
// Removes every item of the row; returns how many went.
int removeRow(int rowId);
// A copy of the head under the mutex; false when the queue is empty.
bool head(CheckItem* item);
int size();
void clear();

} // namespace checkqueue
