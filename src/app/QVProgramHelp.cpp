#include "app/QVProgramHelp.h"

#include <cstdio>

std::string HelpText(const TProgramHelp& Help) {
    return "Usage: " + std::string(Help.Synopsis) + "\n" + std::string(Help.Description);
}

std::string VersionText(std::string_view Program) {
    return std::string(Program) + " (QVScreenPop) " QVSP_VERSION "\n";
}

std::string HelpHint(std::string_view Program) {
    return "Try '" + std::string(Program) + " --help' for more information.\n";
}

std::string Complaint(const TProgramHelp& Help, std::string_view Error) {
    return std::string(Help.Program) + ": " + std::string(Error) +
           "\nusage: " + std::string(Help.Synopsis) + HelpHint(Help.Program);
}

bool AnswerHelpOrVersion(std::string_view Argument, const TProgramHelp& Help) {
    std::string answer;
    if (Argument == "--help") {
        answer = HelpText(Help);
    } else if (Argument == "--version") {
        answer = VersionText(Help.Program);
    } else {
        return false;
    }
    std::fwrite(answer.data(), 1, answer.size(), stdout);
    std::fflush(stdout);
    return true;
}
