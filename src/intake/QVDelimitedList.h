#pragma once

#include "util/QVNameValueList.h"

#include <string_view>

// The ";"-separated lists of pop strings and contact records.
//
// Reading: an empty text gives no items. Items are separated by ";" only; blanks and control
// characters belong to the item. An item that begins with the quote character runs to the next
// quote character that is not doubled (a doubled one stands for one; an unclosed quote runs to
// the end), and the enclosing quotes are removed; after the closing quote a ";" is skipped and any
// other character starts the next item at once. ";;" gives an empty item between, and a ";" at
// the very end gives one empty last item. The text is handled byte by byte, so UTF-8 and
// ISO 8859-1 texts split alike.
TNameValueList ReadDelimitedList(std::string_view Text, char QuoteChar);

// The list text that ReadDelimitedList reads back into Items: items are joined by ";", and an
// item that holds ";", begins with the quote character or is the only, empty, item is quoted,
// quote characters inside it doubled.
std::string WriteDelimitedList(const TNameValueList& Items, char QuoteChar);

// The quote characters of the two lists.
constexpr char PopStringQuoteChar = '"';
constexpr char ContactRecordQuoteChar = '*';
