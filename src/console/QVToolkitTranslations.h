#pragma once

#include "log/QVMessageTexts.h"

#include <QString>

// The toolkit's own texts (the stock buttons of message boxes and dialogs, the file dialog, the
// text controls' menus, the find dialog) in the console's language.

// Installs, once for the process, the translations for Language: the toolkit's own catalogues
// of that language from its translations folder, and for the texts those lack, the program's
// own. English needs none.
void InstallToolkitTranslations(TUiLanguage Language);

// The program's own Swedish text for a toolkit text (Context and Source as the toolkit asks for
// them); empty when it has none.
QString SwedishToolkitText(const char* Context, const char* Source);
