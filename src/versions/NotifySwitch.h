#pragma once

#include <QString>
#include <QVector>

// One of the four default notification switches of the hot-update control
// page: how the SDK tells players about an update on channels created from
// now on. The account's current settings come as bits of the login value
// "flag_"; a change names the switch by its option code.
struct NotifySwitch {
    QString option;       // "nu", "wf", "wnf" or "fn": what the request names
    QString text;         // the check box's text
    int bit = 0;          // the switch's bit in "flag_" (0 = least significant)
    int row = 0;          // the box's cell in the page's table
    int column = 0;
    QString checkNote;    // confirmation shown when the box becomes checked
    QString uncheckNote;  // ... and when it becomes unchecked

    bool isSetIn(qint32 flags) const { return (flags >> bit) & 1; }
    const QString& confirmation(bool checked) const { return checked ? checkNote : uncheckNote; }

    // The four switches in the order of the page's boxes.
    static const QVector<NotifySwitch>& all();
    // The switch with this option code, or nullptr.
    static const NotifySwitch* find(const QString& option);
    // "flag_" as a 32-bit decimal integer; text that is not one gives 0.
    static qint32 parseFlags(const QString& text);
    // Role 1, or role 2 with the rights bit 0x200, may change the switches.
    static bool editableBy(int role, int rightBits);
};
