#pragma once

#include "platform/registry/Hive.h"

#include <functional>
#include <string>

// Where the hives live, from the environment at each call:
// $XDG_CONFIG_HOME/QVScreenPop/user.reg (default ~/.config) and QVScreenPop/machine.reg in the
// first folder of $XDG_CONFIG_DIRS (default /etc/xdg).
std::string UserHivePath();
std::string MachineHivePath();

// A hive as read from its file. Reads never fail: a missing file is an empty hive, and a file that
// cannot be read or does not parse is an empty hive with Error saying why.
struct TLoadedHive {
    THive Hive;
    std::string Error; // empty when the file was read (or is missing)
};
TLoadedHive LoadHive(const std::string& Path);

// Whether this process may replace the hive file at Path: its folder exists or can be made and is
// writable, and the file, where it exists, is writable.
bool CanWriteHive(const std::string& Path);

// Changes the hive at Path as one step: under an exclusive flock on the hive's folder, held from
// the read to the rename, reads the hive, lets Change modify it, writes the result to a temporary
// file in the same folder, flushes it and renames it over the hive. A crash at any point leaves
// either the old or the new hive, and concurrent updates from several processes all survive.
// Raises ERegistryException, leaving the file untouched, when the hive exists but cannot be read
// or does not parse, or when the new hive cannot be written. Leftover temporary files of writers
// that died are removed.
void UpdateHive(const std::string& Path, const std::function<void(THive&)>& Change);

// Writes Bytes to a temporary file beside Path, flushes it and renames it over Path (whose
// folder must exist). Raises ERegistryException when that fails; Path is then untouched.
void ReplaceFile(const std::string& Path, const std::string& Bytes);
