#include "log/QVMessageTexts.h"

#include "log/QVErrorNumbers.h"

#include <atomic>

namespace {

constexpr TMessageTexts kEnglish{
    "Screenpop failed.",
    "No rulefile has been configured.",
    "The configured rulefile could not be found.",
    "Pop was initiaded from other than localhost",
    "Save your script changes?",
};

constexpr TMessageTexts kSwedish{
    "Screenpop misslyckades.",
    "Regelfil att använda saknas i konfigurationen.",
    "Regelfil kan inte hittas.",
    "Försök att utföra pop initierades från annan än den lokala datorn.",
    "Spara dina skriptändringar?",
};

std::atomic<const TMessageTexts*> gTexts{&kEnglish};

} // namespace

const TMessageTexts& MessageTextsFor(TUiLanguage Language) {
    return Language == TUiLanguage::Swedish ? kSwedish : kEnglish;
}

const TMessageTexts& MessageTexts() {
    return *gTexts.load();
}

void SetMessageTextsLanguage(TUiLanguage Language) {
    gTexts.store(&MessageTextsFor(Language));
}

std::string BalloonText(int32_t Error, const TMessageTexts& Texts) {
    std::string text = Texts.PopFailed;
    switch (Error) {
    case QVErrors::ScriptFileNotFound:
        text += std::string(" ") + Texts.RuleFileNotFound;
        break;
    case QVErrors::NoRuleFileConfigured:
        text += std::string(" ") + Texts.NoRuleFile;
        break;
    case QVErrors::NotLocal:
        text += std::string(" ") + Texts.NotLocal;
        break;
    default:
        break;
    }
    if (Error != 0) {
        text += " (" + std::to_string(Error) + ")";
    }
    return text;
}
