#pragma once

#include <cstdint>
#include <string>

// Reads the four file-version numbers from the version block embedded in an executable.
class TrsFileVersion {
public:
    // Reads the version of the file at sFile. On success sets the numbers and Version and returns
    // true; on any failure (no file, no block) clears them all and returns false.
    bool GetFileVersion(const std::string& sFile);

    // Major.Minor.Release in decimal (the build number is not part of it); empty when none read.
    const std::string& Version() const { return FVersion; }
    int32_t Major() const { return FMajor; }
    int32_t Minor() const { return FMinor; }
    int32_t Release() const { return FRelease; }
    int32_t Build() const { return FBuild; }

private:
    void Clear();

    std::string FVersion;
    int32_t FMajor = 0;
    int32_t FMinor = 0;
    int32_t FRelease = 0;
    int32_t FBuild = 0;
};
