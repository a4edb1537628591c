#pragma once

// Makes the base directory (the working directory, on macOS the application's
// own folder) the current directory and applies data/qss/white.css from it.
void loadStyleSheet();
