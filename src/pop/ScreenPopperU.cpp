#include "pop/ScreenPopperU.h"

#include "console/QVErrorNumbers.h"
#include "console/QVLog.h"
#include "platform/automation/Apartment.h"
#include "platform/automation/ComServer.h"
#include "platform/automation/LateBinding.h"
#include "platform/automation/Variant.h"

#include <vector>

namespace {

constexpr const char* kPopProgID = "QVScreenPopLib.TQVScreenPop";

// Calls Member with Args followed by the [out] error text; returns the result and stores the
// text in Err.
int32_t CallWithErrMsg(IDispatch* Object, const char* Member, std::vector<Variant> Args,
                       std::string& Err) {
    Args.emplace_back();
    const Variant result = OleCall(Object, Member, Args);
    Err = Args.back().ToString().toStdString();
    return result.ToInt32();
}

std::vector<Variant> Texts(std::initializer_list<std::string> Values) {
    std::vector<Variant> args;
    for (const std::string& value : Values) {
        args.emplace_back(QString::fromStdString(value));
    }
    return args;
}

} // namespace

MInitScreenPopModule::MInitScreenPopModule(IQVMsgHandler* From)
    : TAsyncMsg(From) {}

MDoScreenPop::MDoScreenPop(IQVMsgHandler* From, std::string Reason)
    : TAsyncMsg(From)
    , FReason(std::move(Reason)) {}

void MDoScreenPop::SetContactData(std::unique_ptr<TContactData> ContactData) {
    FContactData = std::move(ContactData);
}

TScreenPopper::TScreenPopper(bool RunAsThread, TRuleFileSetting RuleFileSetting)
    : TQVThread(!RunAsThread)
    , FRuleFileSetting(std::move(RuleFileSetting)) {
    MsgHandler()->SetTimeOut(5000);
}

TScreenPopper::~TScreenPopper() {
    // The thread has ended (the owner's deleter waited for it); the object goes last.
    PopOleObj.reset();
}

void TScreenPopper::Execute() {
    QVLog::LogStr("Execute started for " + std::to_string(ThreadID()));
    // Worker threads need no automation set-up of their own: calls reach the GUI apartment
    // through proxies.
    FRuleFileName = FRuleFileSetting ? FRuleFileSetting() : std::string();
    std::string err; // shared by the loop, as each call leaves its text in it
    while (!Terminated()) {
        MessagePtr msg = MsgHandler()->WaitForMsg();
        if (!msg) {
            continue;
        }
        Handle(*msg, err);
    }
    FHasExited = true;
    // A GUI thread waiting for this popper to stop checks again at once.
    if (auto apartment = TApartment::Gui()) {
        apartment->WakeWaiters();
    }
}

void TScreenPopper::Handle(const TQVMessage& Msg, std::string& Err) {
    if (FRuleFileName.empty()) {
        QVLog::LogError(QVErrors::TextNoRuleFileConfigured, QVErrors::NoRuleFileConfigured);
        QVLog::DisplayErrorMessage(QVErrors::NoRuleFileConfigured);
    } else if (dynamic_cast<const MInitScreenPopModule*>(&Msg)) {
        const int32_t r = InitPopOleObj(Err);
        if (r != 0) {
            Report("Failed to InitializePop: " + Err, r);
        }
    } else if (const auto* pop = dynamic_cast<const MDoScreenPop*>(&Msg)) {
        HandlePop(*pop, Err);
    }
}

void TScreenPopper::HandlePop(const MDoScreenPop& Msg, std::string& Err) {
    const int32_t r = DoPop(Msg.ContactData(), Msg.Reason());
    if (r == 0) {
        return;
    }
    int32_t recovered;
    if (r == QVErrors::NotInitialized) {
        recovered = InitializePop(Err); // an error raised here ends the thread
    } else if (r == QVErrors::PopObjectMissing || r < 0) {
        recovered = InitPopOleObj(Err);
    } else {
        Report("Failed to run DoPop", r);
        return;
    }
    if (recovered != 0) {
        Report("Failed to InitializePop: " + Err, recovered);
        return;
    }
    const int32_t retry = DoPop(Msg.ContactData(), Msg.Reason());
    if (retry != 0) {
        Report("Failed to run DoPop", retry);
    }
}

void TScreenPopper::Report(const std::string& Text, int32_t Result) {
    QVLog::LogError(Text, Result);
    QVLog::DisplayErrorMessage(Result);
}

int32_t TScreenPopper::InitializePop(std::string& Err) {
    return CallWithErrMsg(PopOleObj.get(), "InitializePop", Texts({FRuleFileName}), Err);
}

int32_t TScreenPopper::InitPopOleObj(std::string& Err) {
    try {
        PopOleObj.reset();
    } catch (const std::exception& e) {
        QVLog::LogStr(std::string("Exception when deleting PopOleObj: ") + e.what());
    }
    try {
        PopOleObj = CreateOleObject(kPopProgID);
        return InitializePop(Err);
    } catch (const std::exception&) {
        return QVErrors::PopObjectMissing;
    }
}

int32_t TScreenPopper::DoPop(const TContactData* ContactData, const std::string& Reason) {
    if (!PopOleObj) {
        QVLog::LogStr("PopOleObj empty");
        return QVErrors::PopObjectMissing;
    }
    std::string err;
    int32_t r;
    try {
        r = CallWithErrMsg(PopOleObj.get(), "InitNewPop", {}, err);
    } catch (const std::exception& e) {
        QVLog::LogStr(std::string("Failed to Init new pop: ") + e.what());
        return -1;
    }
    if (r != 0) {
        return r;
    }
    if (ContactData) {
        for (int i = 0; i < ContactData->Count(); ++i) {
            // A repeated name carries its first occurrence's value; an entry without "=" has an
            // empty key and the value of the first entry that begins with "=".
            const std::string key(ContactData->Name(i));
            r = CallWithErrMsg(PopOleObj.get(), "AddKeyValue",
                               Texts({key, ContactData->Values(key)}), err);
            if (r != 0) {
                return r;
            }
        }
    }
    try {
        return CallWithErrMsg(PopOleObj.get(), "Pop", Texts({Reason}), err);
    } catch (const std::exception& e) {
        QVLog::LogStr(std::string("Failed to Pop: ") + e.what());
        return -1;
    }
}
