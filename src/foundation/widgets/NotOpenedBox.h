#pragma once

#include <QString>

// What the desktop could not open.
enum class NotOpenedKind {
    File,      // a file, with the handler for its kind
    Folder,    // a folder, in the file manager
    Reveal,    // a file, shown in the file manager
    WebAddress // an address, in the web browser
};

// The one box for a file, folder or address that the desktop could not open
// (no file manager, no browser, no handler): it says so and holds `target`
// in a read-only field, selected, for the user to copy and open by hand.
// Runs modally. GUI thread.
void showNotOpenedBox(NotOpenedKind kind, const QString& target);

// The box's text for `kind`.
QString notOpenedText(NotOpenedKind kind);
