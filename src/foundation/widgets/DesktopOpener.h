#pragma once

#include "foundation/widgets/NotOpenedBox.h"

#include <QString>

class QUrl;

// Hands a web address or a local file or folder to the desktop: the one place
// that decides how, for openWebAddress, revealInFileManager and openLocalFile.
//
// Windows and macOS answer through QDesktopServices at once. Elsewhere the
// desktop's opener, xdg-open, only tells by its end whether it could open the
// thing: it runs as a child process, the call returns as soon as it started
// and the page goes on. When it then ends in failure (a non-zero exit, a
// crash, or it could not be run), the user gets the could-not-open box with
// `target` to copy, on its own. An opener that has run for a while has handed
// the thing to a program (some run it in the foreground): its later end tells
// nothing and shows nothing. Without xdg-open, Qt's own means decide. What the
// opener starts is the user's: it runs on when the console ends, however the
// console ends (its own session, without the mark of scripts/run).
//
// True when the desktop took the URL; false when it could not take it at all:
// the caller then tells the user (the box), nothing else has. GUI thread.
bool openOnDesktop(const QUrl& url, NotOpenedKind kind, const QString& target);

// How long after its start an opener's failure is still told (15000 ms),
// for the openers started from now on; tests change it. 0 restores the default.
void setOpenerVerdictWindowForTesting(int ms);
