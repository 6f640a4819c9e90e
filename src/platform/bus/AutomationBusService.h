#pragma once

#include "platform/automation/ComPtr.h"
#include "platform/automation/Dispatch.h"

#include <QDBusConnection>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>

class TAutomationBusObjects;

// Other programs' access to the automation classes over a bus connection (the session bus).
//
// The service object at AutomationBusPath offers, in AutomationBusInterface:
//   CreateObject(s ProgID) -> o   a new object of the class, held for the calling client
//   ReleaseObject(o Path)         the client lets go of one of its objects
//   ShowConsole()                 shows the console window
// Each object's node offers its interface's members as methods named after them, with the bus
// types of the type information ([out] values and the result come back as out arguments; see
// BusValues.h). A member's failure is the error AutomationErrorException with the description
// as its message.
//
// An object belongs to the client that created it: other clients do not see it, and it is
// released when the client releases it or leaves the bus. Calls are carried out, one at a time,
// on a thread of the service, which reaches the objects through their apartment: every call on
// a factory-made object runs on the GUI thread.
class TAutomationBusService {
public:
    // Makes a new object of the class registered under ProgID; called on the service's thread.
    // Raises for an unknown class.
    using TCreateFunc = std::function<TComPtr<IDispatch>(const QString& ProgID)>;
    // Shows the console window; called on the application object's thread.
    using TShowConsoleFunc = std::function<void()>;

    TAutomationBusService(const QDBusConnection& Connection, TCreateFunc Create,
                          TShowConsoleFunc ShowConsole);
    // Stops the service.
    ~TAutomationBusService();
    TAutomationBusService(const TAutomationBusService&) = delete;
    TAutomationBusService& operator=(const TAutomationBusService&) = delete;

    // Registers the service object and takes the name AutomationBusName. Raises
    // std::runtime_error when the connection is not open, the path is taken or another client
    // owns the name.
    void Start();
    // Gives the name up, withdraws the objects' nodes and releases every object clients hold.
    // On the GUI apartment's thread it carries out queued calls while it waits for the
    // releases. Does nothing when the service is not started.
    void Stop();

    // The number of objects clients hold now.
    int ObjectCount() const;

private:
    QDBusConnection FConnection;
    QThread FThread;
    // Lives on FThread; deleted after the thread has ended.
    std::unique_ptr<TAutomationBusObjects> FObjects;
    bool FStarted = false;
};
