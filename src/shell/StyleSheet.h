#pragma once

// Makes the base directory (the working directory, on macOS the application's
// own folder) the current directory and applies data/qss/white.css from it;
// false when there is no style sheet to apply.
bool loadStyleSheet();
