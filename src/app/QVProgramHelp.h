#pragma once

#include <string>
#include <string_view>

// What the program and its tools say about themselves on the command line: the answer to
// --help and --version, and the complaint about a wrong command line. The help text is also the
// source of each manual page, which the build makes from it.

// A program's description of its command line.
struct TProgramHelp {
    // The name it is called by, as in "qvpop".
    std::string_view Program;
    // The forms of its command line, one a line, each ending in a line break: the first as it
    // follows "Usage: ", the others after "  or:  ".
    std::string_view Synopsis;
    // What follows the forms in the help text, after a blank line: what the program does, its
    // options and its exit status.
    std::string_view Description;
};

// "Usage: " followed by the synopsis, a blank line and the description.
std::string HelpText(const TProgramHelp& Help);

// The --version answer: "PROGRAM (QVScreenPop) VERSION", the four numbers of the project version.
std::string VersionText(std::string_view Program);

// The line that points to --help, ending in a line break.
std::string HelpHint(std::string_view Program);

// The complaint about a wrong command line: "PROGRAM: " and Error, "usage: " and the synopsis,
// and the line that points to --help.
std::string Complaint(const TProgramHelp& Help, std::string_view Error);

// When Argument is "--help" or "--version", prints the help text or the version text to standard
// output and returns true: the caller then ends with exit code 0. False for any other argument.
bool AnswerHelpOrVersion(std::string_view Argument, const TProgramHelp& Help);
