/*
 * Drives a threaded screen popper through its message queue against a scripted pop object, and
 * checks the exact calls it makes, the log lines it writes and the balloons it raises. Each test
 * scripts TScriptedPop with Reset, posts an init message and then a pop message carrying key=value
 * contact items, and waits for a call or a log count before comparing. The fixture builds the
 * popper with a rule-file getter. On teardown it terminates the popper and posts a null message,
 * then waits for HasExited before releasing the thread object. Two subclasses reuse the fixture
 * with an empty rule file or without the pop class.
 */
#include "PopperFixture.h"
#include "pop/ScreenPopperU.h"

#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr const char* kRuleFile = "/rules/rule.js";

// Wraps the raw items so that the message can take ownership of them through SetContactData.
std::unique_ptr<TContactData> Contact(std::vector<std::string> Items) {
    return std::make_unique<TContactData>(std::move(Items));
}

// The reason is echoed in the scripted Pop call: the default gives "#1 Pop(offered)" and an empty
// reason gives "#1 Pop()".
MessagePtr PopMessage(std::vector<std::string> Items, std::string Reason = "offered") {
    auto msg = NewMessage<MDoScreenPop>(nullptr, std::move(Reason));
    msg->SetContactData(Contact(std::move(Items)));
    return msg;
}

class ScreenPopperTest : public PopperTest {
protected:
    // The getter captures RuleFile by value, so the empty string passed by
    // PopperWithoutRuleFileTest reaches the popper as it is.
    explicit ScreenPopperTest(bool WithPopClass = true, std::string RuleFile = kRuleFile)
        : PopperTest(WithPopClass)
        , Popper(TThread::New<TScreenPopper>(true, [RuleFile] { return RuleFile; })) {}
    ~ScreenPopperTest() override {
        // The popper's calls are carried out here while it ends.
        Popper->Terminate();
        Popper->Post(nullptr);
        EXPECT_TRUE(WaitFor([this] { return Popper->HasExited(); }));
        Popper.reset();
    }

    // Polls the recorded calls until Call appears; each call string is prefixed with the number of
    // the object that received it, "#1", "#2" and so on, in creation order.
    bool WaitForCall(const std::string& Call) {
        return WaitFor([&] {
            const auto calls = TScriptedPop::Calls();
            return std::find(calls.begin(), calls.end(), Call) != calls.end();
        });
    }
    // The count is a lower bound, so later entries arriving do not make the wait fail.
    bool WaitForEntries(size_t Count) {
        return WaitFor([&] { return Log.Entries().size() >= Count; });
    }

    TThread::Ptr<TScreenPopper> Popper;
};

// InitNewPop is scripted to answer 18004, and the popper then repeats InitializePop and InitNewPop
// on the same object #1 before adding keys; only the start entry is logged and no balloon is
// shown.
TEST_F(ScreenPopperTest, RetriesOnceAfterReinitialisingWhenTheObjectAnswers18004) {
    TPopScript script;
    script.InitNewPopResults = {18004};
    TScriptedPop::Reset(script);
    Popper->Post(NewMessage<MInitScreenPopModule>(nullptr));
    Popper->Post(PopMessage({"contactId=42"}));
    ASSERT_TRUE(WaitForCall("#1 Pop(offered)"));
    EXPECT_EQ(TScriptedPop::Calls(),
              (std::vector<std::string>{"#1 InitializePop(/rules/rule.js)", "#1 InitNewPop()",
                                        "#1 InitializePop(/rules/rule.js)", "#1 InitNewPop()",
                                        "#1 AddKeyValue(contactId,42)", "#1 Pop(offered)"}));
    const auto entries = Log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    // The single log entry names the popper's own thread ID.
    EXPECT_EQ(entries[0], "Execute started for " + std::to_string(Popper->ThreadID()));
    EXPECT_TRUE(Log.Balloons().empty());
}

// When Pop raises once, the failure is logged and object #2 repeats init, keys and Pop; afterwards
// only one scripted object is still alive.
TEST_F(ScreenPopperTest, APopThatRaisesIsLoggedAndRetriedOnANewObject) {
    TPopScript script;
    script.PopRaises = 1;
    TScriptedPop::Reset(script);
    Popper->Post(NewMessage<MInitScreenPopModule>(nullptr));
    Popper->Post(PopMessage({"k=v"}, "treat"));
    ASSERT_TRUE(WaitForCall("#2 Pop(treat)"));
    EXPECT_EQ(TScriptedPop::Calls(),
              (std::vector<std::string>{"#1 InitializePop(/rules/rule.js)", "#1 InitNewPop()",
                                        "#1 AddKeyValue(k,v)", "#1 Pop(treat)",
                                        "#2 InitializePop(/rules/rule.js)", "#2 InitNewPop()",
                                        "#2 AddKeyValue(k,v)", "#2 Pop(treat)"}));
    EXPECT_EQ(Log.Entries().back(), "Failed to Pop: the script host is gone");
    // The release of #1 can lag behind the #2 Pop call, so the test waits for the alive count
    // before checking it.
    WaitFor([] { return TScriptedPop::Alive == 1; });
    EXPECT_EQ(TScriptedPop::Alive, 1) << "the first object was released";
}

// Refusing key b stops the pop right after AddKeyValue(b,2), so c is never added and Pop is never
// called; the second log entry and the single balloon both carry 18003.
TEST_F(ScreenPopperTest, AnAddKeyValueRefusalStopsThePopThere) {
    TPopScript script;
    script.RefusedKey = "b";
    TScriptedPop::Reset(script);
    Popper->Post(NewMessage<MInitScreenPopModule>(nullptr));
    Popper->Post(PopMessage({"a=1", "b=2", "c=3"}));
    ASSERT_TRUE(WaitForEntries(2));
    EXPECT_EQ(Log.Entries()[1], "Failed to run DoPop (18003)");
    EXPECT_EQ(Log.Balloons(), std::vector<std::string>{"18003"});
    EXPECT_EQ(TScriptedPop::Calls(),
              (std::vector<std::string>{"#1 InitializePop(/rules/rule.js)", "#1 InitNewPop()",
                                        "#1 AddKeyValue(a,1)", "#1 AddKeyValue(b,2)"}));
}

TEST_F(ScreenPopperTest, RepeatedAndNamelessEntriesCarryTheFirstOccurrencesValue) {
    TScriptedPop::Reset({});
    Popper->Post(NewMessage<MInitScreenPopModule>(nullptr));
    // Trace: "A=2" repeats "a" ignoring case and is sent as A with a's value 1; "novalue", "=x"
    // and "=y" are all sent with an empty name and the first empty-name value x.
    Popper->Post(PopMessage({"a=1", "A=2", "b=3", "novalue", "=x", "=y"}, ""));
    ASSERT_TRUE(WaitForCall("#1 Pop()"));
    EXPECT_EQ(TScriptedPop::Calls(),
              (std::vector<std::string>{"#1 InitializePop(/rules/rule.js)", "#1 InitNewPop()",
                                        "#1 AddKeyValue(a,1)", "#1 AddKeyValue(A,1)",
                                        "#1 AddKeyValue(b,3)", "#1 AddKeyValue(,x)",
                                        "#1 AddKeyValue(,x)", "#1 AddKeyValue(,x)", "#1 Pop()"}));
}

// No message is ever posted, so the idle worker must notice Terminate within 5.5 seconds; the exit
// wait allows 7000 ms.
TEST_F(ScreenPopperTest, AnIdleWorkerNoticesTerminationWithinItsQueueTimeOut) {
    TScriptedPop::Reset({});
    ASSERT_TRUE(WaitForEntries(1)); // Execute has started
    const auto start = std::chrono::steady_clock::now();
    Popper->Terminate();
    ASSERT_TRUE(WaitFor([this] { return Popper->HasExited(); }, 7000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5500ms);
}

class PopperWithoutRuleFileTest : public ScreenPopperTest {
protected:
    PopperWithoutRuleFileTest()
        : ScreenPopperTest(true, "") {}
};

// Without a rule file, both the init message and the pop message log 18009 and raise a balloon, no
// scripted object is created, and the queue ends empty.
TEST_F(PopperWithoutRuleFileTest, EveryMessageGives18009AndNoObjectIsMade) {
    TScriptedPop::Reset({});
    Popper->Post(NewMessage<MInitScreenPopModule>(nullptr));
    Popper->Post(PopMessage({"contactId=1"}));
    ASSERT_TRUE(WaitForEntries(3));
    const auto entries = Log.Entries();
    EXPECT_EQ(entries[1], "Failed to pop, no rulefile configured (18009)");
    EXPECT_EQ(entries[2], "Failed to pop, no rulefile configured (18009)");
    EXPECT_EQ(Log.Balloons(), (std::vector<std::string>{"18009", "18009"}));
    EXPECT_EQ(TScriptedPop::Created, 0);
    EXPECT_FALSE(Popper->MsgInQ());
}

class PopperWithoutPopClassTest : public ScreenPopperTest {
protected:
    PopperWithoutPopClassTest()
        : ScreenPopperTest(false) {}
};

// Without the pop class, creation fails once at init and again at the pop; the three entries after
// the start line show 18008 with nothing between the colon and the code, and "PopOleObj empty".
TEST_F(PopperWithoutPopClassTest, CreationFailureGives18008AndEachPopTriesAgain) {
    Popper->Post(NewMessage<MInitScreenPopModule>(nullptr));
    Popper->Post(PopMessage({"contactId=1"}));
    ASSERT_TRUE(WaitForEntries(4));
    const auto entries = Log.Entries();
    EXPECT_EQ(std::vector<std::string>(entries.begin() + 1, entries.end()),
              (std::vector<std::string>{"Failed to InitializePop:  (18008)", "PopOleObj empty",
                                        "Failed to InitializePop:  (18008)"}));
    EXPECT_EQ(Log.Balloons(), (std::vector<std::string>{"18008", "18008"}));
}

} // namespace
