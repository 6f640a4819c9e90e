#include "platform/Thread.h"

#include <unistd.h>

void TThread::Deleter::operator()(TThread* Thread) const noexcept {
    Thread->BeforeDestruction();
    delete Thread;
}

TThread::TThread(bool CreateSuspended)
    : FCreateSuspended(CreateSuspended) {}

TThread::~TThread() {
    // The deleter has stopped the thread; this only covers an owner that deleted it directly.
    if (FThread.joinable()) {
        Terminate();
        FThread.join();
    }
}

void TThread::AfterConstruction() {
    if (!FCreateSuspended) {
        Start();
    }
}

void TThread::Start() {
    if (FStarted) {
        return;
    }
    FStarted = true;
    FThread = std::thread(&TThread::Run, this);
}

void TThread::WaitFor() {
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) {
        FThread.join();
    }
}

void TThread::BeforeDestruction() {
    if (!Finished()) {
        Terminate();
    }
    WaitFor();
}

void TThread::Run() noexcept {
    FThreadID.store(gettid());
    try {
        Execute();
    } catch (...) {
        FFatalException = std::current_exception();
    }
    FFinished.store(true);
}
