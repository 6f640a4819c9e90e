#include "MessageProbe.h"

#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

struct Received {
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    bool QueuedAlready;
};

// A window that records the messages it receives and whether the handler's queue already held a
// message when each arrived.
class TRecordingWindow : public QObject {
public:
    TQVMsgHandler* Handler = nullptr;
    std::vector<Received> Messages;
    TWindowHandle Handle{this};

    bool event(QEvent* e) override {
        if (e->type() == TWindowMessageEvent::EventType()) {
            auto* m = static_cast<TWindowMessageEvent*>(e);
            Messages.push_back({m->Msg, m->WParam, m->LParam, Handler && Handler->MsgInQ()});
            return true;
        }
        return QObject::event(e);
    }
};

int argc = 1;
char arg0[] = "test_messaging_gui";
char* argv[] = {arg0, nullptr};

TEST(TGUIQueue, EachPostNotifiesTheWindowOnceAfterTheMessageIsQueued) {
    QCoreApplication app(argc, argv);
    auto count = std::make_shared<DestroyCount>();
    TRecordingWindow window;
    TQVMsgHandlerGUI handler(window.Handle.Handle());
    window.Handler = &handler;

    handler.Post(NewMessage<TProbeMsg>(count, 1));
    std::thread other([&] { handler.Post(NewMessage<TProbeMsg>(count, 2)); });
    other.join();
    QCoreApplication::processEvents();

    ASSERT_EQ(window.Messages.size(), 2u);
    for (const Received& r : window.Messages) {
        EXPECT_EQ(r.Msg, 1137u);
        EXPECT_EQ(r.WParam, 0u);
        EXPECT_EQ(r.LParam, 0);
        EXPECT_TRUE(r.QueuedAlready);
    }
    EXPECT_EQ(handler.WaitForMsg().get() != nullptr, true);
    EXPECT_EQ(handler.WaitForMsg().get() != nullptr, true);
}

TEST(PostMessage, AHandleOfADestroyedWindowNamesNoWindow) {
    QCoreApplication app(argc, argv);
    HWND stale;
    {
        TRecordingWindow window;
        stale = window.Handle.Handle();
        EXPECT_TRUE(PostMessage(stale, 1026, 0, 0));
    }
    EXPECT_FALSE(PostMessage(stale, 1026, 0, 0));
    EXPECT_FALSE(PostMessage(0, 1026, 0, 0));
    QCoreApplication::processEvents();
}

} // namespace
