/*
 * Maps a ProgID, with surrounding white space trimmed and letter case ignored, to the factory of
 * one of three host classes; for example, " wscript.shell " creates a shell object.
 */
#include "platform/scripthost/HostClasses.h"

TComPtr<IDispatch> CreateHostObject(const QString& ProgID) {
    struct TEntry {
        const char* ProgID;
        TComPtr<IDispatch> (*Create)();
    };
    static constexpr TEntry catalogue[] = {
        {"Scripting.Dictionary", &CreateDictionary},
        {"WScript.Shell", &CreateShell},
        {"Scripting.FileSystemObject", &CreateFileSystemObject},
    };
    for (const TEntry& entry : catalogue) {
        if (ProgID.trimmed().compare(QLatin1String(entry.ProgID), Qt::CaseInsensitive) == 0) {
            return entry.Create();
        }
    }
    return nullptr;
}
