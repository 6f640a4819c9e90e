#include "app/QVShowConsoleRequest.h"

#include "platform/bus/BusNames.h"

#include <QDBusConnection>
#include <QDBusMessage>

bool RequestShowConsole(std::string& Error) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        Error = "no session bus: " + bus.lastError().message().toStdString();
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(AutomationBusName), QLatin1String(AutomationBusPath),
        QLatin1String(AutomationBusInterface), QStringLiteral("ShowConsole"));
    // The running instance owns the name; activation would start another one.
    call.setAutoStartService(false);
    const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        Error = reply.errorMessage().toStdString();
        return false;
    }
    return true;
}
