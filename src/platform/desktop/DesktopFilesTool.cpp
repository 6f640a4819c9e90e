// Writes the desktop's files of the program installed as EXECUTABLE below DATADIR, as the
// registration writes them: the build makes the installed files with it.
//
// Usage: qvsp_desktop_files EXECUTABLE DATADIR

#include "platform/bus/BusNames.h"
#include "platform/desktop/DesktopIntegration.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qvsp_desktop_files EXECUTABLE DATADIR\n");
        return 2;
    }
    try {
        WriteDesktopFiles(argv[2], AutomationBusName, argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qvsp_desktop_files: %s\n", e.what());
        return 1;
    }
    return 0;
}
