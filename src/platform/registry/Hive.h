#pragma once

#include "platform/registry/RegFormat.h"

#include <string>
#include <vector>

// Key paths are components separated by backslashes, the root's name first
// ("HKEY_CURRENT_USER\Software\Quorvel"). Components and value names are compared without regard
// to letter case and keep the case they were created with.

bool SameRegName(const std::string& A, const std::string& B);

// The components of Path; backslashes at its start and end are ignored. False for a path with an
// empty component inside it ("a\\b").
bool SplitKeyPath(const std::string& Path, std::vector<std::string>& Parts);

// The keys and values of one hive file, in file order, with the comments written above them.
// A key exists when it has a section of its own or a key below it does.
class THive {
public:
    THive() = default;
    // The hive that results from applying Document to an empty hive.
    explicit THive(const TRegDocument& Document);

    // Applies the sections of Document in order: sets and deletes values, creates keys and
    // deletes keys with everything below them.
    void Apply(const TRegDocument& Document);
    // The whole hive as a document, for writing it back.
    const TRegDocument& Document() const { return FDocument; }
    // The key at Path and every key below it, in file order; empty when there is no such key.
    TRegDocument Export(const std::string& Path) const;

    bool KeyExists(const std::string& Path) const;
    // Gives the key a section of its own; missing components take the case of existing keys.
    void CreateKey(const std::string& Path);
    // Removes the key and every key below it; false when there was none.
    bool DeleteKey(const std::string& Path);
    // Null when the key or the value does not exist.
    const TRegValue* FindValue(const std::string& Path, const std::string& Name) const;
    // Sets the value, creating the key where needed; an existing value keeps its place and name.
    void SetValue(const std::string& Path, const std::string& Name, const TRegValue& Value);
    bool DeleteValue(const std::string& Path, const std::string& Name);
    // The names of the key's values, in file order.
    std::vector<std::string> ValueNames(const std::string& Path) const;
    // The names of the keys directly below the key, in file order, each once.
    std::vector<std::string> SubKeyNames(const std::string& Path) const;

private:
    // No section deletes anything, each key has at most one section, and each value name occurs
    // at most once in a section.
    TRegDocument FDocument;

    TRegSection* FindSection(const std::vector<std::string>& Parts);
    const TRegSection* FindSection(const std::vector<std::string>& Parts) const;
    TRegSection& EnsureSection(const std::vector<std::string>& Parts);
};
