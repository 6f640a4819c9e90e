#include "platform/desktop/SignalQuit.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe from the signal handler to the GUI thread: [0] is read, [1] written.
int gPipe[2] = {-1, -1};

void OnSignalHandler(int Signal) {
    const int saved = errno;
    const char number = static_cast<char>(Signal);
    // A full pipe already holds a request to end; nothing more is needed.
    (void)!::write(gPipe[1], &number, 1);
    errno = saved;
}

} // namespace

TSignalQuit::TSignalQuit() {
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error("cannot make the signal pipe");
    }
    FNotifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] { OnSignal(); });
    struct sigaction action {};
    action.sa_handler = OnSignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals) {
        ::sigaction(signal, &action, nullptr);
    }
}

TSignalQuit::~TSignalQuit() {
    for (const int signal : kSignals) {
        ::signal(signal, SIG_DFL);
    }
    delete FNotifier;
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

void TSignalQuit::OnSignal() {
    char numbers[16];
    while (::read(gPipe[0], numbers, sizeof(numbers)) > 0) {
    }
    QCoreApplication::exit(0);
}
