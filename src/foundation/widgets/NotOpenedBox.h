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
// Runs modally: for the user's own call, which waits for the box (a console
// that ends after giving an address ends only once it was seen). GUI thread.
void showNotOpenedBox(NotOpenedKind kind, const QString& target);
// The same box for a failure told later, from wherever the event loop then
// is (the desktop's opener ended in failure): it holds nothing, modal to the
// user, one at a time with the boxes handed over (handedOverBoxes), and the
// caller goes on at once. GUI thread.
void handOverNotOpenedBox(NotOpenedKind kind, const QString& target);

// The box's text for `kind`.
QString notOpenedText(NotOpenedKind kind);
