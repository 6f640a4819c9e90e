#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

// The text of a user hive that holds only the port setting.
inline std::string UserHiveWithPort(int Port) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(Port));
    return std::string("Windows Registry Editor Version 5.00\r\n\r\n"
                       "[HKEY_CURRENT_USER\\Software\\Quorvel\\OvexAgent]\r\n"
                       "\"ScreenPopPort\"=dword:") +
           hex + "\r\n";
}

// The text of a user hive with the port and the rule file; the path is written as the hive's
// string syntax wants it, with "\\" and "\"" escaped.
inline std::string UserHiveWithPortAndRuleFile(int Port, const std::string& RuleFile) {
    std::string escaped;
    for (char c : RuleFile) {
        if (c == '\\' || c == '"') {
            escaped += '\\';
        }
        escaped += c;
    }
    return UserHiveWithPort(Port) + "\"ScreenPopConfigFile\"=\"" + escaped + "\"\r\n";
}

// A temporary folder that the XDG variables point at for the life of the object, so that both
// hives (and the runtime folder) live there and the user's real configuration is never touched.
class TTempHives {
public:
    TTempHives() {
        char pattern[] = "/tmp/qvsp-hives-XXXXXX";
        if (!::mkdtemp(pattern))
            throw std::runtime_error("mkdtemp failed");
        FRoot = pattern;
        ::setenv("XDG_CONFIG_HOME", (FRoot + "/home").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (FRoot + "/etc:/etc/xdg").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (FRoot + "/run").c_str(), 1);
        std::filesystem::create_directories(FRoot + "/run");
    }
    ~TTempHives() {
        std::error_code ignored;
        std::filesystem::remove_all(FRoot, ignored);
    }
    TTempHives(const TTempHives&) = delete;
    TTempHives& operator=(const TTempHives&) = delete;

    const std::string& Root() const { return FRoot; }
    std::string UserHive() const { return FRoot + "/home/QVScreenPop/user.reg"; }
    std::string MachineHive() const { return FRoot + "/etc/QVScreenPop/machine.reg"; }

    // Writes Bytes to Path, making its folder.
    static void Write(const std::string& Path, const std::string& Bytes) {
        std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
        std::ofstream(Path, std::ios::binary) << Bytes;
    }
    // The bytes of Path; empty when it does not exist.
    static std::string Read(const std::string& Path) {
        std::ifstream file(Path, std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }

private:
    std::string FRoot;
};
