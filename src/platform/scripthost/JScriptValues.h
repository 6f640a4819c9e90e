#pragma once

#include "platform/automation/Dispatch.h"
#include "platform/automation/Variant.h"

#include <QJSValue>
#include <optional>
#include <span>
#include <vector>

class QJSEngine;

// Values between automation and scripts: variants become script values and back. Objects and
// arrays of variants are left to the engine's bridge to automation objects.

// What the conversion asks of the bridge.
class IJsObjectSide {
public:
    // The script value of the automation object Object (not null).
    virtual QJSValue ObjectToJs(IDispatch* Object) = 0;
    // The script value of an array of variants.
    virtual QJSValue ArrayToJs(const TVarArray& Array) = 0;
    // The variant that Value stands for when it is the script value of an automation object or
    // of an array of variants; no value for any other script value.
    virtual std::optional<Variant> AutomationValueOf(const QJSValue& Value) = 0;
    // An automation object that stands for the script object Value.
    virtual Variant ScriptObjectToAutomation(const QJSValue& Value) = 0;

protected:
    ~IJsObjectSide() = default;
};

// Converts values in one engine.
class TJsValues {
public:
    TJsValues(QJSEngine& Js, IJsObjectSide& Objects)
        : FJs(Js)
        , FObjects(Objects) {}

    // Empty is undefined, Null null, numbers and Booleans the script's, a date the script's
    // date in local time, a missing argument undefined, another error value its code; objects
    // and arrays of variants become what the bridge makes of them; anything else is text.
    QJSValue ToJs(const Variant& Value);
    // Whole numbers in the range of a Long (other than -0) become Longs, other numbers
    // Doubles; the bridge's objects and arrays what they stand for; other script arrays
    // one-dimensional arrays of variants; other script objects the bridge's automation faces.
    Variant FromJs(const QJSValue& Value);
    // A script array of Values, each converted.
    QJSValue ToJsArray(std::span<const Variant> Values);
    // The elements of the script array Values, each converted.
    std::vector<Variant> FromJsArray(const QJSValue& Values);

private:
    QJSEngine& FJs;
    IJsObjectSide& FObjects;
};
