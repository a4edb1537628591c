#pragma once

// Gives a widget test the console's look: the font substitutions of start-up
// and the style sheet resources/qss/white.css. Call in initTestCase().
void applyConsoleLook();
