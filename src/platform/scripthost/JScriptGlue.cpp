#include "platform/scripthost/JScriptGlue.h"

#include <QJSEngine>
#include <stdexcept>

namespace {

// The set-up code of every engine: a function of (bridge, global object) that guards the
// engine's known faults, adds the globals JScript scripts expect, and returns the core helpers
// the engine calls (wrap, addMembers, makeInterface, makeError, callFunction).
QString JScriptGlueCode() {
    return QStringLiteral(R"JS(
(function (bridge, global) {
    'use strict';
    var HANDLE = '__dispatchHandle__';
    var ARRAY = '__safeArrayHandle__';
    var slice = Array.prototype.slice;
    var hasOwn = Object.prototype.hasOwnProperty;
    // The helpers handed to the engine and to the extras (core.extras once they are loaded).
    var core = { extras: null };

    function hidden(object, name, value) {
        Object.defineProperty(object, name, {
            value: value, writable: true, configurable: true, enumerable: false
        });
    }

    // A built-in function reached through call or apply with no arguments at all brings this
    // engine down (Object.prototype.toString.call(), Array.prototype.join.apply()); call and
    // apply therefore always pass their receiver on explicitly.
    var reflectApply = Reflect.apply;
    hidden(Function.prototype, 'call', function call(thisArg) {
        return reflectApply(this, thisArg, reflectApply(slice, arguments, [1]));
    });
    hidden(Function.prototype, 'apply', function apply(thisArg, args) {
        return reflectApply(this, thisArg, args === undefined || args === null ? [] : args);
    });

    // Object.prototype.toString without a receiver answers as the language defines.
    var objectToString = Object.prototype.toString;
    hidden(Object.prototype, 'toString', function toString() {
        if (this === undefined) return '[object Undefined]';
        if (this === null) return '[object Null]';
        return reflectApply(objectToString, this, []);
    });

    // Errors carry a number and a description, as JScript's do.
    var defaultNumbers = {
        TypeError: -2146827850,      // 438 Object doesn't support this property or method
        ReferenceError: -2146823279, // 5009 Undefined identifier
        SyntaxError: -2146827286,    // 1002 Syntax error
        RangeError: -2146823264,     // 5024 Out of range
        URIError: -2146823263        // 5025 URI error
    };
    Object.defineProperty(Error.prototype, 'number', {
        get: function () {
            if (hasOwn.call(this, '__number')) return this.__number;
            var n = defaultNumbers[this.name];
            return n === undefined ? -2146823266 : n; // 5022 Exception thrown and not caught
        },
        set: function (value) { hidden(this, '__number', value); },
        configurable: true, enumerable: false
    });
    Object.defineProperty(Error.prototype, 'description', {
        get: function () { return this.message; },
        set: function (value) { this.message = value; },
        configurable: true, enumerable: false
    });

    function objectText() { return '[object]'; }

    // Automation objects: a proxy per object, its members found by name with letter case
    // ignored; functions for methods and properties with arguments, plain properties otherwise.
    function makeInterface(list) {
        var members = Object.create(null);
        list.forEach(function (entry) {
            var member = { name: entry[0], id: entry[1], isFunc: entry[2], canPut: entry[4] };
            if (member.isFunc) {
                member.fn = function () {
                    return bridge.call(this[HANDLE], member.id, 3, slice.call(arguments));
                };
            }
            members[entry[0].toLowerCase()] = member;
        });
        return { members: members, handler: null };
    }

    function handlerFor(iface) {
        if (iface.handler) return iface.handler;
        var members = iface.members;
        function find(name) {
            return typeof name === 'string' ? members[name.toLowerCase()] : undefined;
        }
        iface.handler = {
            get: function (target, name) {
                if (name === HANDLE) return target.h;
                var member = find(name);
                if (member === undefined) return name === 'toString' ? objectText : undefined;
                return member.isFunc ? member.fn : bridge.call(target.h, member.id, 2, []);
            },
            set: function (target, name, value) {
                var member = find(name);
                if (member === undefined || !member.canPut) {
                    throw new TypeError("Object doesn't support this property or method");
                }
                bridge.call(target.h, member.id, 4, [value]);
                return true;
            },
            has: function (target, name) { return name === HANDLE || find(name) !== undefined; },
            ownKeys: function () { return []; }
        };
        return iface.handler;
    }

    var wrappers = [];
    function wrap(h, iface) {
        var wrapper = wrappers[h];
        if (wrapper === undefined) {
            wrapper = new Proxy({ h: h }, iface === null ? core.extras.typelessHandler
                                                          : handlerFor(iface));
            wrappers[h] = wrapper;
        }
        return wrapper;
    }

    // The members of a named object as global names; a name taken already stays as it is.
    function addMembers(object, iface) {
        var members = iface.members;
        Object.keys(members).forEach(function (key) {
            var member = members[key];
            if (hasOwn.call(global, member.name)) return;
            if (member.isFunc) {
                hidden(global, member.name, function () {
                    return member.fn.apply(object, arguments);
                });
            } else {
                Object.defineProperty(global, member.name, {
                    get: function () { return object[member.name]; },
                    set: function (value) { object[member.name] = value; },
                    configurable: true, enumerable: false
                });
            }
        });
    }

    function makeError(number, description, source) {
        var error = new Error(description);
        error.number = number;
        hidden(error, 'source', source);
        return error;
    }

    hidden(global, 'ActiveXObject', function ActiveXObject(progId) {
        return bridge.create(String(progId));
    });

    // The rarer globals come with the extras, made when a script first reads one of them.
    ['Enumerator', 'VBArray', 'ScriptEngine', 'ScriptEngineMajorVersion',
     'ScriptEngineMinorVersion', 'ScriptEngineBuildVersion', 'CollectGarbage'].forEach(
        function (name) {
            Object.defineProperty(global, name, {
                get: function () { bridge.loadExtras(); return global[name]; },
                set: function (value) { hidden(global, name, value); },
                configurable: true, enumerable: false
            });
        });

    // Calls a function and reports how it ended, whatever it threw.
    function callFunction(fn, self, args) {
        try {
            return { ok: true, value: fn.apply(self, args) };
        } catch (e) {
            return { ok: false, error: e };
        }
    }

    core.wrap = wrap;
    core.addMembers = addMembers;
    core.makeInterface = makeInterface;
    core.makeError = makeError;
    core.callFunction = callFunction;
    core.hidden = hidden;
    core.objectText = objectText;
    return core;
})
)JS");
}

// The rarer part, compiled when first needed (compiling is the larger part of making an
// engine): a function of (bridge, global object, core) that adds typeless objects, arrays of
// variants, VBArray, Enumerator and the ScriptEngine functions, and stores its helpers
// (typelessHandler, methodByName, makeSafeArray) in core.extras.
QString JScriptGlueExtrasCode() {
    return QStringLiteral(R"JS(
(function (bridge, global, core) {
    'use strict';
    var HANDLE = '__dispatchHandle__';
    var ARRAY = '__safeArrayHandle__';
    var slice = Array.prototype.slice;
    var hidden = core.hidden;
    var makeError = core.makeError;
    var objectText = core.objectText;

    // Objects without type information: members looked up by name at each use.
    var typelessHandler = {
        get: function (target, name) {
            if (name === HANDLE) return target.h;
            if (typeof name !== 'string') return undefined;
            if (name === 'toString') return objectText;
            return bridge.getByName(target.h, name);
        },
        set: function (target, name, value) {
            bridge.callByName(target.h, String(name), 4, [value]);
            return true;
        }
    };

    function methodByName(h, name) {
        return function () { return bridge.callByName(h, name, 1, slice.call(arguments)); };
    }

    // Arrays of variants: opaque values that VBArray reads.
    function SafeArray() {}
    hidden(SafeArray.prototype, 'toString', function () { return '[object VBArray]'; });
    function makeSafeArray(h) {
        var value = Object.create(SafeArray.prototype);
        Object.defineProperty(value, ARRAY, { value: h });
        return Object.freeze(value);
    }

    function VBArray(value) {
        if (!(this instanceof VBArray)) return new VBArray(value);
        if (value instanceof VBArray) {
            this._bounds = value._bounds;
            this._items = value._items;
            return;
        }
        var h = value !== null && typeof value === 'object' ? value[ARRAY] : undefined;
        if (h === undefined) throw makeError(-2146823267, 'VBArray expected', 'JScript runtime error');
        var data = bridge.arrayData(h);
        this._bounds = data.bounds;
        this._items = data.items;
    }
    function bound(array, dimension, which) {
        var d = dimension === undefined ? 1 : dimension;
        if (d < 1 || d > array._bounds.length) {
            throw makeError(-2146828279, 'Subscript out of range', 'JScript runtime error');
        }
        return array._bounds[d - 1][which];
    }
    hidden(VBArray.prototype, 'dimensions', function () { return this._bounds.length; });
    hidden(VBArray.prototype, 'lbound', function (d) { return bound(this, d, 0); });
    hidden(VBArray.prototype, 'ubound', function (d) { return bound(this, d, 1); });
    hidden(VBArray.prototype, 'toArray', function () { return this._items.slice(); });
    hidden(VBArray.prototype, 'getItem', function () {
        var bounds = this._bounds;
        if (arguments.length !== bounds.length) {
            throw makeError(-2146828279, 'Subscript out of range', 'JScript runtime error');
        }
        var offset = 0, scale = 1;
        for (var i = 0; i < bounds.length; ++i) {
            var index = arguments[i];
            if (index < bounds[i][0] || index > bounds[i][1]) {
                throw makeError(-2146828279, 'Subscript out of range', 'JScript runtime error');
            }
            offset += (index - bounds[i][0]) * scale;
            scale *= bounds[i][1] - bounds[i][0] + 1;
        }
        return this._items[offset];
    });

    function Enumerator(collection) {
        if (!(this instanceof Enumerator)) return new Enumerator(collection);
        var items;
        if (collection === undefined || collection === null) {
            items = [];
        } else if (collection instanceof VBArray) {
            items = collection.toArray();
        } else if (Array.isArray(collection)) {
            items = collection.slice();
        } else if (typeof collection === 'object' && collection[ARRAY] !== undefined) {
            items = new VBArray(collection).toArray();
        } else if (typeof collection === 'object' && collection[HANDLE] !== undefined) {
            items = bridge.enumerate(collection[HANDLE]);
        } else {
            throw makeError(-2146827839, 'Object not a collection', 'JScript runtime error');
        }
        hidden(this, '_items', items);
        hidden(this, '_index', 0);
    }
    hidden(Enumerator.prototype, 'atEnd', function () { return this._index >= this._items.length; });
    hidden(Enumerator.prototype, 'item', function () { return this._items[this._index]; });
    hidden(Enumerator.prototype, 'moveFirst', function () { this._index = 0; });
    hidden(Enumerator.prototype, 'moveNext', function () {
        if (this._index < this._items.length) this._index++;
    });

    hidden(global, 'Enumerator', Enumerator);
    hidden(global, 'VBArray', VBArray);
    hidden(global, 'ScriptEngine', function ScriptEngine() { return 'JScript'; });
    hidden(global, 'ScriptEngineMajorVersion', function () { return 5; });
    hidden(global, 'ScriptEngineMinorVersion', function () { return 8; });
    hidden(global, 'ScriptEngineBuildVersion', function () { return 1; });
    hidden(global, 'CollectGarbage', function () {});

    core.extras = {
        typelessHandler: typelessHandler, methodByName: methodByName, makeSafeArray: makeSafeArray
    };
})
)JS");
}

} // namespace

QString JScriptRuntimeErrorSource() {
    return QStringLiteral("JScript runtime error");
}

TJsGlue::TJsGlue(QJSEngine& Js, QObject* Bridge)
    : FJs(Js)
    , FBridge(Bridge) {
    const QJSValue bridge = FJs.newQObject(FBridge);
    QJSEngine::setObjectOwnership(FBridge, QJSEngine::CppOwnership);
    const QJSValue setUp = FJs.evaluate(JScriptGlueCode(), QStringLiteral("jscript-host"));
    FCore = setUp.call({bridge, FJs.globalObject()});
    if (setUp.isError() || FCore.isError() || !FCore.isObject()) {
        throw std::logic_error("The JScript engine's set-up failed: " +
                               (setUp.isError() ? setUp : FCore).toString().toStdString());
    }
    Wrap = FCore.property(QStringLiteral("wrap"));
    AddMembers = FCore.property(QStringLiteral("addMembers"));
    MakeInterface = FCore.property(QStringLiteral("makeInterface"));
    MakeError = FCore.property(QStringLiteral("makeError"));
    CallFunction = FCore.property(QStringLiteral("callFunction"));
}

bool TJsGlue::LoadExtras() {
    if (MakeSafeArray.isCallable()) {
        return true;
    }
    const QJSValue setUp =
        FJs.evaluate(JScriptGlueExtrasCode(), QStringLiteral("jscript-host-extras"));
    const QJSValue result = setUp.call({FJs.newQObject(FBridge), FJs.globalObject(), FCore});
    const QJSValue extras = FCore.property(QStringLiteral("extras"));
    if (setUp.isError() || result.isError() || !extras.isObject()) {
        return false;
    }
    MakeSafeArray = extras.property(QStringLiteral("makeSafeArray"));
    MethodByName = extras.property(QStringLiteral("methodByName"));
    return MakeSafeArray.isCallable() && MethodByName.isCallable();
}

QJSValue TJsGlue::Throw(int32_t Number, const QString& Description, const QString& Source) {
    FJs.throwError(MakeError.call({Number, Description, Source}));
    return QJSValue(QJSValue::UndefinedValue);
}

QJSValue TJsGlue::ThrowSetUpFailure() {
    return Throw(E_FAIL, QStringLiteral("The JScript engine's set-up failed"),
                 JScriptRuntimeErrorSource());
}
