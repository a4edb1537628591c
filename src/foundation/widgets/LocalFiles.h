#pragma once

#include <QString>

#include <functional>

// Showing the console's own output files to the user: a downloaded version,
// a merged or signed package, a log. Only existing local files and folders
// are handed to the desktop; the paths are never put through a shell.

// What became of a file that was to be shown or opened.
enum class LocalFileOutcome {
    Shown,     // handed to the desktop; should its opener fail afterwards, the user
               // gets the box with the path to copy from it alone (openOnDesktop)
    Missing,   // no path, or nothing there: nothing was shown, the caller says what is missing
    NotOpened, // the desktop could not show it (no file manager, no handler): the user was
               // told so in a box that holds the path to copy
};

// Shows `path` in the system's file manager: Explorer with "/select," on
// Windows, "open -R" on macOS, the folder that holds it (the desktop's file
// manager, through openOnDesktop) elsewhere. GUI thread.
LocalFileOutcome revealInFileManager(const QString& path);

// Opens the local file or folder `path` with the desktop's handler for its
// kind (a text log in the text editor), through openOnDesktop. GUI thread.
LocalFileOutcome openLocalFile(const QString& path);

// Tests see what would be revealed or opened instead of starting programs:
// the hook gets "reveal" or "open" and the path, and its answer stands for
// the desktop's (the file must still exist). An empty function restores the desktop.
using LocalFilesHook = std::function<bool(const QString& what, const QString& path)>;
void setLocalFilesHookForTesting(LocalFilesHook hook);
