#pragma once

#include "platform/WindowMessages.h"

// The window messages the console window handles, for the code that posts them.

// Notification-area icon events; wParam is the icon id, lParam the mouse event.
constexpr UINT WM_ICONNOTIFY = WM_USER + 1; // 1025
// Asks the window to end the application.
constexpr UINT WM_SHUTDOWN = WM_USER + 2; // 1026
