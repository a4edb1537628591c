#pragma once

#include <QString>

#include <functional>

// Showing the console's own output files to the user: a downloaded version,
// a merged or signed package, a log. Only existing local files and folders
// are handed to the desktop; the paths are never put through a shell.

// Shows `path` in the system's file manager: Explorer with "/select," on
// Windows, "open -R" on macOS, the folder that holds it (the desktop's file
// manager) elsewhere. False when the file does not exist or nothing could be
// started. GUI thread.
bool revealInFileManager(const QString& path);

// Opens the local file `path` with the desktop's handler for its kind (a
// text log in the text editor). False when it does not exist or nothing
// could be opened. GUI thread.
bool openLocalFile(const QString& path);

// Tests see what would be revealed or opened instead of starting programs:
// the hook gets "reveal" or "open" and the path, and its answer is returned
// (the file must still exist). An empty function restores the desktop.
using LocalFilesHook = std::function<bool(const QString& what, const QString& path)>;
void setLocalFilesHookForTesting(LocalFilesHook hook);
