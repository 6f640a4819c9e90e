#include "MessageProbe.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

TEST(TQVMsgHandler, DoesNotCountReferencesAndAnswersOnlyIUnknown) {
    auto handler = std::make_unique<TQVMsgHandler>();
    IQVMsgHandler* asInterface = handler.get();
    EXPECT_EQ(asInterface->AddRef(), -1);
    EXPECT_EQ(asInterface->Release(), -1);
    EXPECT_EQ(asInterface->Release(), -1) << "releasing again destroys nothing";

    void* obj = nullptr;
    EXPECT_EQ(asInterface->QueryInterface(IID_IUnknown, &obj), S_OK);
    EXPECT_EQ(obj, static_cast<IUnknown*>(handler.get()));
    const GUID other{0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    EXPECT_EQ(asInterface->QueryInterface(other, &obj), E_NOINTERFACE);
    EXPECT_EQ(obj, nullptr);

    // Still alive and usable after all that.
    handler->Post(nullptr);
    EXPECT_TRUE(handler->MsgInQ());
}

TEST(TQVMsgHandler, PostFromAnotherThreadArrivesAtWaitForMsg) {
    auto count = std::make_shared<DestroyCount>();
    TQVMsgHandler sender;
    TQVMsgHandler receiver;
    EXPECT_EQ(receiver.TimeOut(), 5000);
    std::thread producer([&] { sender.Send(NewMessage<TProbeMsg>(count, 42), &receiver); });
    MessagePtr msg = receiver.WaitForMsg();
    producer.join();
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(static_cast<TProbeMsg*>(msg.get())->Tag, 42);
    EXPECT_FALSE(receiver.MsgInQ());
}

TEST(TAsyncMsg, SendReplyPostsToTheHandlerGivenAtConstruction) {
    auto count = std::make_shared<DestroyCount>();
    TQVMsgHandler origin;
    origin.SetTimeOut(100);
    auto request = NewMessage<TProbeMsg>(count, 1, &origin);
    EXPECT_EQ(request->ReplyTo(), &origin);
    request->SendReply(NewMessage<TProbeMsg>(count, 2));
    MessagePtr reply = origin.WaitForMsg();
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(static_cast<TProbeMsg*>(reply.get())->Tag, 2);

    // Without a reply handler the reply is dropped, not leaked.
    auto orphan = NewMessage<TProbeMsg>(count, 3);
    orphan->SendReply(NewMessage<TProbeMsg>(count, 4));
    EXPECT_EQ(count->Value, 1);
}

// A recipient that answers each synchronous message after a delay, on its own thread.
class TDelayedReplier : public TQVThread {
public:
    TDelayedReplier(std::chrono::milliseconds Delay, std::shared_ptr<DestroyCount> Count)
        : TQVThread(false)
        , FDelay(Delay)
        , FCount(std::move(Count)) {
        MsgHandler()->SetTimeOut(50);
    }

protected:
    void Execute() override {
        while (!Terminated()) {
            MessagePtr msg = MsgHandler()->WaitForMsg();
            if (!msg) {
                continue;
            }
            std::this_thread::sleep_for(FDelay);
            msg->SendReply(NewMessage<TProbeMsg>(FCount, 99));
        }
    }

private:
    std::chrono::milliseconds FDelay;
    std::shared_ptr<DestroyCount> FCount;
};

TEST(TQVMsgHandler, SendSyncReturnsTheReplyOrNullAfterTheMailboxTimeOut) {
    auto count = std::make_shared<DestroyCount>();
    TQVMsgHandler sender;
    {
        auto replier = TThread::New<TDelayedReplier>(1000ms, count);
        const auto start = Clock::now();
        MessagePtr reply = sender.SendSync(NewMessage<TProbeSyncMsg>(count), replier.get());
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(static_cast<TProbeMsg*>(reply.get())->Tag, 99);
        EXPECT_GE(ElapsedMs(start), 950);
    }
    EXPECT_EQ(count->Value, 2); // the request, destroyed by the replier; and the reply

    {
        // Answers after the mailbox's default time-out of 5000 ms.
        auto replier = TThread::New<TDelayedReplier>(5600ms, count);
        const auto start = Clock::now();
        MessagePtr reply = sender.SendSync(NewMessage<TProbeSyncMsg>(count), replier.get());
        EXPECT_EQ(reply, nullptr);
        EXPECT_GE(ElapsedMs(start), 4900);
        EXPECT_LT(ElapsedMs(start), 5500);
    } // destroying the replier waits for its late answer, which the mailbox destroys
    EXPECT_EQ(count->Value, 4);
}

// A worker that records what its Execute saw.
class TRecordingWorker : public TQVThread {
public:
    explicit TRecordingWorker(bool CreateSuspended, bool Raise = false)
        : TQVThread(CreateSuspended)
        , FRaise(Raise) {
        // Construction takes a while; Execute must still not start before it is complete.
        std::this_thread::sleep_for(30ms);
        FConstructed = true;
    }

    std::atomic<bool> SawConstructed{false};
    std::atomic<bool> Started{false};
    std::atomic<int> Handled{0};

protected:
    void Execute() override {
        SawConstructed = FConstructed;
        Started = true;
        if (FRaise) {
            throw std::runtime_error("worker failed");
        }
        while (!Terminated()) {
            if (MessagePtr msg = MsgHandler()->WaitForMsg()) {
                ++Handled;
            }
        }
    }

private:
    const bool FRaise;
    bool FConstructed = false;
};

TEST(TQVThread, ExecuteStartsOnlyAfterTheDerivedConstructorFinished) {
    auto worker = TThread::New<TRecordingWorker>(false);
    while (!worker->Started) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(worker->SawConstructed);
    EXPECT_GT(worker->ThreadID(), 0);
}

TEST(TQVThread, SuspendedWorkerRunsOnlyWhenStarted) {
    auto worker = TThread::New<TRecordingWorker>(true);
    worker->Post(NewMessage<TProbeMsg>(std::make_shared<DestroyCount>()));
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(worker->Started);
    EXPECT_TRUE(worker->MsgInQ());
    worker->Start();
    while (worker->Handled == 0) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(worker->MsgInQ());
}

TEST(TQVThread, OwnerTerminatingAWaitingWorkerEndsItAtOnce) {
    auto worker = TThread::New<TRecordingWorker>(false);
    while (!worker->Started) {
        std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(50ms); // now blocked in WaitForMsg with its 5000 ms time-out
    const auto start = Clock::now();
    worker->Terminate();
    worker.reset();
    EXPECT_LT(ElapsedMs(start), 1000);
}

TEST(TQVThread, AnErrorInExecuteIsKeptAndTheObjectStillDestroys) {
    auto worker = TThread::New<TRecordingWorker>(false, true);
    worker->WaitFor();
    EXPECT_TRUE(worker->Finished());
    ASSERT_TRUE(worker->FatalException());
    try {
        std::rethrow_exception(worker->FatalException());
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "worker failed");
    }
    worker.reset();
}

TEST(TQVThread, PostsThroughTheInterfaceReachItsHandler) {
    auto worker = TThread::New<TRecordingWorker>(false);
    IQVMsgHandler* asInterface = worker.get();
    EXPECT_EQ(asInterface->AddRef(), -1);
    EXPECT_EQ(asInterface->Release(), -1);
    asInterface->Post(NewMessage<TProbeMsg>(std::make_shared<DestroyCount>()));
    while (worker->Handled == 0) {
        std::this_thread::sleep_for(1ms);
    }
}

} // namespace
