#include "platform/registry/HiveFile.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string SystemError(const std::string& What, const std::string& Path, int Error) {
    return What + " " + Path + ": " + std::strerror(Error);
}

std::string Folder(const std::string& Path) {
    const size_t slash = Path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : Path.substr(0, slash);
}

std::string BaseName(const std::string& Path) {
    const size_t slash = Path.find_last_of('/');
    return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

// Temporary files are hidden and named after the hive, so that they can be recognised.
std::string TempPrefix(const std::string& Path) {
    return "." + BaseName(Path) + ".tmp-";
}

// The descriptor closes when this goes out of scope.
class TFd {
public:
    explicit TFd(int Fd)
        : FFd(Fd) {}
    ~TFd() {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int get() const { return FFd; }
    // Closes now and reports whether the close succeeded.
    bool Close() {
        const int fd = FFd;
        FFd = -1;
        return ::close(fd) == 0;
    }

private:
    int FFd;
};

// Whether the file at Path is private to its owner: every hive but the machine's, which every
// account reads. A private hive's folders are made 0700 and its file 0600, a shared one's 0755
// and 0644, whatever the umask; another account must never be able to change a user's settings
// (the rule file they name runs as that user).
bool IsPrivate(const std::string& Path) {
    return Path != MachineHivePath();
}

// Makes Dir and the folders above it where missing, with Mode; false when that is not possible.
bool MakeFolders(const std::string& Dir, mode_t Mode) {
    struct stat st;
    if (::stat(Dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    if (errno != ENOENT)
        return false;
    const std::string parent = Folder(Dir);
    if (parent != Dir && !MakeFolders(parent, Mode))
        return false;
    if (::mkdir(Dir.c_str(), Mode) == 0)
        return ::chmod(Dir.c_str(), Mode) == 0; // the umask may have taken bits away
    return errno == EEXIST;
}

mode_t FolderMode(const std::string& HivePath) {
    return IsPrivate(HivePath) ? 0700 : 0755;
}

// Reads the whole file; false with errno set when it cannot be opened or read.
bool ReadWholeFile(const std::string& Path, std::string& Bytes) {
    TFd fd(::open(Path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    Bytes.clear();
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        Bytes.append(buffer, size_t(n));
    }
}

bool WriteAll(int Fd, const std::string& Bytes) {
    size_t done = 0;
    while (done < Bytes.size()) {
        const ssize_t n = ::write(Fd, Bytes.data() + done, Bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

void RemoveLeftoverTempFiles(const std::string& Path) {
    const std::string dir = Folder(Path), prefix = TempPrefix(Path);
    DIR* folder = ::opendir(dir.c_str());
    if (!folder)
        return;
    while (const dirent* entry = ::readdir(folder))
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0)
            ::unlink((dir + "/" + entry->d_name).c_str());
    ::closedir(folder);
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

} // namespace

std::string UserHivePath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string folder =
        config && config[0] == '/' ? std::string(config) : HomeFolder() + "/.config";
    return folder + "/QVScreenPop/user.reg";
}

std::string MachineHivePath() {
    std::string folder = "/etc/xdg";
    if (const char* dirs = std::getenv("XDG_CONFIG_DIRS")) {
        const std::string list = dirs;
        size_t start = 0;
        while (start <= list.size()) {
            size_t colon = list.find(':', start);
            if (colon == std::string::npos)
                colon = list.size();
            if (colon > start && list[start] == '/') {
                folder = list.substr(start, colon - start);
                break;
            }
            start = colon + 1;
        }
    }
    return folder + "/QVScreenPop/machine.reg";
}

TLoadedHive LoadHive(const std::string& Path) {
    TLoadedHive loaded;
    std::string bytes;
    if (!ReadWholeFile(Path, bytes)) {
        if (errno != ENOENT && errno != ENOTDIR)
            loaded.Error = SystemError("cannot read", Path, errno);
        return loaded;
    }
    try {
        loaded.Hive = THive(ParseRegText(bytes));
    } catch (const std::exception& e) {
        loaded.Error = Path + " does not parse (" + e.what() + ")";
    }
    return loaded;
}

bool CanWriteHive(const std::string& Path) {
    const std::string dir = Folder(Path);
    if (!MakeFolders(dir, FolderMode(Path)) || ::access(dir.c_str(), W_OK | X_OK) != 0)
        return false;
    return ::access(Path.c_str(), W_OK) == 0 || errno == ENOENT;
}

void UpdateHive(const std::string& Path, const std::function<void(THive&)>& Change) {
    const std::string dir = Folder(Path);
    if (!MakeFolders(dir, FolderMode(Path)))
        throw ERegistryException(SystemError("cannot make the folder", dir, errno));
    TFd lock(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (lock.get() < 0)
        throw ERegistryException(SystemError("cannot open the folder", dir, errno));
    while (::flock(lock.get(), LOCK_EX) != 0)
        if (errno != EINTR)
            throw ERegistryException(SystemError("cannot lock the folder", dir, errno));

    TLoadedHive loaded = LoadHive(Path);
    if (!loaded.Error.empty())
        throw ERegistryException(loaded.Error);
    Change(loaded.Hive);
    RemoveLeftoverTempFiles(Path);
    ReplaceFile(Path, FormatRegText(loaded.Hive.Document()));
}

void ReplaceFile(const std::string& Path, const std::string& Bytes) {
    static std::atomic<unsigned> counter{0};
    const std::string dir = Folder(Path);
    const std::string temp =
        dir + "/" + TempPrefix(Path) + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    // A replaced file keeps its permissions, less any that let other accounts in where it is
    // private; a new one gets 0600 (private) or 0644, whatever the umask.
    struct stat st;
    const bool exists = ::stat(Path.c_str(), &st) == 0;
    const bool isPrivate = IsPrivate(Path);
    mode_t mode = isPrivate ? 0600 : 0644;
    if (exists)
        mode = st.st_mode & (isPrivate ? 07700 : 07777);
    TFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        throw ERegistryException(SystemError("cannot create", temp, errno));
    int failure = 0;
    if (::fchmod(fd.get(), mode) != 0)
        failure = errno;
    if (!failure && !WriteAll(fd.get(), Bytes))
        failure = errno;
    if (!failure && ::fsync(fd.get()) != 0)
        failure = errno;
    if (!fd.Close() && !failure)
        failure = errno;
    if (!failure && ::rename(temp.c_str(), Path.c_str()) != 0)
        failure = errno;
    if (failure) {
        ::unlink(temp.c_str());
        throw ERegistryException(SystemError("cannot write", Path, failure));
    }
    // Flushing the folder makes the rename itself survive a power loss. The new file is in place
    // already, so a failure here does not make the write a failed one.
    TFd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
}
