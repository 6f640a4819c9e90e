#include "app/QVServerRegistration.h"

#include "platform/automation/ComServer.h"
#include "platform/bus/BusNames.h"
#include "platform/registry/Registry.h"

#include <QString>
#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>

namespace {

std::string Braced(const GUID& Value) {
    return GUIDToString(Value).toStdString();
}

std::string VersionText(uint16_t Major, uint16_t Minor) {
    return std::to_string(Major) + "." + std::to_string(Minor);
}

// The path as the first word of a command line: quoted where a blank would split it.
std::string ServerCommand(const std::string& Executable) {
    return Executable.find(' ') == std::string::npos ? Executable : "\"" + Executable + "\"";
}

// The type library of the server's classes, once each.
std::vector<const TTypeLibInfo*> Libraries(const TComServer& Server) {
    std::vector<const TTypeLibInfo*> result;
    for (const TAutoObjectFactory* factory : Server.Factories()) {
        const TTypeLibInfo* library = factory->ClassInfo().Library;
        if (library && std::find(result.begin(), result.end(), library) == result.end()) {
            result.push_back(library);
        }
    }
    return result;
}

std::string TypeLibKey(const TTypeLibInfo& Library) {
    return "TypeLib\\" + Braced(Library.LIBID);
}

// The keys above the registration's keys that it may have made, deepest first.
const char* const ContainerKeys[] = {"CLSID", "TypeLib", "Interface", ""};

bool IsEmptyKey(TRegistry& Registry, const std::string& Key) {
    Registry.SetAccess(KEY_READ);
    if (!Registry.OpenKey(Key, false)) {
        return false;
    }
    const bool empty = Registry.GetKeyNames().empty() && Registry.GetValueNames().empty();
    Registry.CloseKey();
    return empty;
}

std::string WithoutTrailingBackslash(const std::string& Key) {
    return !Key.empty() && Key.back() == '\\' ? Key.substr(0, Key.size() - 1) : Key;
}

} // namespace

TClassesRoot ClassesRootFor(bool PerUser) {
    return {PerUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, "Software\\Classes\\"};
}

std::vector<TClassKey> ClassRegistrationKeys(const TComServer& Server,
                                             const std::string& Executable) {
    std::vector<TClassKey> keys;
    for (const TAutoObjectFactory* factory : Server.Factories()) {
        const TCoClassInfo& info = factory->ClassInfo();
        const std::string clsid = "CLSID\\" + Braced(info.CLSID);
        const std::string description = factory->Description().toStdString();
        const std::string progId = factory->ProgID().toStdString();
        keys.push_back({clsid, description});
        keys.push_back({clsid + "\\LocalServer32", ServerCommand(Executable)});
        keys.push_back({progId, description});
        keys.push_back({progId + "\\Clsid", Braced(info.CLSID)});
        keys.push_back({clsid + "\\ProgID", progId});
        if (info.Library) {
            keys.push_back({clsid + "\\Version",
                            VersionText(info.Library->MajorVersion, info.Library->MinorVersion)});
            keys.push_back({clsid + "\\TypeLib", Braced(info.Library->LIBID)});
        }
    }
    // The type library: its name and file by version, and each interface's library.
    const std::string folder = std::filesystem::path(Executable).parent_path().string();
    for (const TTypeLibInfo* library : Libraries(Server)) {
        const std::string version =
            TypeLibKey(*library) + "\\" + VersionText(library->MajorVersion, library->MinorVersion);
        keys.push_back({version, library->HelpString});
        keys.push_back({version + "\\0\\linux", Executable});
        keys.push_back({version + "\\FLAGS", "0"});
        keys.push_back({version + "\\HELPDIR", folder});
        for (const TTypeLibEntry& entry : library->Entries) {
            if (entry.Interface) {
                const std::string key = "Interface\\" + Braced(entry.Interface->IID);
                keys.push_back({key, entry.Interface->Name});
                keys.push_back({key + "\\TypeLib", Braced(library->LIBID)});
            }
        }
    }
    return keys;
}

std::vector<std::string> ClassRegistrationRoots(const TComServer& Server) {
    std::vector<std::string> roots;
    for (const TAutoObjectFactory* factory : Server.Factories()) {
        roots.push_back("CLSID\\" + Braced(factory->ClassID()));
        roots.push_back(factory->ProgID().toStdString());
    }
    for (const TTypeLibInfo* library : Libraries(Server)) {
        roots.push_back(TypeLibKey(*library));
        for (const TTypeLibEntry& entry : library->Entries) {
            if (entry.Interface) {
                roots.push_back("Interface\\" + Braced(entry.Interface->IID));
            }
        }
    }
    return roots;
}

void RegisterClasses(const TComServer& Server, const TClassesRoot& Root,
                     const std::string& Executable) {
    TRegistry registry;
    registry.SetRootKey(Root.RootKey);
    registry.SetAccess(KEY_ALL_ACCESS);
    for (const TClassKey& key : ClassRegistrationKeys(Server, Executable)) {
        const std::string path = Root.Prefix + key.Key;
        if (!registry.OpenKey(path, true)) {
            throw ERegistryException("Cannot create the key " + RootKeyName(Root.RootKey) + "\\" +
                                     path + ": the registry may not be written");
        }
        registry.WriteString("", key.Default);
        registry.CloseKey();
    }
}

void UnregisterClasses(const TComServer& Server, const TClassesRoot& Root) {
    TRegistry registry;
    registry.SetRootKey(Root.RootKey);
    for (const std::string& key : ClassRegistrationRoots(Server)) {
        registry.DeleteKey(Root.Prefix + key);
    }
    for (const char* container : ContainerKeys) {
        const std::string key = WithoutTrailingBackslash(Root.Prefix + container);
        if (IsEmptyKey(registry, key)) {
            registry.DeleteKey(key);
        }
    }
}

void RegisterServer(const TComServer& Server, bool PerUser, const std::string& Executable) {
    RegisterClasses(Server, ClassesRootFor(PerUser), Executable);
    InstallDesktopIntegration(PerUser ? UserDesktopFolders() : SystemDesktopFolders(),
                              AutomationBusName, Executable);
}

void UnregisterServer(const TComServer& Server, bool PerUser) {
    UnregisterClasses(Server, ClassesRootFor(PerUser));
    RemoveDesktopIntegration(PerUser ? UserDesktopFolders() : SystemDesktopFolders(),
                             AutomationBusName);
}

std::string ExecutablePath() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        throw std::runtime_error("Cannot find the program's own path: " + error.message());
    }
    return path.string();
}
