#include "platform/scripthost/ScriptEngine.h"

#include "platform/Mutex.h"

#include <map>

EScriptError::EScriptError(TScriptErrorInfo Info)
    : std::runtime_error(Info.Description.toStdString())
    , FInfo(std::move(Info)) {}

namespace {

struct TEngineCatalogue {
    TMutex Lock;
    std::map<QString, TScriptEngineFactory> Factories GUARDED_BY(Lock);
};

TEngineCatalogue& Catalogue() {
    static TEngineCatalogue catalogue;
    return catalogue;
}

QString CatalogueKey(const QString& Language) {
    return Language.toCaseFolded();
}

} // namespace

void RegisterScriptEngine(const QString& Language, TScriptEngineFactory Factory) {
    TEngineCatalogue& catalogue = Catalogue();
    TMutexLock lock(catalogue.Lock);
    catalogue.Factories[CatalogueKey(Language)] = std::move(Factory);
}

bool HasScriptEngine(const QString& Language) {
    TEngineCatalogue& catalogue = Catalogue();
    TMutexLock lock(catalogue.Lock);
    return catalogue.Factories.contains(CatalogueKey(Language));
}

std::unique_ptr<IScriptEngine> CreateScriptEngine(const QString& Language, IScriptSite& Site) {
    TScriptEngineFactory factory;
    {
        TEngineCatalogue& catalogue = Catalogue();
        TMutexLock lock(catalogue.Lock);
        auto found = catalogue.Factories.find(CatalogueKey(Language));
        if (found != catalogue.Factories.end()) {
            factory = found->second;
        }
    }
    if (!factory) {
        TScriptErrorInfo info;
        info.Number = static_cast<int32_t>(0x80004005u); // E_FAIL
        info.Source = QStringLiteral("ScriptControl");
        info.Description =
            QStringLiteral("The script language '%1' is not available").arg(Language);
        throw EScriptError(info);
    }
    return factory(Site);
}
