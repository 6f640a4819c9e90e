#pragma once

#include "platform/automation/ComPtr.h"
#include "platform/automation/Dispatch.h"

#include <QString>
#include <cstdint>
#include <initializer_list>

// A typed client of a pop object reached through its dispatch interface, as a type-library
// import generates one: each member is invoked by its dispatch identifier from the type library,
// with its [out] text written back into ErrMsg and its result number returned. Works the same on
// the object itself and on a proxy to it from another thread. A failed call (the object raised,
// or the member is missing) raises EOleException or EOleSysError.
class TQVScreenPopClient {
public:
    // The ProgID the popper creates its pop objects by.
    static constexpr const char* ProgID = "QVScreenPopLib.TQVScreenPop";

    TQVScreenPopClient() = default;
    explicit TQVScreenPopClient(TComPtr<IDispatch> Object);
    // A new pop object made by its ProgID; raises when it cannot be created.
    static TQVScreenPopClient Create();

    explicit operator bool() const { return static_cast<bool>(FObject); }
    // Drops the reference to the object.
    void Release() { FObject.reset(); }

    int32_t InitializePop(const QString& ConfigFile, QString& ErrMsg);
    int32_t InitNewPop(QString& ErrMsg);
    int32_t AddKeyValue(const QString& Key, const QString& Value, QString& ErrMsg);
    int32_t Pop(const QString& Reason, QString& ErrMsg);

private:
    // Invokes member Id with In followed by the [out] text.
    int32_t Call(DISPID Id, std::initializer_list<QString> In, QString& ErrMsg);

    TComPtr<IDispatch> FObject;
};
