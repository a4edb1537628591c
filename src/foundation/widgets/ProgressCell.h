#pragma once

#include <QString>

// What the progress delegate draws in one cell, decided from the model alone so
// that it can be checked without painting.
struct ProgressCell
{
    enum Kind {
        Standard,        // the model's own painting
        Blank,           // nothing at all
        ProgressBar,     // `value` percent, reading `text`
        StateText,       // `text` centred (may be empty)
        Button,          // enabled button `text` in the slate frame
        ColouredButton,  // the iOS channel and version-row buttons
    };

    Kind kind = Standard;
    int role = -1;        // the role that decided, -1 for none
    QString text;
    int value = 0;        // progress bar value, 0 to 100
    bool pageFill = false;  // fill the cell with the page colour first
    bool redText = false;   // button text in red ("上线")

    bool isButton() const { return kind == Button || kind == ColouredButton; }
};
