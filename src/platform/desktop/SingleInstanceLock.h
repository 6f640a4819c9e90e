#pragma once

#include <string>

// A named lock that tells whether another process of the same user session already holds it: an
// exclusive flock on a file named after the lock in $XDG_RUNTIME_DIR (or, without one, in the
// folder /tmp/QVScreenPop-<uid>, which is made with mode 0700 and checked to be this account's,
// so that no other account can plant the lock and start a second instance). The lock is held as
// long as the object lives, and the operating system frees it when the process ends, a crash
// included.
class TSingleInstanceLock {
public:
    TSingleInstanceLock() = default;
    ~TSingleInstanceLock();
    TSingleInstanceLock(const TSingleInstanceLock&) = delete;
    TSingleInstanceLock& operator=(const TSingleInstanceLock&) = delete;

    // Creates the lock Name and tries to take it. True when another process (or another lock
    // object) holds it already: the name "already exists". A fallback folder in /tmp that is not
    // this account's own raises std::runtime_error. Any other failure (no folder, a file that
    // belongs to another user) returns false, so the caller goes on as the first instance.
    bool CreateAlreadyExists(const std::string& Name);

    // True while this object holds the lock.
    bool Held() const { return FFd >= 0; }

    // The file that stands for the lock Name in this session.
    static std::string LockFilePath(const std::string& Name);
    // The folder of the lock files.
    static std::string LockFolder();

private:
    // Makes Folder with mode 0700 where missing and checks that it is a folder of this account
    // that only it can use; raises otherwise.
    static void MakePrivateFolder(const std::string& Folder);

    int FFd = -1;
};
