#pragma once

// The start-up steps that need the application object and nothing from the
// user, in their order: Ctrl-C, TERM and SIGHUP end the console as closing it
// does (TerminationSignals), Qt's own Chinese texts (its standard buttons, file
// dialogs), the font substitutions for "微软雅黑", the style sheet (which also
// makes the base directory current) and the service's addresses with the
// network limits from data/console.ini. Start-up calls it once, right after
// creating the application.
void prepareApplication();
