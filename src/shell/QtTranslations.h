#pragma once

// Loads Qt's own Chinese texts (the buttons of its standard boxes, its file
// dialogs, the network layer's error texts), so that nothing Qt shows speaks
// English beside the console's Chinese. Chinese whatever the system's locale:
// the console is a Chinese-language product. False when no catalogue was
// found (Qt's texts then stay English). Call once the application exists.
bool installQtTranslations();
