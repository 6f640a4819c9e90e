#pragma once

#include "platform/registry/RegValue.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The text form of registry keys that the Windows registry editor exports and imports:
//
//   Windows Registry Editor Version 5.00
//
//   ; a comment
//   [HKEY_CURRENT_USER\Software\Quorvel\OvexAgent]
//   "ScreenPopPort"=dword:0000046f
//   "ScreenPopConfigFile"="C:\\Rules\\pop.vbs"
//   @="the key's default value"
//   "Expanded"=hex(2):25,00,54,00,00,00
//   "Removed"=-
//   [-HKEY_CURRENT_USER\Software\Gone]
//
// Key paths are kept as written, root name included; value data is kept byte for byte.

// One value line: a value to set, or (Value empty) a value to delete.
struct TRegEntry {
    std::string Name; // empty for the default value "@"
    std::optional<TRegValue> Value;
    std::vector<std::string> Comments; // comment lines just above it
};

// One key section: values to set or delete in a key, or (Delete) the removal of a key and
// everything below it.
struct TRegSection {
    std::string Path;
    bool Delete = false;
    std::vector<std::string> Comments; // comment lines just above its header
    std::vector<TRegEntry> Entries;
};

struct TRegDocument {
    std::vector<TRegSection> Sections;
    std::vector<std::string> TrailingComments; // comment lines after the last value
};

// A text that is not in the export form; the message gives the line.
class ERegFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses the bytes of a file: UTF-8 (with or without a byte-order mark) or UTF-16LE with its
// byte-order mark, lines ending in CRLF or LF. A text of nothing but blanks is an empty document.
// Raises ERegFormatError for anything else.
TRegDocument ParseRegText(const std::string& Bytes);

// The document as UTF-8 text with LF line ends, in the form ParseRegText reads.
std::string FormatRegText(const TRegDocument& Document);
