#pragma once

#include <QEvent>
#include <cstdint>

class QObject;

// Window messages: a number with two parameters, posted to a window by its handle from any
// thread and handled on the window's (GUI) thread.

using HWND = std::uintptr_t; // 0 names no window
using UINT = uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;

constexpr UINT WM_USER = 0x0400;

// The event that carries a posted message to the window object.
class TWindowMessageEvent : public QEvent {
public:
    TWindowMessageEvent(UINT Msg, WPARAM WParam, LPARAM LParam);
    static QEvent::Type EventType();

    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
};

// Gives a QObject a window handle. While the handle object lives, messages posted to the handle
// arrive at the target as TWindowMessageEvent; afterwards the handle names no window. Declare it
// as a member of the window class so that it is released before the QObject base is destroyed.
class TWindowHandle {
public:
    explicit TWindowHandle(QObject* Target);
    ~TWindowHandle();
    TWindowHandle(const TWindowHandle&) = delete;
    TWindowHandle& operator=(const TWindowHandle&) = delete;

    HWND Handle() const { return FHandle; }

private:
    HWND FHandle;
};

// Posts the message to the window and returns at once; false when the handle names no window.
bool PostMessage(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);

// The window object of a handle, or null when the handle names no window. Only the window's own
// thread may use the object.
QObject* WindowObject(HWND Wnd);
