#include "util/rsFileVersion.h"

#include <cstdio>
#include <cstring>

// Process entry. For now it reports its own version when asked and ends.
int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        TrsFileVersion version;
        if (!version.GetFileVersion("/proc/self/exe")) {
            std::fprintf(stderr, "qvscreenpop: no version block found\n");
            return 1;
        }
        std::printf("%d.%d.%d.%d\n", version.Major(), version.Minor(), version.Release(),
                    version.Build());
    }
    return 0;
}
