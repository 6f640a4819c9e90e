#include "platform/desktop/SingleInstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

TSingleInstanceLock::~TSingleInstanceLock() {
    if (FFd >= 0) {
        ::close(FFd);
    }
}

std::string TSingleInstanceLock::LockFilePath(const std::string& Name) {
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (runtimeDir != nullptr && *runtimeDir != '\0') {
        return std::string(runtimeDir) + "/" + Name;
    }
    return "/tmp/" + Name + "-" + std::to_string(::getuid());
}

bool TSingleInstanceLock::CreateAlreadyExists(const std::string& Name) {
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
    // Close-on-exec: a program started from here (a rule script may start one) must not inherit
    // the descriptor, or it would keep the lock after this process ended. No symbolic links, and
    // only a file of our own: in the shared /tmp another user could otherwise plant the file.
    const std::string path = LockFilePath(Name);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::getuid() || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held;
    }
    FFd = fd;
    return false;
}
