#pragma once

#include <QObject>

class QSocketNotifier;

// Ends the GUI loop the orderly way, with exit code 0, when the process receives SIGTERM, SIGINT
// or SIGHUP. The signal handler only writes the signal's number to a pipe; the GUI thread reads
// it between two events, so a pop that runs in the script host finishes (or times out) first and
// the program then takes its pop road down as at any other end. One object per process, made on
// the GUI thread after the application object.
class TSignalQuit : public QObject {
public:
    TSignalQuit();
    ~TSignalQuit() override;
    TSignalQuit(const TSignalQuit&) = delete;
    TSignalQuit& operator=(const TSignalQuit&) = delete;

private:
    void OnSignal();

    QSocketNotifier* FNotifier = nullptr;
};
