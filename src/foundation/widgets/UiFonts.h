#pragma once

// The console names its font "微软雅黑" (Microsoft YaHei), which Linux and
// macOS machines rarely have. Maps that family, in every spelling the forms
// and style sheets use, to a Chinese sans-serif font that is installed, so
// that Chinese text renders in the intended face and not in whatever
// fallback the font system picks. Call once after the application exists;
// start-up and the widget tests do.
void installFontSubstitutions();
