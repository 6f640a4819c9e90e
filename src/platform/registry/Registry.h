#pragma once

#include "platform/registry/RegValue.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The predefined root keys and the access rights, with the numbers of the Windows registry
// interface.
inline constexpr uint32_t HKEY_CURRENT_USER = 0x80000001;
inline constexpr uint32_t HKEY_LOCAL_MACHINE = 0x80000002;

inline constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr uint32_t KEY_READ = 0x20019;
inline constexpr uint32_t KEY_WRITE = 0x20006;
inline constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

class THive;

// "HKEY_CURRENT_USER" and "HKEY_LOCAL_MACHINE"; empty for any other number.
std::string RootKeyName(uint32_t RootKey);
// The hive file of a root key; empty for any other number.
std::string HivePathOf(uint32_t RootKey);

// Access to registry keys: a root key, the access mask used by the next open, and at most one open
// key. Each root key is one hive file (HiveFile.h); every operation reads the file anew, and every
// change replaces it as one step, so other processes see each change whole.
//
// Not thread-safe: an object is used by one thread at a time.
class TRegistry {
public:
    // Root HKEY_CURRENT_USER, access KEY_ALL_ACCESS, no open key.
    TRegistry();
    virtual ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    uint32_t RootKey() const { return FRootKey; }
    // Closes the open key, if any.
    void SetRootKey(uint32_t Value);
    uint32_t Access() const { return FAccess; }
    void SetAccess(uint32_t Value) { FAccess = Value; }

    // Opens Key, a path relative to the root key ("" is the root itself), with the current access
    // mask, after closing the open key. False for an unknown root key, a malformed path, a missing
    // key without CanCreate, and for an access mask with write rights (or a key to create) in a
    // hive this process may not write. With CanCreate a missing key and the keys above it are
    // created; where the hive cannot be changed just now (it does not parse, or the disk refuses)
    // the key opens all the same and each write to it fails with the reason.
    bool OpenKey(const std::string& Key, bool CanCreate);
    // Closes the open key; there is nothing to flush.
    void CloseKey();
    bool HasOpenKey() const { return FOpen; }
    // The open key's full path, root name first; empty when none is open.
    std::string CurrentPath() const { return FOpen ? FCurrentPath : std::string(); }

    // Whether Key (relative to the root key) exists.
    bool KeyExists(const std::string& Key) const;
    // Deletes Key (relative to the root key, not the root itself) and everything below it; false
    // when it does not exist. Raises ERegistryException when the hive cannot be changed.
    bool DeleteKey(const std::string& Key);

    // The operations below act on the open key; without one they raise ERegistryException, as
    // they do without the access right they need (KEY_QUERY_VALUE or KEY_ENUMERATE_SUB_KEYS to
    // read, KEY_SET_VALUE to write).

    bool ValueExists(const std::string& Name) const;
    // The value as stored; empty when absent.
    std::optional<TRegValue> ReadValue(const std::string& Name) const;
    std::vector<std::string> GetValueNames() const;
    std::vector<std::string> GetKeyNames() const;
    // A REG_DWORD value; raises ERegistryException for an absent value or any other type.
    int32_t ReadInteger(const std::string& Name) const;
    // "" for an absent or zero-length value; the text up to the first NUL of a REG_SZ or
    // REG_EXPAND_SZ (not expanded); raises ERegistryException for any other type.
    std::string ReadString(const std::string& Name) const;

    // Store a REG_DWORD, a REG_SZ with its terminating NUL, or any value; a failure raises
    // ERegistryException "Failed to set data for '<Name>'" with the reason.
    void WriteInteger(const std::string& Name, int32_t Value);
    void WriteString(const std::string& Name, const std::string& Value);
    void WriteValue(const std::string& Name, const TRegValue& Value);
    // False when the value does not exist; raises ERegistryException when the hive cannot be
    // changed.
    bool DeleteValue(const std::string& Name);

    // Writes Key (relative to the root key) and every key below it to FileName in the export
    // form, UTF-8. Raises ERegistryException when the key does not exist or the file cannot be
    // written.
    void ExportKey(const std::string& Key, const std::string& FileName) const;
    // Applies a file in the export form (UTF-8 or UTF-16LE) to the hives its keys name
    // (HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE). Each hive changes as one step; nothing is changed
    // when the file does not parse, names another root or a hive that may not be written. Raises
    // ERegistryException.
    static void ImportRegFile(const std::string& FileName);

private:
    uint32_t FRootKey = HKEY_CURRENT_USER;
    uint32_t FAccess = KEY_ALL_ACCESS;
    bool FOpen = false;
    std::string FCurrentPath;    // of the open key, root name first
    uint32_t FCurrentAccess = 0; // the access mask the open key was opened with

    // The full path of Key under the root key; empty for an unknown root or a malformed path.
    std::string FullPath(const std::string& Key) const;
    void RequireOpen(uint32_t Right, const std::string& Name) const;
    // Applies Change to the hive of the root key; a failure raises ERegistryException with
    // Failure and the reason.
    void ChangeHive(const std::string& Failure, const std::function<void(THive&)>& Change);
};
