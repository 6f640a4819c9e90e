/*
 * Answers lookups over a type library's constant tables: a member's argument count and result
 * type, the member reached by a name or by a dispatch identifier with call flags, a class's ProgID
 * and a GUID's text. Each lookup scans linearly and returns the first match, so table order
 * decides between members that share a name or identifier.
 */
#include "platform/automation/TypeInfo.h"

size_t TMemberInfo::ArgCount() const {
    // Three parameters whose last is [out, retval] give 2 arguments; the retval is the result.
    return !Params.empty() && Params.back().IsRetval() ? Params.size() - 1 : Params.size();
}

VARTYPE TMemberInfo::ResultType() const {
    return !Params.empty() && Params.back().IsRetval() ? Params.back().Type : VT_EMPTY;
}

bool TMemberInfo::Accepts(uint16_t Flags) const {
    switch (Kind) {
    case TMemberKind::Method:
        return (Flags & DISPATCH_METHOD) != 0;
    case TMemberKind::PropertyGet:
        return (Flags & DISPATCH_PROPERTYGET) != 0;
    case TMemberKind::PropertyPut:
        return (Flags & DISPATCH_PROPERTYPUT) != 0;
    }
    return false;
}

DISPID TInterfaceInfo::IdOfName(const QString& Name) const {
    for (const TMemberInfo& member : Members) {
        // When members share a name, the first in table order supplies the identifier; FindMember
        // then chooses among that identifier's members by the call's flags.
        if (Name.compare(QLatin1String(member.Name), Qt::CaseInsensitive) == 0) {
            return member.DispId;
        }
    }
    return DISPID_UNKNOWN;
}

const TMemberInfo* TInterfaceInfo::FindMember(DISPID DispId, uint16_t Flags) const {
    for (const TMemberInfo& member : Members) {
        if (member.DispId == DispId && member.Accepts(Flags)) {
            return &member;
        }
    }
    return nullptr;
}

bool TInterfaceInfo::HasDispId(DISPID DispId) const {
    for (const TMemberInfo& member : Members) {
        if (member.DispId == DispId) {
            return true;
        }
    }
    return false;
}

QString TCoClassInfo::ProgID() const {
    return QLatin1String(Library->Name) + QLatin1Char('.') + QLatin1String(Name);
}

QString GUIDToString(const GUID& Value) {
    QString text = QStringLiteral("{%1-%2-%3-")
                       .arg(Value.Data1, 8, 16, QLatin1Char('0'))
                       .arg(Value.Data2, 4, 16, QLatin1Char('0'))
                       .arg(Value.Data3, 4, 16, QLatin1Char('0'));
    // A hyphen after the first two of Data4's bytes splits them into the 4-digit and 12-digit
    // groups.
    for (int i = 0; i < 8; ++i) {
        if (i == 2) {
            text += QLatin1Char('-');
        }
        text += QStringLiteral("%1").arg(Value.Data4[i], 2, 16, QLatin1Char('0'));
    }
    return (text + QLatin1Char('}')).toUpper();
}
