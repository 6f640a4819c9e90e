#include "platform/desktop/QVApplication.h"

#include "platform/Mutex.h"
#include "platform/automation/ComServer.h"
#include "platform/automation/MessageBoxQuestion.h"

#include <cstdio>

namespace {

struct THandlerSlot {
    TMutex Lock;
    TApplicationExceptionHandler Handler GUARDED_BY(Lock);
};

THandlerSlot& Slot() {
    static THandlerSlot slot;
    return slot;
}

} // namespace

void SetApplicationExceptionHandler(TApplicationExceptionHandler Handler) {
    auto& slot = Slot();
    TMutexLock lock(slot.Lock);
    slot.Handler = std::move(Handler);
}

std::string ExceptionMessage(std::exception_ptr Error) {
    try {
        std::rethrow_exception(Error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown exception";
    }
}

void HandleApplicationException(std::exception_ptr Error) noexcept {
    try {
        const std::string message = ExceptionMessage(Error);
        TApplicationExceptionHandler handler;
        {
            auto& slot = Slot();
            TMutexLock lock(slot.Lock);
            handler = slot.Handler;
        }
        if (handler) {
            handler(message);
        } else {
            std::fprintf(stderr, "QVScreenPop: %s\n", message.c_str());
        }
    } catch (...) {
        std::fprintf(stderr, "QVScreenPop: an exception escaped the exception handler\n");
    }
}

void TerminateApplication() {
    // Objects that other clients (the popper among them) hold would die with the program: the
    // user decides, and No keeps the program running.
    TMessageBoxExitQuestion question;
    if (!ComServer().CanTerminate(question)) {
        return;
    }
    QCoreApplication::exit(0);
}

TQVApplication::TQVApplication(int& argc, char** argv)
    : QApplication(argc, argv) {}

bool TQVApplication::notify(QObject* Receiver, QEvent* Event) {
    try {
        return QApplication::notify(Receiver, Event);
    } catch (...) {
        HandleApplicationException(std::current_exception());
        return false;
    }
}
