#pragma once

#include <string>

// A second process started without any argument (from the desktop's menu) asks the running
// instance to show its console window, since a desktop without a notification area leaves the
// user no other way to it.

// Asks the running instance over the session bus to show its console window. Never starts an
// instance and never fails outward: returns false, with Error saying why, when the request did
// not reach it.
bool RequestShowConsole(std::string& Error);
