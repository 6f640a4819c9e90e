#pragma once

#include "platform/WindowMessages.h"

#include <QDBusConnection>
#include <QIcon>
#include <QString>
#include <QSystemTrayIcon>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// The notification-area icon: a record of the icon's fields with the limits of the shell's
// record, and one call that adds, changes or removes an icon. Mouse events on the icon reach the
// owning window as its callback message, with the icon id as first and the mouse message as
// second parameter.

using DWORD = uint32_t;

constexpr DWORD NIM_ADD = 0;
constexpr DWORD NIM_MODIFY = 1;
constexpr DWORD NIM_DELETE = 2;

// Which fields of the record a request carries.
constexpr UINT NIF_MESSAGE = 0x01;
constexpr UINT NIF_ICON = 0x02;
constexpr UINT NIF_TIP = 0x04;
constexpr UINT NIF_INFO = 0x10;

// Icon kinds of a balloon.
constexpr DWORD NIIF_NONE = 0;
constexpr DWORD NIIF_INFO = 1;
constexpr DWORD NIIF_WARNING = 2;
constexpr DWORD NIIF_ERROR = 3;

// Mouse messages delivered through the callback message.
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203; // 515
constexpr UINT WM_RBUTTONUP = 0x0205;     // 517
constexpr UINT WM_MBUTTONUP = 0x0208;
// The user clicked the icon's balloon (or the notice that stood in for it).
constexpr UINT NIN_BALLOONUSERCLICK = WM_USER + 5; // 1029

struct TNotifyIconData {
    HWND Wnd = 0;
    UINT uID = 0;
    UINT uFlags = 0;
    UINT uCallbackMessage = 0;
    QIcon hIcon;
    char16_t szTip[128] = {};      // at most 127 characters
    char16_t szInfo[256] = {};     // at most 255 characters
    UINT uTimeout = 0;             // milliseconds
    char16_t szInfoTitle[64] = {}; // at most 63 characters
    DWORD dwInfoFlags = 0;
};

// Copies Text into a fixed field, cut to the field's size less its terminating zero. A cut never
// splits a character made of two UTF-16 units.
void CopyToField(char16_t* Dest, std::size_t Size, const QString& Text);
template <std::size_t N>
void StrPLCopy(char16_t (&Dest)[N], const QString& Text) {
    CopyToField(Dest, N, Text);
}
// The text held in a field, up to its terminating zero.
QString FieldText(const char16_t* Field);

// The mouse message for an activation of a tray icon: 515 for a double click, 517 for the
// context request (right click), 514 for a single click, 520 for a middle click, 0 otherwise.
UINT TrayMouseMessage(QSystemTrayIcon::ActivationReason Reason);

// The notification area that carries out icon requests. Called on the GUI thread only.
class ITrayArea {
public:
    virtual ~ITrayArea() = default;
    // Each returns false when the request cannot be carried out (an icon added twice, a change
    // to an icon that does not exist).
    virtual bool Add(const TNotifyIconData& Data) = 0;
    virtual bool Modify(const TNotifyIconData& Data) = 0;
    virtual bool Delete(const TNotifyIconData& Data) = 0;
};

// The desktop's notification area. Balloons show on the icon where the desktop has a notification
// area (TrayAvailable, by default asked of the desktop at each balloon); elsewhere they go to the
// desktop's notification service on Bus (by default the session bus). A click on either reaches
// the owning window as its callback message with NIN_BALLOONUSERCLICK.
std::unique_ptr<ITrayArea> MakeDesktopTrayArea(std::function<bool()> TrayAvailable = {},
                                               std::optional<QDBusConnection> Bus = {});

// Replaces the notification area that requests go to and returns the one before (null while the
// default one was never made). Called on the GUI thread; tests put a recording area in place.
std::unique_ptr<ITrayArea> SetTrayArea(std::unique_ptr<ITrayArea> Area);

// Carries out an icon request: at once when called on the GUI thread, returning the area's
// result; from any other thread it hands a copy of the record to the GUI thread, returns true and
// never waits. False for an unknown Message or when no application object exists.
bool Shell_NotifyIcon(DWORD Message, const TNotifyIconData& Data);
