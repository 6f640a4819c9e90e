#pragma once

#include <QApplication>
#include <exception>
#include <functional>
#include <string>

// The application object of the GUI process and its application-wide exception handler.

// Receives the message of every exception that escapes an event handler, a window-message
// handler or a command of the GUI loop. Installed by the console window at creation; until then
// (and after it is removed with an empty function) the message goes to standard error. Called on
// the GUI thread.
using TApplicationExceptionHandler = std::function<void(const std::string& Message)>;
void SetApplicationExceptionHandler(TApplicationExceptionHandler Handler);

// Hands the exception Error to the installed handler; never raises.
void HandleApplicationException(std::exception_ptr Error) noexcept;

// The text that stands for an exception in the log: its message, unchanged.
std::string ExceptionMessage(std::exception_ptr Error);

// Runs Body and hands any exception it raises to the application exception handler; the GUI
// loop goes on.
template <class F>
void RunGuarded(F&& Body) noexcept {
    try {
        Body();
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
}

// Tells the GUI loop to end; the process ends after the console window is destroyed. While
// factory-made automation objects are alive the user is asked first, and No cancels.
void TerminateApplication();

// A QApplication whose event delivery hands escaping exceptions to the application exception
// handler instead of letting them leave the GUI loop.
class TQVApplication : public QApplication {
public:
    TQVApplication(int& argc, char** argv);
    bool notify(QObject* Receiver, QEvent* Event) override;
};
