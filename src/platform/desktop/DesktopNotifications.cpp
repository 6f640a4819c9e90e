#include "platform/desktop/DesktopNotifications.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
const QString DefaultAction = QStringLiteral("default");

} // namespace

TDesktopNotifications::TDesktopNotifications(QDBusConnection Bus)
    : FBus(std::move(Bus)) {
    FBus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                 SLOT(ActionInvoked(uint, QString)));
    FBus.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                 SLOT(NotificationClosed(uint, uint)));
}

void TDesktopNotifications::Show(uint64_t Owner, const QString& Title, const QString& Text,
                                 const QString& Icon, int32_t TimeoutMs,
                                 std::function<void()> OnActivated) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    const auto last = FLastOfOwner.find(Owner);
    const uint replaces = last == FLastOfOwner.end() ? 0 : last->second;
    const QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(uchar(1))}};
    call << QCoreApplication::applicationName() << replaces << Icon << Title << Text
         << QStringList{DefaultAction,
                        QCoreApplication::translate("TDesktopNotifications", "Open the console")}
         << hints << TimeoutMs;
    auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, Owner, OnActivated = std::move(OnActivated)](QDBusPendingCallWatcher* Call) {
                const QDBusPendingReply<uint> reply = *Call;
                Call->deleteLater();
                if (reply.isError()) {
                    return;
                }
                const uint id = reply.value();
                FLastOfOwner[Owner] = id;
                FActivations[id] = OnActivated;
            });
}

void TDesktopNotifications::ActionInvoked(uint Id, const QString& Key) {
    const auto it = FActivations.find(Id);
    if (it != FActivations.end() && Key == DefaultAction && it->second) {
        it->second();
    }
}

void TDesktopNotifications::NotificationClosed(uint Id, uint) {
    FActivations.erase(Id);
}
