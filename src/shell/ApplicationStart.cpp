#include "shell/ApplicationStart.h"

#include "foundation/ServerUrls.h"
#include "foundation/widgets/UiFonts.h"
#include "shell/QtTranslations.h"
#include "shell/StyleSheet.h"
#include "shell/TerminationSignals.h"

void prepareApplication()
{
    TerminationSignals::install();
    installQtTranslations();
    installFontSubstitutions();
    loadStyleSheet();
    // The service's addresses (data/console.ini), before anything asks the service.
    loadServerSettings();
}
