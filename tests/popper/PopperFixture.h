#pragma once

#include "ScriptedPop.h"
#include "log/QVLog.h"
#include "platform/automation/Apartment.h"
#include "platform/automation/ComServer.h"
#include "pop/UnitScriptParams.h"
#include "pop/UnitSessionParams.h"

#include <QCoreApplication>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>

// Records log entries ("text (n)" for errors) and balloons, from any thread.
class TRecordingLog : public ILog {
public:
    void LogStr(const std::string& Str) override { Add(FEntries, Str); }
    void LogError(const std::string& Str, int32_t ErrorNum) override {
        Add(FEntries, QVLog::ErrorEntryText(Str, ErrorNum));
    }
    void DisplayErrorMessage(int32_t Error) override { Add(FBalloons, std::to_string(Error)); }

    std::vector<std::string> Entries() const {
        std::lock_guard lock(FLock);
        return FEntries;
    }
    std::vector<std::string> Balloons() const {
        std::lock_guard lock(FLock);
        return FBalloons;
    }

private:
    void Add(std::vector<std::string>& To, const std::string& Text) {
        std::lock_guard lock(FLock);
        To.push_back(Text);
    }
    mutable std::mutex FLock;
    std::vector<std::string> FEntries;
    std::vector<std::string> FBalloons;
};

// The program's start as far as the popper needs it: the GUI apartment on this thread, the
// class factories (the pop class being TScriptedPop unless a test leaves it out) and the log.
class PopperTest : public ::testing::Test {
protected:
    explicit PopperTest(bool WithPopClass = true) {
        CreateScriptParamsFactory();
        CreateSessionParamsFactory();
        if (WithPopClass) {
            ComServer().AddFactory(MakeAutoObjectFactory<TScriptedPop>(TQVScreenPopClassInfo));
        }
        ComServer().RegisterClassObjects(Gui->Apartment());
        QVLog::SetLog(&Log);
    }
    ~PopperTest() override {
        QVLog::SetLog(nullptr);
        ComServer().Finalize();
        Gui.reset();
        EXPECT_EQ(TScriptedPop::Alive, 0) << "every pop object was released";
    }

    // Carries out the popper's calls on this (GUI) thread until Done or TimeOut ms.
    bool WaitFor(const std::function<bool()>& Done, int32_t TimeOut = 10000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeOut);
        while (!Done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            Gui->Apartment().WaitServingCalls(Done, 20);
        }
        return true;
    }

    static inline int Argc = 1;
    static inline char Arg0[] = "test_popper";
    static inline char* Argv[] = {Arg0, nullptr};
    QCoreApplication App{Argc, Argv};
    std::optional<TGuiApartment> Gui{std::in_place};
    TRecordingLog Log;
};
