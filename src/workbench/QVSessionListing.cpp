#include "workbench/QVSessionListing.h"

#include "pop/UnitSessionParams.h"

std::vector<std::string> SessionVariablesListing(const TSessionVariables* Store) {
    if (Store == nullptr || Store->Get_Count() == 0) {
        return {"No session variables found."};
    }
    std::vector<std::string> entries{"Session variables:"};
    const int32_t count = Store->Get_Count();
    for (int32_t i = 0; i < count; ++i) {
        const std::string name = Store->ParamNameByIndex(i).toStdString();
        std::string value;
        try {
            value = Store->ParamByIndex(i).ToString().toStdString();
        } catch (const std::exception&) {
            // Any value that does not read as text is shown by the marker; the listing goes on.
            value = "[can't be viewed as a string]";
        }
        entries.push_back(std::to_string(i) + " : " + name + "=" + value);
    }
    return entries;
}
