#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>

// Notices through the desktop's notification service (the freedesktop Notifications interface
// on the session bus), for desktops without a notification area. Each notice offers the default
// action; choosing it (clicking the notice) calls the notice's OnActivated. A notice replaces the
// one shown before it for the same owner. Nothing waits for the service: a missing service or a
// failed call leaves the notice unshown. GUI thread only.
class TDesktopNotifications : public QObject {
    Q_OBJECT

public:
    explicit TDesktopNotifications(QDBusConnection Bus);

    // Icon is a freedesktop icon name ("dialog-information"); TimeoutMs as the service takes it.
    // Owner tells the notices of one icon apart, so that a notice replaces its owner's last one.
    void Show(uint64_t Owner, const QString& Title, const QString& Text, const QString& Icon,
              int32_t TimeoutMs, std::function<void()> OnActivated);

private slots:
    void ActionInvoked(uint Id, const QString& Key);
    void NotificationClosed(uint Id, uint Reason);

private:
    QDBusConnection FBus;
    // The shown notices by the service's id, and the last id of each owner.
    std::map<uint, std::function<void()>> FActivations;
    std::map<uint64_t, uint> FLastOfOwner;
};
