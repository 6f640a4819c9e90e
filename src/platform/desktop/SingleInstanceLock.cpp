#include "platform/desktop/SingleInstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

TSingleInstanceLock::~TSingleInstanceLock() {
    if (FFd >= 0) {
        ::close(FFd);
    }
}

std::string TSingleInstanceLock::LockFolder() {
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (runtimeDir != nullptr && *runtimeDir != '\0') {
        return runtimeDir;
    }
    return "/tmp/QVScreenPop-" + std::to_string(::getuid());
}

std::string TSingleInstanceLock::LockFilePath(const std::string& Name) {
    return LockFolder() + "/" + Name;
}

void TSingleInstanceLock::MakePrivateFolder(const std::string& Folder) {
    if (::mkdir(Folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::runtime_error("cannot make the lock folder " + Folder + ": " +
                                 std::strerror(errno));
    }
    struct stat info {};
    if (::lstat(Folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid()) {
        throw std::runtime_error("the lock folder " + Folder + " is not this account's own");
    }
    // Made by us under a generous umask, or loosened since: only its owner may use it.
    if ((info.st_mode & 077) != 0 && ::chmod(Folder.c_str(), 0700) != 0) {
        throw std::runtime_error("cannot restrict the lock folder " + Folder);
    }
}

bool TSingleInstanceLock::CreateAlreadyExists(const std::string& Name) {
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
    // Close-on-exec: a program started from here (a rule script may start one) must not inherit
    // the descriptor, or it would keep the lock after this process ended. No symbolic links, and
    // only a file of our own: in the shared /tmp another user could otherwise plant the file.
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (runtimeDir == nullptr || *runtimeDir == '\0') {
        MakePrivateFolder(LockFolder());
    }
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
