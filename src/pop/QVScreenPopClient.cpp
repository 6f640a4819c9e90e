#include "pop/QVScreenPopClient.h"

#include "platform/automation/AutoErrors.h"
#include "platform/automation/ComServer.h"
#include "platform/automation/Variant.h"
#include "pop/QVScreenPopLib_TLB.h"

#include <vector>

namespace {

// The dispatch identifier of a member of the pop object's interface.
DISPID MemberId(const char* Name) {
    return IQVScreenPopInfo.IdOfName(QString::fromLatin1(Name));
}

} // namespace

TQVScreenPopClient::TQVScreenPopClient(TComPtr<IDispatch> Object)
    : FObject(std::move(Object)) {}

TQVScreenPopClient TQVScreenPopClient::Create() {
    return TQVScreenPopClient(CreateOleObject(QString::fromLatin1(ProgID)));
}

int32_t TQVScreenPopClient::InitializePop(const QString& ConfigFile, QString& ErrMsg) {
    static const DISPID id = MemberId("InitializePop");
    return Call(id, {ConfigFile}, ErrMsg);
}

int32_t TQVScreenPopClient::InitNewPop(QString& ErrMsg) {
    static const DISPID id = MemberId("InitNewPop");
    return Call(id, {}, ErrMsg);
}

int32_t TQVScreenPopClient::AddKeyValue(const QString& Key, const QString& Value, QString& ErrMsg) {
    static const DISPID id = MemberId("AddKeyValue");
    return Call(id, {Key, Value}, ErrMsg);
}

int32_t TQVScreenPopClient::Pop(const QString& Reason, QString& ErrMsg) {
    static const DISPID id = MemberId("Pop");
    return Call(id, {Reason}, ErrMsg);
}

int32_t TQVScreenPopClient::Call(DISPID Id, std::initializer_list<QString> In, QString& ErrMsg) {
    if (!FObject) {
        throw EOleSysError(E_POINTER);
    }
    std::vector<Variant> args(In.begin(), In.end());
    args.emplace_back(); // the [out] text
    Variant result;
    TExcepInfo info;
    OleCheck(
        FObject->Invoke(Id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, &result, &info, nullptr),
        &info);
    ErrMsg = args.back().ToString();
    return result.ToInt32();
}
