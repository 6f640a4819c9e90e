#pragma once

// Messages handed between threads, the queues that hold them, the single-use reply mailbox,
// message handlers and the worker-thread class.
//
// Ownership travels with a message: posting hands it to the target queue, taking it from a queue
// hands it to the taker. Owning pointers (MessagePtr) make every hand-over explicit; dropping one
// destroys the message.

#include "platform/Event.h"
#include "platform/Mutex.h"
#include "platform/Thread.h"
#include "platform/Unknown.h"
#include "platform/WindowMessages.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

class TQVMessage;
class TSyncMsg;
class TQVMailBox;
class IQVMsgHandler;

struct MessageDeleter {
    void operator()(TQVMessage* Msg) const noexcept;
};
template <class T>
using TMessagePtr = std::unique_ptr<T, MessageDeleter>;
using MessagePtr = TMessagePtr<TQVMessage>;

template <class T, class... Args>
TMessagePtr<T> NewMessage(Args&&... args) {
    return TMessagePtr<T>(new T(std::forward<Args>(args)...));
}

// The base of every message.
class TQVMessage {
public:
    // What a message is, for the handler that takes it: each family of messages numbers its
    // own kinds; 0 is a message without a kind.
    using TKind = uint32_t;

    TQVMessage(const TQVMessage&) = delete;
    TQVMessage& operator=(const TQVMessage&) = delete;

    // Answers the message; the reply's ownership goes with it.
    virtual void SendReply(MessagePtr Msg) = 0;
    // The text that represents the message in a log; empty unless a subclass says more.
    virtual std::string LogString() const;
    bool NoLog() const { return FNoLog; }
    TKind Kind() const { return FKind; }

    // Destroys the message held by Msg. Where its class refuses (a synchronous message that was
    // never answered) it raises, and Msg keeps the message.
    template <class T>
    static void Destroy(TMessagePtr<T>& Msg) {
        static_cast<const TQVMessage*>(Msg.get())->CheckDestroy();
        Msg.reset();
    }

protected:
    explicit TQVMessage(TKind Kind = 0)
        : FKind(Kind) {}
    virtual ~TQVMessage() = default;

    // Raises when the message may not be destroyed yet; the base always allows it.
    virtual void CheckDestroy() const {}
    // What dropping the owning pointer does; never raises. The base deletes the message.
    virtual void Dispose() noexcept;

private:
    bool FNoLog = false;
    const TKind FKind;
    friend struct MessageDeleter;
};

// A first-in-first-out queue of messages with a blocking take limited by TimeOut.
// Any thread may EnQueue; GetMessage is meant for one consumer thread.
class TQVQueue {
public:
    TQVQueue();
    virtual ~TQVQueue();
    TQVQueue(const TQVQueue&) = delete;
    TQVQueue& operator=(const TQVQueue&) = delete;

    // Appends Msg (null is accepted and queued: it wakes the consumer) and signals the consumer.
    virtual void EnQueue(MessagePtr Msg);
    // The oldest message; null when none arrived within TimeOut milliseconds, when the wait
    // failed, or when the entry taken was a null message.
    virtual MessagePtr GetMessage();

    // Snapshots, read without the lock.
    bool Empty() const { return FCount.load() == 0; }
    int Length() const { return FCount.load(); }

    int32_t TimeOut() const { return FTimeOut.load(); }
    // Applies from the next wait on.
    void SetTimeOut(int32_t Value) { FTimeOut.store(Value); }

protected:
    // The queue's lock; subclasses use it for their own indivisible steps.
    TMutex FCS;

private:
    std::atomic<int32_t> FTimeOut{5000};
    // Signalled exactly when FQ is not empty (whenever FCS is free).
    TEvent FLock;
    std::deque<MessagePtr> FQ GUARDED_BY(FCS);
    std::atomic<int> FCount{0};
};

// A queue used once, for the one reply to a synchronous message. It has two parties, the replier
// (one EnQueue) and the reader (one GetMessage); whichever finishes second destroys the mailbox,
// together with a reply nobody took. Neither party touches it after its own call.
class TQVMailBox : public TQVQueue {
public:
    void EnQueue(MessagePtr Msg) override;
    MessagePtr GetMessage() override;

private:
    TQVMailBox() = default;
    ~TQVMailBox() override = default;
    friend class TSyncMsg;

    bool FRead GUARDED_BY(FCS) = false;
    bool FReplySent GUARDED_BY(FCS) = false;
};

// A message whose sender waits for exactly one reply, which arrives in the message's mailbox.
class TSyncMsg : public TQVMessage {
public:
    TSyncMsg();

    // Called by the recipient, once: the reply goes to the mailbox.
    void SendReply(MessagePtr Msg) override;
    // Where a subclass can accept or refuse a reply; true here.
    virtual bool IsValidReply(const TQVMessage* Msg) const;
    // The mailbox the reply arrives in. Whoever takes it becomes the mailbox's reader and must
    // make its one GetMessage call.
    TQVMailBox* ReplyBox();
    bool ReplySent() const { return FReplySent; }

    // Disposes of a message that was created and never posted, together with its mailbox.
    static void FreeUnsent(TMessagePtr<TSyncMsg> Msg);

protected:
    // Raises "No reply sent!" while no reply was sent.
    void CheckDestroy() const override;
    // Without a reply, a waiting reader is answered with null at once (as after its time-out),
    // and a mailbox that has no reader is destroyed.
    void Dispose() noexcept override;

private:
    TQVMailBox* FReplyBox;
    bool FReplySent = false;
    bool FReplyBoxTaken = false;
};

// The interface through which a message is posted to a handler. Handlers do not count
// references: holding or dropping this interface never keeps a handler alive or destroys it.
class IQVMsgHandler : public IUnknown {
public:
    // Puts the message into the handler's input queue.
    virtual void Post(MessagePtr Msg) = 0;

protected:
    ~IQVMsgHandler() = default;
};

// A message whose sender does not wait; a reply, if any, is posted back to the handler given at
// construction (a non-owning reference).
class TAsyncMsg : public TQVMessage {
public:
    explicit TAsyncMsg(IQVMsgHandler* From, TKind Kind = 0);

    // Posts the reply to the handler given at construction; without one the reply is dropped.
    void SendReply(MessagePtr Msg) override;
    IQVMsgHandler* ReplyTo() const { return FReplyTo; }

private:
    IQVMsgHandler* FReplyTo;
};

// The receiving end: owns an input queue and lets anyone holding IQVMsgHandler post into it.
// Its owner creates and destroys it; destroying it destroys the queue and what is still queued.
class TQVMsgHandler : public IQVMsgHandler {
public:
    TQVMsgHandler();
    virtual ~TQVMsgHandler();

    // IUnknown without counting: AddRef and Release do nothing and return -1.
    HRESULT QueryInterface(const GUID& IID, void** Obj) override;
    int32_t AddRef() override { return -1; }
    int32_t Release() override { return -1; }

    void Post(MessagePtr Msg) override;
    // Posts Msg to Recipient. Where a reply goes was fixed when the message was built.
    void Send(MessagePtr Msg, IQVMsgHandler* Recipient);
    // Posts Msg to Recipient and waits for its reply; null when none came within the mailbox's
    // time-out (5000 ms). The caller owns the reply.
    MessagePtr SendSync(TMessagePtr<TSyncMsg> Msg, IQVMsgHandler* Recipient);
    // The next message of the input queue, or null after the queue's time-out.
    MessagePtr WaitForMsg();

    bool MsgInQ() const { return !FQueue->Empty(); }
    int32_t TimeOut() const { return FQueue->TimeOut(); }
    void SetTimeOut(int32_t Value) { FQueue->SetTimeOut(Value); }

protected:
    // For subclasses whose queue is of another class.
    explicit TQVMsgHandler(std::unique_ptr<TQVQueue> Queue);

private:
    std::unique_ptr<TQVQueue> FQueue;
};

// Window message posted to a GUI queue's window for each message it receives.
constexpr UINT WM_QVQUEUEMESSAGE = WM_USER + 113;

// A queue that tells a window about each new message, after the message is queued.
class TGUIQueue : public TQVQueue {
public:
    explicit TGUIQueue(HWND Handle);

    // Queues Msg, then posts WM_QVQUEUEMESSAGE (0, 0) to the window without waiting; the result
    // of the post is ignored.
    void EnQueue(MessagePtr Msg) override;

private:
    HWND FHandle;
};

// A handler whose queue is a TGUIQueue bound to the given window.
class TQVMsgHandlerGUI : public TQVMsgHandler {
public:
    explicit TQVMsgHandlerGUI(HWND Handle);
};

// A worker thread that is also a message handler: posts to it go to the handler it owns, and
// Execute waits for them with MsgHandler()->WaitForMsg(). Destruction wakes a waiting Execute
// with a null message, requests termination, waits for Execute to return and then destroys the
// handler.
class TQVThread : public TThread, public IQVMsgHandler {
public:
    // IUnknown and posting are those of the owned handler.
    HRESULT QueryInterface(const GUID& IID, void** Obj) override;
    int32_t AddRef() override;
    int32_t Release() override;
    void Post(MessagePtr Msg) override;

    TQVMsgHandler* MsgHandler() const { return FMsgHandler.get(); }
    bool MsgInQ() const { return FMsgHandler->MsgInQ(); }

protected:
    explicit TQVThread(bool CreateSuspended);
    ~TQVThread() override;
    void BeforeDestruction() override;

private:
    std::unique_ptr<TQVMsgHandler> FMsgHandler;
};
