#include "app/QVServerRegistration.h"
#include "platform/automation/ComServer.h"
#include "platform/desktop/DesktopIntegration.h"
#include "platform/registry/Registry.h"
#include "pop/UnitScriptParams.h"
#include "pop/UnitSessionParams.h"
#include "registry/TempHives.h"

#include <gtest/gtest.h>

namespace {

TEST(StartMode, SwitchesAfterDashOrSlashInAnyCaseChooseTheMode) {
    struct TCase {
        QStringList Args;
        TStartMode Mode;
        bool PerUser;
    };
    const TCase cases[] = {
        {{}, TStartMode::smStandalone, false},
        {{"-Automation"}, TStartMode::smAutomation, false},
        {{"/EMBEDDING"}, TStartMode::smAutomation, false},
        {{"-regserver"}, TStartMode::smRegServer, false},
        {{"/UnRegServer"}, TStartMode::smUnregServer, false},
        {{"-RegServerPerUser"}, TStartMode::smRegServer, true},
        {{"/unregserverperuser"}, TStartMode::smUnregServer, true},
        // Not switches: no introducer, two of them, a name with more to it, a pop.
        {{"RegServer"}, TStartMode::smStandalone, false},
        {{"--regserver"}, TStartMode::smStandalone, false},
        {{"-regservers"}, TStartMode::smStandalone, false},
        {{"vorlaovexagentpop:-regserver"}, TStartMode::smStandalone, false},
        // A switch anywhere among the arguments; the first one decides.
        {{"vorlaovexagentpop:x", "/regserver"}, TStartMode::smRegServer, false},
        {{"-automation", "-unregserverperuser"}, TStartMode::smAutomation, false},
    };
    for (const TCase& c : cases) {
        TComServer server;
        server.SetStartMode(TStartMode::smUnregServer); // replaced by every parse
        server.SetStartModeFromArguments(c.Args);
        EXPECT_EQ(server.StartMode(), c.Mode) << c.Args.join(' ').toStdString();
        EXPECT_EQ(server.PerUserRegistration(), c.PerUser) << c.Args.join(' ').toStdString();
    }
}

TEST(DesktopFiles, SchemeDefaultIsSetAndRemovedWithoutTouchingOtherLines) {
    const std::string type = "x-scheme-handler/vorlaovexagentpop";
    const std::string ours = "qvscreenpop-uri.desktop";
    struct TCase {
        const char* Name;
        std::string Before;
        bool Set;
        std::string After;
    };
    const TCase cases[] = {
        {"new file", "", true, "[Default Applications]\n" + type + "=" + ours + ";\n"},
        {"appended to the section, before the next one",
         "[Default Applications]\ntext/html=b.desktop\n\n[Added Associations]\nx=y;\n", true,
         "[Default Applications]\ntext/html=b.desktop\n" + type + "=" + ours +
             ";\n\n[Added Associations]\nx=y;\n"},
        {"another handler replaced", "[Default Applications]\n" + type + "=other.desktop;\n", true,
         "[Default Applications]\n" + type + "=" + ours + ";\n"},
        {"section added after other sections", "[Added Associations]\nx=y;\n", true,
         "[Added Associations]\nx=y;\n\n[Default Applications]\n" + type + "=" + ours + ";\n"},
        {"removed, the section stays with its other lines",
         "[Default Applications]\ntext/html=b.desktop\n" + type + "=" + ours + ";\n", false,
         "[Default Applications]\ntext/html=b.desktop\n"},
        {"removed with its section",
         "[Added Associations]\nx=y;\n[Default Applications]\n" + type + "=" + ours + ";\n", false,
         "[Added Associations]\nx=y;\n"},
        {"nothing left", "[Default Applications]\n" + type + "=" + ours + ";\n", false, ""},
        {"another handler stays", "[Default Applications]\n" + type + "=other.desktop;\n", false,
         "[Default Applications]\n" + type + "=other.desktop;\n"},
        {"the same type in another section stays",
         "[Added Associations]\n" + type + "=" + ours + ";\n", false,
         "[Added Associations]\n" + type + "=" + ours + ";\n"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(WithDefaultApplication(c.Before, type, ours, c.Set), c.After) << c.Name;
    }
}

TEST(DesktopFiles, ExecutablePathIsQuotedWhereTheDesktopWouldSplitIt) {
    EXPECT_EQ(DesktopExecWord("/usr/bin/qvscreenpop"), "/usr/bin/qvscreenpop");
    EXPECT_EQ(DesktopExecWord("/opt/My App/qvscreenpop"), "\"/opt/My App/qvscreenpop\"");
    // Inside quotes a dollar is escaped, and the escape's backslash doubled for the string.
    EXPECT_EQ(DesktopExecWord("/opt/a $b/qvscreenpop"), "\"/opt/a \\\\$b/qvscreenpop\"");
    EXPECT_EQ(DesktopExecWord("/opt/100%/qvscreenpop"), "/opt/100%%/qvscreenpop");
    EXPECT_EQ(BusServiceFileText("com.quorvel.QVScreenPop", "/opt/it's/qvscreenpop"),
              "[D-BUS Service]\nName=com.quorvel.QVScreenPop\n"
              "Exec='/opt/it'\\''s/qvscreenpop' -Automation\n");
}

// A server with the program's data classes, for the registration's keys.
struct TServer {
    TComServer Server;
    TServer() {
        Server.AddFactory(MakeAutoObjectFactory<TScriptParams>(ScriptParamsClassInfo));
        Server.AddFactory(MakeAutoObjectFactory<TSessionParams>(SessionParamsClassInfo));
    }
};

std::string DefaultValue(const std::string& Key) {
    TRegistry registry;
    registry.SetAccess(KEY_READ);
    return registry.OpenKey(Key, false) ? registry.ReadString("") : "<missing>";
}

TEST(ClassRegistration, UnregistrationRemovesItsKeysAndKeepsOtherPrograms) {
    const std::string clsid = GUIDToString(CLASS_ScriptParams).toStdString();
    const std::string classes = "Software\\Classes\\";
    struct TCase {
        const char* Name;
        std::string Hive;
        bool ClassesKeyStays;
    };
    const TCase cases[] = {
        {"no other classes", UserHiveWithPort(1135), false},
        {"another program's class",
         UserHiveWithPort(1135) + "\r\n[HKEY_CURRENT_USER\\Software\\Classes\\.txt]\r\n"
                                  "@=\"txtfile\"\r\n",
         true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempHives hives;
        TTempHives::Write(hives.UserHive(), c.Hive);
        TServer server;
        RegisterClasses(server.Server, ClassesRootFor(true), "/opt/My App/qvscreenpop");
        // A path with a blank is quoted, so the command line does not split it.
        EXPECT_EQ(DefaultValue(classes + "CLSID\\" + clsid + "\\LocalServer32"),
                  "\"/opt/My App/qvscreenpop\"");
        EXPECT_EQ(DefaultValue(classes + "QVScreenPopLib.ScriptParams\\Clsid"), clsid);
        EXPECT_EQ(DefaultValue(classes + "TypeLib\\" +
                               GUIDToString(LIBID_QVScreenPopLib).toStdString() + "\\1.0"),
                  "QVScreenPop Library");

        UnregisterClasses(server.Server, ClassesRootFor(true));
        TRegistry registry;
        EXPECT_FALSE(registry.KeyExists(classes + "CLSID"));
        EXPECT_FALSE(registry.KeyExists(classes + "TypeLib"));
        EXPECT_FALSE(registry.KeyExists(classes + "Interface"));
        EXPECT_FALSE(registry.KeyExists(classes + "QVScreenPopLib.ScriptParams"));
        EXPECT_EQ(registry.KeyExists("Software\\Classes"), c.ClassesKeyStays);
        EXPECT_TRUE(registry.KeyExists("Software\\Quorvel\\OvexAgent"));
        if (c.ClassesKeyStays) {
            EXPECT_EQ(DefaultValue(classes + ".txt"), "txtfile");
        }
        // Unregistering what is not registered is no error.
        EXPECT_NO_THROW(UnregisterClasses(server.Server, ClassesRootFor(true)));
    }
}

TEST(ClassRegistration, RegistrationFailsWhereTheHiveMayNotBeWritten) {
    TTempHives hives;
    ::setenv("XDG_CONFIG_DIRS", "/proc/qvsp-no-such-folder", 1);
    TServer server;
    EXPECT_THROW(RegisterClasses(server.Server, ClassesRootFor(false), "/usr/bin/qvscreenpop"),
                 ERegistryException);
}

} // namespace
