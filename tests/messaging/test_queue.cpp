#include "MessageProbe.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

TEST(TQVQueue, HandsOutMessagesInOrderAndThenWaitsTheTimeOut) {
    auto count = std::make_shared<DestroyCount>();
    TQVQueue queue;
    EXPECT_EQ(queue.TimeOut(), 5000);
    queue.SetTimeOut(100);
    EXPECT_TRUE(queue.Empty());

    std::vector<TQVMessage*> sent;
    for (int tag = 1; tag <= 3; ++tag) {
        auto msg = NewMessage<TProbeMsg>(count, tag);
        sent.push_back(msg.get());
        queue.EnQueue(std::move(msg));
    }
    EXPECT_EQ(queue.Length(), 3);

    for (TQVMessage* expected : sent) {
        const auto start = Clock::now();
        MessagePtr got = queue.GetMessage();
        EXPECT_EQ(got.get(), expected);
        EXPECT_LT(ElapsedMs(start), 50) << "a queued message comes out at once";
    }
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(count->Value, 3) << "each taken message belongs to the taker, who dropped it";

    // The queue is empty, so its signal was reset: the next take waits the whole time-out.
    const auto start = Clock::now();
    EXPECT_EQ(queue.GetMessage(), nullptr);
    EXPECT_GE(ElapsedMs(start), 95);
    EXPECT_LT(ElapsedMs(start), 2000);
}

TEST(TQVQueue, NullMessageWakesAWaitingConsumerAtOnce) {
    TQVQueue queue; // default time-out of 5000 ms
    std::atomic<long> waited{-1};
    std::atomic<bool> gotNull{false};
    std::thread consumer([&] {
        const auto start = Clock::now();
        gotNull = queue.GetMessage() == nullptr;
        waited = ElapsedMs(start);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    queue.EnQueue(nullptr);
    consumer.join();
    EXPECT_TRUE(gotNull);
    EXPECT_LT(waited, 2000) << "woken by the null message, not by the time-out";
    EXPECT_TRUE(queue.Empty());
}

TEST(TQVQueue, DestroysMessagesStillQueued) {
    auto count = std::make_shared<DestroyCount>();
    {
        TQVQueue queue;
        queue.EnQueue(NewMessage<TProbeMsg>(count));
        queue.EnQueue(NewMessage<TProbeMsg>(count));
        EXPECT_EQ(count->Value, 0);
    }
    EXPECT_EQ(count->Value, 2);
}

TEST(TQVQueue, ManyProducersOneConsumerLoseNothingAndKeepEachProducersOrder) {
    constexpr int producers = 4;
    constexpr int perProducer = 2000;
    auto count = std::make_shared<DestroyCount>();
    TQVQueue queue;
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 0; i < perProducer; ++i) {
                queue.EnQueue(NewMessage<TProbeMsg>(count, p * perProducer + i));
            }
        });
    }
    std::vector<int> last(producers, -1);
    int received = 0;
    while (received < producers * perProducer) {
        MessagePtr msg = queue.GetMessage();
        ASSERT_NE(msg, nullptr) << "timed out after " << received << " messages";
        const int tag = static_cast<TProbeMsg*>(msg.get())->Tag;
        const int producer = tag / perProducer;
        EXPECT_GT(tag % perProducer, last[producer]);
        last[producer] = tag % perProducer;
        ++received;
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(count->Value, producers * perProducer);
}

TEST(TQVMailBox, ReplyFirstIsTakenAtOnceAndTheReadDestroysTheMailbox) {
    auto count = std::make_shared<DestroyCount>();
    auto request = NewMessage<TProbeSyncMsg>(count);
    TQVMailBox* box = request->ReplyBox();

    auto reply = NewMessage<TProbeMsg>(count, 7);
    TQVMessage* replyAddress = reply.get();
    request->SendReply(std::move(reply));
    EXPECT_TRUE(request->ReplySent());
    TQVMessage::Destroy(request); // answered, so destroying it is allowed
    EXPECT_EQ(request, nullptr);
    EXPECT_EQ(count->Value, 1);

    const auto start = Clock::now();
    MessagePtr got = box->GetMessage(); // the mailbox destroys itself here
    EXPECT_EQ(got.get(), replyAddress);
    EXPECT_LT(ElapsedMs(start), 50);
}

TEST(TQVMailBox, ReaderTimedOutFirstSoTheLateReplyIsDestroyedWithTheMailbox) {
    auto count = std::make_shared<DestroyCount>();
    auto request = NewMessage<TProbeSyncMsg>(count);
    TQVMailBox* box = request->ReplyBox();
    box->SetTimeOut(50);

    EXPECT_EQ(box->GetMessage(), nullptr);
    request->SendReply(NewMessage<TProbeMsg>(count)); // destroys the mailbox and this reply
    EXPECT_EQ(count->Value, 1);
    request.reset();
    EXPECT_EQ(count->Value, 2);
}

TEST(TQVMailBox, RacingPartiesAlwaysDestroyItExactlyOnce) {
    // Whatever the timing, one of the two parties destroys the mailbox and every reply is
    // destroyed once: the sanitizers report a leak or a double free otherwise.
    auto count = std::make_shared<DestroyCount>();
    constexpr int rounds = 300;
    int taken = 0;
    for (int i = 0; i < rounds; ++i) {
        auto request = NewMessage<TProbeSyncMsg>(count);
        TQVMailBox* box = request->ReplyBox();
        box->SetTimeOut(i % 3);
        std::thread replier([r = std::move(request), count]() mutable {
            r->SendReply(NewMessage<TProbeMsg>(count));
        });
        taken += box->GetMessage() != nullptr;
        replier.join();
    }
    EXPECT_EQ(count->Value, 2 * rounds) << taken << " replies were taken";
}

TEST(TSyncMsg, RefusesDestructionUntilAnsweredAndFreeUnsentDisposesOfBoth) {
    auto count = std::make_shared<DestroyCount>();
    auto request = NewMessage<TProbeSyncMsg>(count);
    TMessagePtr<TProbeSyncMsg> unanswered = std::move(request);
    try {
        TQVMessage::Destroy(unanswered);
        FAIL() << "an unanswered message was destroyed";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "No reply sent!");
    }
    EXPECT_NE(unanswered, nullptr) << "the refused message stays with its owner";
    EXPECT_EQ(count->Value, 0);

    TSyncMsg::FreeUnsent(std::move(unanswered)); // never posted: message and mailbox go
    EXPECT_EQ(count->Value, 1);
}

TEST(Messages, DefaultsOfTheBaseClasses) {
    auto count = std::make_shared<DestroyCount>();
    auto async = NewMessage<TProbeMsg>(count);
    auto sync = NewMessage<TProbeSyncMsg>(count);
    EXPECT_EQ(async->LogString(), "");
    EXPECT_EQ(sync->LogString(), "");
    EXPECT_FALSE(async->NoLog());
    EXPECT_FALSE(sync->NoLog());
    EXPECT_TRUE(sync->IsValidReply(async.get()));
    EXPECT_TRUE(sync->IsValidReply(nullptr));
    TSyncMsg::FreeUnsent(std::move(sync));
}

} // namespace
