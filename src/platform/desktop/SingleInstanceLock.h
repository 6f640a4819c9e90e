#pragma once

#include <string>

// A named lock that tells whether another process of the same user session already holds it: an
// exclusive flock on a file named after the lock in $XDG_RUNTIME_DIR (or, without one, on
// /tmp/<Name>-<uid>). The lock is held as long as the object lives, and the operating system
// frees it when the process ends, a crash included.
class TSingleInstanceLock {
public:
    TSingleInstanceLock() = default;
    ~TSingleInstanceLock();
    TSingleInstanceLock(const TSingleInstanceLock&) = delete;
    TSingleInstanceLock& operator=(const TSingleInstanceLock&) = delete;

    // Creates the lock Name and tries to take it. True when another process (or another lock
    // object) holds it already: the name "already exists". Any other failure (no folder, a file
    // that belongs to another user) returns false, so the caller goes on as the first instance.
    bool CreateAlreadyExists(const std::string& Name);

    // True while this object holds the lock.
    bool Held() const { return FFd >= 0; }

    // The file that stands for the lock Name in this session.
    static std::string LockFilePath(const std::string& Name);

private:
    int FFd = -1;
};
