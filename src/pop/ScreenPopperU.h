#pragma once

#include "messaging/QVMessagingU.h"
#include "pop/QVScreenPopClient.h"
#include "util/QVNameValueList.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The kinds of the messages the popper takes.
enum TPopperMsgKind : TQVMessage::TKind {
    PopperMsgInitScreenPopModule = 1,
    PopperMsgDoScreenPop = 2,
};

// Asks the popper to create the pop object and initialise it with the rule file.
class MInitScreenPopModule : public TAsyncMsg {
public:
    static constexpr TKind MsgKind = PopperMsgInitScreenPopModule;
    explicit MInitScreenPopModule(IQVMsgHandler* From);
};

// One pop: the contact's data and the reason. The message owns the contact list.
class MDoScreenPop : public TAsyncMsg {
public:
    static constexpr TKind MsgKind = PopperMsgDoScreenPop;
    MDoScreenPop(IQVMsgHandler* From, std::string Reason);

    // Null until the creator assigns a list.
    const TContactData* ContactData() const { return FContactData.get(); }
    void SetContactData(std::unique_ptr<TContactData> ContactData);
    const std::string& Reason() const { return FReason; }
    void SetReason(std::string Reason) { FReason = std::move(Reason); }

private:
    std::unique_ptr<TContactData> FContactData;
    std::string FReason;
};

// Reads the configured rule-file path.
using TRuleFileSetting = std::function<std::string()>;

// The worker thread that performs pops. It takes MInitScreenPopModule and MDoScreenPop from its
// queue, one at a time, and drives the pop object "QVScreenPopLib.TQVScreenPop" through its
// dispatch interface (the calls are carried out where the object lives, on the GUI thread). A pop
// that finds the object uninitialised, missing or failing is retried once after re-initialising or
// re-creating the object; failures go to the log and the balloon.
//
// PopOleObj and FRuleFileName belong to the worker thread while Execute runs; the object is
// released at destruction, after the thread has ended.
class TScreenPopper : public TQVThread {
public:
    // RunAsThread false: the thread waits for Start. RuleFileSetting is read once, when the
    // thread starts.
    TScreenPopper(bool RunAsThread, TRuleFileSetting RuleFileSetting);
    ~TScreenPopper() override;

    // True once Execute has left its loop.
    bool HasExited() const { return FHasExited.load(); }

    // One pop attempt on the current object: 0, the object's result, 18008 without an object,
    // or -1 when InitNewPop or Pop raised. An error raised by AddKeyValue passes through.
    int32_t DoPop(const TContactData* ContactData, const std::string& Reason);
    // Releases the object, creates a new one and initialises it with the rule file; 18008 when
    // creating or initialising raised. Err receives InitializePop's error text.
    int32_t InitPopOleObj(std::string& Err);

protected:
    void Execute() override;

private:
    // InitializePop(FRuleFileName) on the current object.
    int32_t InitializePop(std::string& Err);
    // Handles one message taken from the queue.
    void Handle(const TQVMessage& Msg, std::string& Err);
    // The pop with its one retry.
    void HandlePop(const MDoScreenPop& Msg, std::string& Err);
    // Logs Text with Result and shows the balloon for Result.
    static void Report(const std::string& Text, int32_t Result);

    TRuleFileSetting FRuleFileSetting;
    TQVScreenPopClient PopOleObj;
    std::string FRuleFileName;
    std::atomic<bool> FHasExited{false};
};
