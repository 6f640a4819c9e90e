#pragma once

#include "util/QVNameValueList.h"

#include <string>
#include <string_view>

// The form encoding of request parameters (application/x-www-form-urlencoded and query strings).

// Decodes one item: "+" becomes a blank and each %-escape its byte; the bytes are then read in
// Charset (a character-set name such as "utf-8" or "iso-8859-1"; UTF-8 when empty or unknown)
// and returned as UTF-8. A "%" that does not start an escape stays as it is.
std::string FormDecode(std::string_view Text, std::string_view Charset);

// Encodes a UTF-8 text: letters A-Z and a-z, digits and "*", "-", "." and "_" as they are, a
// blank as "+", every other byte as "%" and two upper-case hexadecimal digits.
std::string FormEncode(std::string_view Text);

// The request's parameters: the items of Body, then those of Query, each split at "&" (empty
// items are dropped) and decoded with FormDecode.
TNameValueList ParseRequestParams(std::string_view Body, std::string_view Query,
                                  std::string_view Charset);
