#include "console/QVToolkitTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstring>

namespace {

struct TToolkitText {
    const char* Context;
    const char* Source;
    const char* Swedish;
};

// Texts the distribution's Swedish catalogue of the toolkit lacks.
constexpr TToolkitText SwedishTexts[] = {
    {"QPlatformTheme", "OK", "OK"},
    {"QPlatformTheme", "Save", "Spara"},
    {"QPlatformTheme", "Save All", "Spara alla"},
    {"QPlatformTheme", "Open", "Öppna"},
    {"QPlatformTheme", "&Yes", "&Ja"},
    {"QPlatformTheme", "Yes to &All", "Ja till &alla"},
    {"QPlatformTheme", "&No", "&Nej"},
    {"QPlatformTheme", "N&o to All", "N&ej till alla"},
    {"QPlatformTheme", "Abort", "Avbryt"},
    {"QPlatformTheme", "Retry", "Försök igen"},
    {"QPlatformTheme", "Ignore", "Ignorera"},
    {"QPlatformTheme", "Close", "Stäng"},
    {"QPlatformTheme", "Cancel", "Avbryt"},
    {"QPlatformTheme", "Discard", "Förkasta"},
    {"QPlatformTheme", "Don't Save", "Spara inte"},
    {"QPlatformTheme", "Close without Saving", "Stäng utan att spara"},
    {"QPlatformTheme", "Help", "Hjälp"},
    {"QPlatformTheme", "Apply", "Verkställ"},
    {"QPlatformTheme", "Reset", "Återställ"},
    {"QPlatformTheme", "Restore Defaults", "Återställ standardvärden"},
    {"QMessageBox", "Show Details...", "Visa detaljer..."},
    {"QMessageBox", "Hide Details...", "Dölj detaljer..."},
    {"QFileDialog", "Look in:", "Leta i:"},
    {"QFileDialog", "File &name:", "Fil&namn:"},
    {"QFileDialog", "Files of type:", "Filtyp:"},
    {"QFileDialog", "&Open", "&Öppna"},
    {"QFileDialog", "&Save", "&Spara"},
    {"QFileDialog", "&Choose", "&Välj"},
    {"QFileDialog", "Open", "Öppna"},
    {"QFileDialog", "Save As", "Spara som"},
    {"QFileDialog", "Find Directory", "Sök katalog"},
    {"QFileDialog", "Directory:", "Katalog:"},
    {"QFileDialog", "Directories", "Kataloger"},
    {"QFileDialog", "All Files (*)", "Alla filer (*)"},
    {"QFileDialog", "Back", "Bakåt"},
    {"QFileDialog", "Forward", "Framåt"},
    {"QFileDialog", "Parent Directory", "Överordnad katalog"},
    {"QFileDialog", "Create New Folder", "Skapa ny mapp"},
    {"QFileDialog", "List View", "Listvy"},
    {"QFileDialog", "Detail View", "Detaljvy"},
    {"QFileDialog", "New Folder", "Ny mapp"},
    {"QFileDialog", "&Rename", "&Byt namn"},
    {"QFileDialog", "&Delete", "&Ta bort"},
    {"QFileDialog", "Show &hidden files", "Visa &dolda filer"},
    {"QFileDialog", "Recent Places", "Senaste platser"},
    {"QFileDialog", "My Computer", "Den här datorn"},
    {"QFileSystemModel", "Name", "Namn"},
    {"QFileSystemModel", "Size", "Storlek"},
    {"QFileSystemModel", "Type", "Typ"},
    {"QFileSystemModel", "Date Modified", "Ändrad"},
    {"QWidgetTextControl", "&Undo", "&Ångra"},
    {"QWidgetTextControl", "&Redo", "&Gör om"},
    {"QWidgetTextControl", "Cu&t", "Klipp u&t"},
    {"QWidgetTextControl", "&Copy", "&Kopiera"},
    {"QWidgetTextControl", "&Paste", "Klistra &in"},
    {"QWidgetTextControl", "Delete", "Ta bort"},
    {"QWidgetTextControl", "Select All", "Markera allt"},
    {"QLineEdit", "&Undo", "&Ångra"},
    {"QLineEdit", "&Redo", "&Gör om"},
    {"QLineEdit", "Cu&t", "Klipp u&t"},
    {"QLineEdit", "&Copy", "&Kopiera"},
    {"QLineEdit", "&Paste", "Klistra &in"},
    {"QLineEdit", "Delete", "Ta bort"},
    {"QLineEdit", "Select All", "Markera allt"},
    {"TFindDialog", "Find", "Sök"},
    {"TFindDialog", "Fi&nd what:", "&Sök efter:"},
    {"TFindDialog", "Match &whole word only", "Matcha endast &hela ord"},
    {"TFindDialog", "Match &case", "&Skiftlägeskänslig"},
    {"TFindDialog", "Direction", "Riktning"},
    {"TFindDialog", "&Up", "&Uppåt"},
    {"TFindDialog", "&Down", "&Nedåt"},
    {"TFindDialog", "&Find Next", "Sök &nästa"},
    {"TFindDialog", "Cannot find \"%1\"", "Hittar inte \"%1\""},
    {"TDesktopNotifications", "Open the console", "Öppna konsolen"},
};

// The program's own texts, asked after the toolkit's catalogues.
class TSwedishSupplement : public QTranslator {
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* Context, const char* Source, const char*, int) const override {
        return SwedishToolkitText(Context, Source);
    }
};

} // namespace

QString SwedishToolkitText(const char* Context, const char* Source) {
    if (Context == nullptr || Source == nullptr) {
        return {};
    }
    for (const TToolkitText& text : SwedishTexts) {
        if (std::strcmp(text.Context, Context) == 0 && std::strcmp(text.Source, Source) == 0) {
            return QString::fromUtf8(text.Swedish);
        }
    }
    return {};
}

void InstallToolkitTranslations(TUiLanguage Language) {
    static bool installed = false;
    if (installed || Language != TUiLanguage::Swedish || QCoreApplication::instance() == nullptr) {
        return;
    }
    installed = true;
    // The translator installed last is asked first: the toolkit's catalogues before the
    // program's supplement.
    static TSwedishSupplement supplement;
    QCoreApplication::installTranslator(&supplement);
    const QLocale swedish(QLocale::Swedish, QLocale::Sweden);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    static QTranslator catalogues[2];
    const char* names[] = {"qt", "qtbase"};
    for (int i = 0; i < 2; ++i) {
        if (catalogues[i].load(swedish, QString::fromLatin1(names[i]), QStringLiteral("_"),
                               folder)) {
            QCoreApplication::installTranslator(&catalogues[i]);
        }
    }
}
