#pragma once

#include "platform/desktop/DesktopIntegration.h"

#include <cstdint>
#include <string>
#include <vector>

class TComServer;

// The registration of the program's automation classes, written and removed by the
// registration start modes: the class keys of every factory of the server, the type library's
// keys, and the files the desktop needs to start the program (DesktopIntegration.h).

// Where the keys go: the root key and the path of the classes key under it.
struct TClassesRoot {
    uint32_t RootKey;
    std::string Prefix; // "Software\Classes\"
};
// The current user's classes, or the classes for all users.
TClassesRoot ClassesRootFor(bool PerUser);

// The keys and default values the registration writes, relative to the classes key, in the
// order they are written; a value-less key is written with an empty default value.
struct TClassKey {
    std::string Key;
    std::string Default;
};
std::vector<TClassKey> ClassRegistrationKeys(const TComServer& Server,
                                             const std::string& Executable);
// The keys the unregistration deletes, each with everything below it.
std::vector<std::string> ClassRegistrationRoots(const TComServer& Server);

// Writes the class keys under Root. Raises (ERegistryException) on any failure, and when the
// hive may not be written.
void RegisterClasses(const TComServer& Server, const TClassesRoot& Root,
                     const std::string& Executable);
// Deletes them; keys that do not exist are no error, as is a hive that has none of them. Keys
// above them that are left empty (CLSID, TypeLib, Interface, the classes key) go too. Raises on
// any other failure.
void UnregisterClasses(const TComServer& Server, const TClassesRoot& Root);

// The whole registration of a registration start mode: classes and desktop files, per user or
// for all users. Raises on failure.
void RegisterServer(const TComServer& Server, bool PerUser, const std::string& Executable);
void UnregisterServer(const TComServer& Server, bool PerUser);

// The running executable's full path.
std::string ExecutablePath();
