#pragma once

#include <string>
#include <vector>

class TSessionVariables;

// The log entries that list the session variables, in order: "No session variables found." when
// there is no store or it is empty; otherwise "Session variables:" and one entry "i : name=value"
// per variable, with "[can't be viewed as a string]" for a value that cannot be read or
// converted to text (an object or an array, for example).
std::vector<std::string> SessionVariablesListing(const TSessionVariables* Store);
