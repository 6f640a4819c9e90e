/*
 * Implements TRegistry on top of hive files. Each call maps the root key to its hive file through
 * HivePathOf and builds the full key path, root name first, through FullPath. It then reads the
 * hive anew with LoadHive or rewrites it with UpdateHive. Value operations depend on the state
 * OpenKey records (FOpen, FCurrentPath, FCurrentAccess), which RequireOpen checks first;
 * SetRootKey, the destructor and each OpenKey clear that state. Changes pass through ChangeHive,
 * which adds the operation's own message to a hive error. ImportRegFile splits a parsed export
 * file by root and checks the hives' write permission before changing any.
 */
#include "platform/registry/Registry.h"

#include "platform/registry/HiveFile.h"

#include <fstream>
#include <sstream>

namespace {

std::string Quoted(const std::string& Name) {
    return "'" + Name + "'";
}

// The prefix of read errors; RequireOpen and ReadInteger add their reason after it.
std::string GetFailure(const std::string& Name) {
    return "Failed to get data for " + Quoted(Name);
}

std::string SetFailure(const std::string& Name) {
    return "Failed to set data for " + Quoted(Name);
}

// The root whose name matches Name under SameRegName, or 0 for any other name, which ImportRegFile
// rejects.
uint32_t RootKeyOfName(const std::string& Name) {
    for (uint32_t root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
        if (SameRegName(Name, RootKeyName(root)))
            return root;
    return 0;
}

} // namespace

std::string RootKeyName(uint32_t RootKey) {
    switch (RootKey) {
    case HKEY_CURRENT_USER:
        return "HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE:
        return "HKEY_LOCAL_MACHINE";
    default:
        return {};
    }
}

std::string HivePathOf(uint32_t RootKey) {
    switch (RootKey) {
    case HKEY_CURRENT_USER:
        return UserHivePath();
    case HKEY_LOCAL_MACHINE:
        return MachineHivePath();
    default:
        return {};
    }
}

TRegistry::TRegistry() = default;

TRegistry::~TRegistry() {
    CloseKey();
}

// The open key is closed first so that FCurrentPath can never name a key in a hive other than
// FRootKey's.
void TRegistry::SetRootKey(uint32_t Value) {
    CloseKey();
    FRootKey = Value;
}

// Joins the parts SplitKeyPath gives, each after a backslash. For example, root HKEY_CURRENT_USER
// with Key "Software\App" gives "HKEY_CURRENT_USER\Software\App". A Key that splits into no parts
// gives the root name alone, which KeyExists and DeleteKey treat as the root itself.
std::string TRegistry::FullPath(const std::string& Key) const {
    std::string path = RootKeyName(FRootKey);
    std::vector<std::string> parts;
    if (path.empty() || !SplitKeyPath(Key, parts))
        return {};
    for (const std::string& part : parts)
        path += "\\" + part;
    return path;
}

bool TRegistry::OpenKey(const std::string& Key, bool CanCreate) {
    CloseKey();
    const std::string path = FullPath(Key);
    if (path.empty())
        return false;
    const std::string hivePath = HivePathOf(FRootKey);
    // Existence is settled before any write check, so an existing key opened with a read-only mask
    // needs no write permission on its hive.
    const bool exists = KeyExists(Key);
    if (!exists && !CanCreate)
        return false;
    // A write is needed to create the key, or when the mask holds KEY_SET_VALUE or
    // KEY_CREATE_SUB_KEY. KEY_READ (0x20019) holds neither, so it opens an existing key in a
    // read-only hive; KEY_ALL_ACCESS (0xF003F) holds both.
    const bool writes = !exists || (FAccess & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) != 0;
    if (writes && !CanWriteHive(hivePath))
        return false;
    if (!exists) {
        try {
            UpdateHive(hivePath, [&](THive& hive) { hive.CreateKey(path); });
        } catch (const ERegistryException&) {
            // The key opens all the same: each write to it makes the same change again and
            // reports the reason it fails.
        }
    }
    FOpen = true;
    FCurrentPath = path;
    // The mask is copied, so a later SetAccess does not change what the open key allows.
    FCurrentAccess = FAccess;
    return true;
}

void TRegistry::CloseKey() {
    FOpen = false;
    FCurrentPath.clear();
    FCurrentAccess = 0;
}

bool TRegistry::KeyExists(const std::string& Key) const {
    const std::string path = FullPath(Key);
    if (path.empty())
        return false;
    // The root always exists and is answered without reading the hive.
    if (path == RootKeyName(FRootKey))
        return true;
    return LoadHive(HivePathOf(FRootKey)).Hive.KeyExists(path);
}

bool TRegistry::DeleteKey(const std::string& Key) {
    const std::string path = FullPath(Key);
    // The root cannot be deleted, and a missing key returns false before the hive is rewritten.
    if (path.empty() || path == RootKeyName(FRootKey) || !KeyExists(Key))
        return false;
    bool deleted = false;
    ChangeHive("Failed to delete the key " + Quoted(Key),
               [&](THive& hive) { deleted = hive.DeleteKey(path); });
    return deleted;
}

// Right is a single bit tested against the mask of the open, not against FAccess. The reason is
// appended in parentheses.
void TRegistry::RequireOpen(uint32_t Right, const std::string& Failure) const {
    if (!FOpen)
        throw ERegistryException(Failure + " (no key is open)");
    if ((FCurrentAccess & Right) == 0)
        throw ERegistryException(Failure + " (access denied)");
}

// Through ReadValue, so it raises the same errors when no key is open or the right is missing.
bool TRegistry::ValueExists(const std::string& Name) const {
    return ReadValue(Name).has_value();
}

std::optional<TRegValue> TRegistry::ReadValue(const std::string& Name) const {
    RequireOpen(KEY_QUERY_VALUE, GetFailure(Name));
    const TLoadedHive loaded = LoadHive(HivePathOf(FRootKey));
    if (const TRegValue* value = loaded.Hive.FindValue(FCurrentPath, Name))
        return *value;
    return std::nullopt;
}

std::vector<std::string> TRegistry::GetValueNames() const {
    RequireOpen(KEY_QUERY_VALUE, "Failed to list the values of " + Quoted(FCurrentPath));
    return LoadHive(HivePathOf(FRootKey)).Hive.ValueNames(FCurrentPath);
}

std::vector<std::string> TRegistry::GetKeyNames() const {
    RequireOpen(KEY_ENUMERATE_SUB_KEYS, "Failed to list the keys of " + Quoted(FCurrentPath));
    return LoadHive(HivePathOf(FRootKey)).Hive.SubKeyNames(FCurrentPath);
}

// The stored bits are reinterpreted as signed, so data FF FF FF FF reads as -1.
int32_t TRegistry::ReadInteger(const std::string& Name) const {
    const std::optional<TRegValue> value = ReadValue(Name);
    if (!value)
        throw ERegistryException(GetFailure(Name));
    if (value->Type != REG_DWORD || value->Data.size() != 4)
        throw ERegistryException("Invalid data type for " + Quoted(Name));
    return int32_t(RegDataToDWord(value->Data));
}

std::string TRegistry::ReadString(const std::string& Name) const {
    const std::optional<TRegValue> value = ReadValue(Name);
    // An absent or empty value returns "" before the type check, so a zero-length value of any
    // type reads as "".
    if (!value || value->Data.empty())
        return {};
    if (value->Type != REG_SZ && value->Type != REG_EXPAND_SZ)
        throw ERegistryException("Invalid data type for " + Quoted(Name));
    return RegDataToUtf8(value->Data);
}

void TRegistry::WriteInteger(const std::string& Name, int32_t Value) {
    // A negative Value is stored by its two's-complement bits; for example, -1 becomes FF FF FF
    // FF.
    WriteValue(Name, TRegValue::FromDWord(uint32_t(Value)));
}

void TRegistry::WriteString(const std::string& Name, const std::string& Value) {
    WriteValue(Name, TRegValue::FromString(Value));
}

void TRegistry::WriteValue(const std::string& Name, const TRegValue& Value) {
    // Checked before ChangeHive, so without an open key or KEY_SET_VALUE the hive is not touched.
    RequireOpen(KEY_SET_VALUE, SetFailure(Name));
    ChangeHive(SetFailure(Name), [&](THive& hive) { hive.SetValue(FCurrentPath, Name, Value); });
}

bool TRegistry::DeleteValue(const std::string& Name) {
    const std::string failure = "Failed to delete the value " + Quoted(Name);
    RequireOpen(KEY_SET_VALUE, failure);
    bool deleted = false;
    ChangeHive(failure, [&](THive& hive) { deleted = hive.DeleteValue(FCurrentPath, Name); });
    return deleted;
}

// Rewraps each hive error, for example as "Failed to set data for 'X' (reason)".
void TRegistry::ChangeHive(const std::string& Failure, const std::function<void(THive&)>& Change) {
    try {
        UpdateHive(HivePathOf(FRootKey), Change);
    } catch (const ERegistryException& e) {
        throw ERegistryException(Failure + " (" + e.what() + ")");
    }
}

void TRegistry::ExportKey(const std::string& Key, const std::string& FileName) const {
    const std::string path = FullPath(Key);
    if (path.empty())
        throw ERegistryException("Invalid key " + Quoted(Key));
    const TLoadedHive loaded = LoadHive(HivePathOf(FRootKey));
    // Unlike the reads, a hive that failed to load is reported here instead of exporting an empty
    // tree.
    if (!loaded.Error.empty())
        throw ERegistryException(loaded.Error);
    if (path != RootKeyName(FRootKey) && !loaded.Hive.KeyExists(path))
        throw ERegistryException("The key " + Quoted(path) + " does not exist");
    ReplaceFile(FileName, FormatRegText(loaded.Hive.Export(path)));
}

void TRegistry::ImportRegFile(const std::string& FileName) {
    // The file is read whole as bytes; ParseRegText decodes them.
    std::ifstream file(FileName, std::ios::binary);
    std::ostringstream bytes;
    if (!file || !(bytes << file.rdbuf()))
        throw ERegistryException("Cannot read " + FileName);
    TRegDocument document;
    try {
        document = ParseRegText(bytes.str());
    } catch (const ERegFormatError& e) {
        throw ERegistryException(FileName + ": " + e.what());
    }

    // The sections of each hive, in file order.
    TRegDocument user, machine;
    // The first part of each section's path chooses its hive. Sections keep their file order
    // within each hive.
    for (const TRegSection& section : document.Sections) {
        std::vector<std::string> parts;
        if (!SplitKeyPath(section.Path, parts) || parts.empty())
            throw ERegistryException(FileName + ": invalid key " + Quoted(section.Path));
        const uint32_t root = RootKeyOfName(parts[0]);
        if (root == 0)
            throw ERegistryException(FileName + ": the key " + Quoted(section.Path) +
                                     " is under neither HKEY_CURRENT_USER nor HKEY_LOCAL_MACHINE");
        (root == HKEY_CURRENT_USER ? user : machine).Sections.push_back(section);
    }
    const std::pair<uint32_t, const TRegDocument*> hives[] = {{HKEY_CURRENT_USER, &user},
                                                              {HKEY_LOCAL_MACHINE, &machine}};
    // Both target hives are checked for write permission before either is changed, and a hive with
    // no sections is skipped.
    for (const auto& [root, part] : hives)
        if (!part->Sections.empty() && !CanWriteHive(HivePathOf(root)))
            throw ERegistryException("Cannot write " + HivePathOf(root));
    // part is captured by copy: clang 14, which checks the code's locks, cannot capture a
    // structured binding.
    for (const auto& [root, part] : hives)
        if (!part->Sections.empty())
            UpdateHive(HivePathOf(root), [part = part](THive& hive) { hive.Apply(*part); });
}
