#pragma once

// The program's names on the session bus.

// The well-known name the running instance owns, and the one bus activation asks for.
inline constexpr const char* AutomationBusName = "com.quorvel.QVScreenPop";
// The service object: creates objects by ProgID, releases them, shows the console window.
inline constexpr const char* AutomationBusPath = "/com/quorvel/QVScreenPop";
inline constexpr const char* AutomationBusInterface = "com.quorvel.QVScreenPop.Automation";
// Objects made for clients live below this path, one numbered node each.
inline constexpr const char* AutomationObjectsPath = "/com/quorvel/QVScreenPop/objects";
// An object's members form the interface of this prefix and its interface's name in the type
// library ("com.quorvel.QVScreenPopLib.IQVScreenPop").
inline constexpr const char* AutomationObjectInterfacePrefix = "com.quorvel.QVScreenPopLib.";

// Error names of failed calls.
// The member raised: the message is the error's description.
inline constexpr const char* AutomationErrorException = "com.quorvel.QVScreenPop.Error.Exception";
// Any other failure of the automation layer (unknown class, disconnected object, bad value).
inline constexpr const char* AutomationErrorFailed = "com.quorvel.QVScreenPop.Error.Failed";
