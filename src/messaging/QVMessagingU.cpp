#include "messaging/QVMessagingU.h"

#include <stdexcept>

void MessageDeleter::operator()(TQVMessage* Msg) const noexcept {
    Msg->Dispose();
}

// ---- TQVMessage

std::string TQVMessage::LogString() const {
    return {};
}

void TQVMessage::Dispose() noexcept {
    delete this;
}

// ---- TQVQueue

TQVQueue::TQVQueue() = default;

TQVQueue::~TQVQueue() {
    // Messages still queued are destroyed with the queue, oldest first.
    TMutexLock lock(FCS);
    while (!FQ.empty()) {
        FQ.pop_front();
    }
}

void TQVQueue::EnQueue(MessagePtr Msg) {
    TMutexLock lock(FCS);
    FQ.push_back(std::move(Msg));
    FCount.store(static_cast<int>(FQ.size()));
    FLock.SetEvent();
}

MessagePtr TQVQueue::GetMessage() {
    TWaitResult result;
    try {
        result = FLock.WaitFor(FTimeOut.load());
    } catch (...) {
        result = TWaitResult::wrError;
    }
    if (result != TWaitResult::wrSignaled) {
        return nullptr;
    }
    TMutexLock lock(FCS);
    MessagePtr msg;
    // Another consumer may have taken the last entry between the wait and the lock.
    if (!FQ.empty()) {
        msg = std::move(FQ.front());
        FQ.pop_front();
    }
    if (FQ.empty()) {
        FLock.ResetEvent();
    }
    FCount.store(static_cast<int>(FQ.size()));
    return msg;
}

// ---- TQVMailBox

void TQVMailBox::EnQueue(MessagePtr Msg) {
    TQVQueue::EnQueue(std::move(Msg));
    bool readerDone;
    {
        TMutexLock lock(FCS);
        readerDone = FRead;
        if (!readerDone) {
            FReplySent = true;
        }
    }
    if (readerDone) {
        delete this; // with the reply the reader will never take
    }
}

MessagePtr TQVMailBox::GetMessage() {
    MessagePtr msg = TQVQueue::GetMessage();
    bool replierDone;
    {
        TMutexLock lock(FCS);
        replierDone = FReplySent;
        if (!replierDone) {
            FRead = true;
        }
    }
    if (replierDone) {
        delete this; // msg has been taken out and survives
    }
    return msg;
}

// ---- TSyncMsg

TSyncMsg::TSyncMsg()
    : FReplyBox(new TQVMailBox) {}

void TSyncMsg::SendReply(MessagePtr Msg) {
    FReplySent = true;
    FReplyBox->EnQueue(std::move(Msg));
}

bool TSyncMsg::IsValidReply(const TQVMessage*) const {
    return true;
}

TQVMailBox* TSyncMsg::ReplyBox() {
    FReplyBoxTaken = true;
    return FReplyBox;
}

void TSyncMsg::FreeUnsent(TMessagePtr<TSyncMsg> Msg) {
    delete Msg->FReplyBox;
    Msg->FReplyBox = nullptr;
    Msg->FReplySent = true;
    Msg.reset();
}

void TSyncMsg::CheckDestroy() const {
    if (!FReplySent) {
        throw std::runtime_error("No reply sent!");
    }
}

void TSyncMsg::Dispose() noexcept {
    if (!FReplySent) {
        if (FReplyBoxTaken) {
            SendReply(nullptr);
        } else {
            delete FReplyBox;
        }
    }
    delete this;
}

// ---- TAsyncMsg

TAsyncMsg::TAsyncMsg(IQVMsgHandler* From, TKind Kind)
    : TQVMessage(Kind)
    , FReplyTo(From) {}

void TAsyncMsg::SendReply(MessagePtr Msg) {
    if (FReplyTo != nullptr) {
        FReplyTo->Post(std::move(Msg));
    }
}

// ---- TQVMsgHandler

TQVMsgHandler::TQVMsgHandler()
    : TQVMsgHandler(std::make_unique<TQVQueue>()) {}

TQVMsgHandler::TQVMsgHandler(std::unique_ptr<TQVQueue> Queue)
    : FQueue(std::move(Queue)) {}

TQVMsgHandler::~TQVMsgHandler() = default;

HRESULT TQVMsgHandler::QueryInterface(const GUID& IID, void** Obj) {
    // IQVMsgHandler declares no interface identifier, so only IUnknown can be asked for.
    if (IID == IID_IUnknown) {
        *Obj = static_cast<IUnknown*>(this);
        return S_OK;
    }
    *Obj = nullptr;
    return E_NOINTERFACE;
}

void TQVMsgHandler::Post(MessagePtr Msg) {
    FQueue->EnQueue(std::move(Msg));
}

void TQVMsgHandler::Send(MessagePtr Msg, IQVMsgHandler* Recipient) {
    Recipient->Post(std::move(Msg));
}

MessagePtr TQVMsgHandler::SendSync(TMessagePtr<TSyncMsg> Msg, IQVMsgHandler* Recipient) {
    // The recipient may destroy Msg as soon as it has replied, so the mailbox is taken first.
    TQVMailBox* replyBox = Msg->ReplyBox();
    Recipient->Post(std::move(Msg));
    return replyBox->GetMessage();
}

MessagePtr TQVMsgHandler::WaitForMsg() {
    return FQueue->GetMessage();
}

// ---- TGUIQueue, TQVMsgHandlerGUI

TGUIQueue::TGUIQueue(HWND Handle)
    : FHandle(Handle) {}

void TGUIQueue::EnQueue(MessagePtr Msg) {
    TQVQueue::EnQueue(std::move(Msg));
    PostMessage(FHandle, WM_QVQUEUEMESSAGE, 0, 0);
}

TQVMsgHandlerGUI::TQVMsgHandlerGUI(HWND Handle)
    : TQVMsgHandler(std::make_unique<TGUIQueue>(Handle)) {}

// ---- TQVThread

TQVThread::TQVThread(bool CreateSuspended)
    : TThread(CreateSuspended)
    , FMsgHandler(std::make_unique<TQVMsgHandler>()) {}

TQVThread::~TQVThread() {
    // The handler must outlive Execute, also for an owner that deleted the thread directly.
    if (!Finished()) {
        TQVThread::BeforeDestruction();
    }
}

void TQVThread::BeforeDestruction() {
    Post(nullptr); // wakes an Execute that waits in WaitForMsg
    if (!Finished()) {
        Terminate();
    }
    WaitFor();
}

HRESULT TQVThread::QueryInterface(const GUID& IID, void** Obj) {
    return FMsgHandler->QueryInterface(IID, Obj);
}

int32_t TQVThread::AddRef() {
    return FMsgHandler->AddRef();
}

int32_t TQVThread::Release() {
    return FMsgHandler->Release();
}

void TQVThread::Post(MessagePtr Msg) {
    FMsgHandler->Post(std::move(Msg));
}
