#include "platform/scripthost/JScriptGlue.h"

#include "platform/scripthost/JScriptShims.h"

#include <QJSEngine>
#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace {

// The set-up code of every engine: a function of (bridge, global object) that guards the
// engine's known faults, adds the globals JScript scripts expect, and returns the core helpers
// the engine calls (wrap, addMembers, makeInterface, makeError, setPendingCall).
QString JScriptGlueCode() {
    return QStringLiteral(R"JS(
(function (bridge, global) {
    'use strict';
    var HANDLE = '__dispatchHandle__';
    var ARRAY = '__safeArrayHandle__';
    var slice = Array.prototype.slice;
    var hasOwn = Object.prototype.hasOwnProperty;
    var nativeExec = RegExp.prototype.exec;
    var errorTypes = { Error: Error, TypeError: TypeError, RangeError: RangeError,
                       SyntaxError: SyntaxError, ReferenceError: ReferenceError,
                       URIError: URIError };
    // The helpers handed to the engine and to the extras (core.extras once they are loaded).
    // core.resets: functions that clear the state the set-up code keeps between calls, run when
    // the engine is made ready for new code.
    var core = { extras: null, resets: [] };

    // The engine's own, taken before scripts can replace it.
    var defineProperty = Object.defineProperty;
    function hidden(object, name, value) {
        defineProperty(object, name, {
            value: value, writable: true, configurable: true, enumerable: false
        });
    }

    // A built-in function reached through call or apply with no arguments at all brings this
    // engine down (Object.prototype.toString.call(), Array.prototype.join.apply()); call and
    // apply therefore always pass their receiver on explicitly.
    var reflectApply = Reflect.apply;
    function notAFunction() {
        return makeError(-2146823286, 'Function expected', undefined, 'TypeError'); // 5002
    }
    hidden(Function.prototype, 'call', function call(thisArg) {
        if (typeof this !== 'function') throw notAFunction();
        return reflectApply(this, thisArg, reflectApply(slice, arguments, [1]));
    });
    hidden(Function.prototype, 'apply', function apply(thisArg, args) {
        if (typeof this !== 'function') throw notAFunction();
        if (args !== undefined && args !== null && (typeof args !== 'object' ||
                                                    typeof args.length !== 'number')) {
            throw makeError(-2146823260, 'Array or arguments object expected', undefined,
                            'TypeError'); // 5028
        }
        return reflectApply(this, thisArg, args === undefined || args === null ? [] : args);
    });

    // A function of the scripts gives its own text (the host tells each one where that is
    // in the code it was given; core.blocks holds that code by number).
    var functionToString = Function.prototype.toString;
    core.blocks = [];
    core.resets.push(function () { core.blocks = []; });
    function setSource(fn, block, start, length) {
        if (typeof fn === 'function') hidden(fn, '__source', [block, start, length]);
        return fn;
    }
    hidden(global, '__jscriptSource', setSource);
    hidden(global, '__jscriptSourced', setSource);
    hidden(Function.prototype, 'toString', function toString() {
        if (typeof this !== 'function') throw notAFunction();
        var place = hasOwn.call(this, '__source') ? this.__source : null;
        var code = place !== null ? core.blocks[place[0]] : undefined;
        return code !== undefined ? code.substr(place[1], place[2])
                                  : reflectApply(functionToString, this, []);
    });

    // Object.prototype.toString without a receiver answers as the language defines.
    var objectToString = Object.prototype.toString;
    hidden(Object.prototype, 'toString', function toString() {
        if (this === undefined) return '[object Undefined]';
        if (this === null) return '[object Null]';
        return reflectApply(objectToString, this, []);
    });

    // Errors carry a number and a description, as JScript's do: a number set on the error
    // (the Error constructors set it), else the number and text of the language's error that
    // the engine's own error stands for (the errors part of the set-up code knows them).
    function classified(error) {
        load('errors');
        return core.classify !== undefined
                   ? core.classify(error)
                   : { number: -2146823266, description: error.message }; // 5022
    }
    Object.defineProperty(Error.prototype, 'number', {
        get: function () {
            return hasOwn.call(this, '__number') ? this.__number : classified(this).number;
        },
        set: function (value) { hidden(this, '__number', value); },
        configurable: true, enumerable: false
    });
    // A caught error of the engine takes the language's number and text (see JScriptSource.h).
    hidden(global, '__jscriptCaught', function (error) {
        if (error instanceof errorTypes.Error && !hasOwn.call(error, '__number')) {
            var language = classified(error);
            error.message = language.description;
            error.number = language.number;
        }
    });
    Object.defineProperty(Error.prototype, 'description', {
        get: function () {
            return hasOwn.call(this, '__number') ? this.message : classified(this).description;
        },
        set: function (value) { this.message = value; },
        configurable: true, enumerable: false
    });

    function objectText() { return '[object]'; }

    // Automation objects: a proxy per object, its members found by name with letter case
    // ignored; functions for methods and properties with arguments, plain properties otherwise.
    // functions: the member functions, which scripts reach.
    function makeInterface(list) {
        var members = Object.create(null);
        var functions = [];
        list.forEach(function (entry) {
            var member = { name: entry[0], id: entry[1], isFunc: entry[2], canPut: entry[4] };
            if (member.isFunc) {
                member.fn = function () {
                    return bridge.call(this[HANDLE], member.id, 3, slice.call(arguments));
                };
                functions.push(member.fn);
            }
            members[entry[0].toLowerCase()] = member;
        });
        return { members: members, handler: null, functions: functions };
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
    core.resets.push(function () { wrappers = []; });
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
                defineProperty(global, member.name, {
                    get: function () { return object[member.name]; },
                    set: function (value) { object[member.name] = value; },
                    configurable: true, enumerable: false
                });
            }
        });
    }

    // An error with a number; kind names its type (TypeError, ...), Error when not given.
    function makeError(number, description, source, kind) {
        var error = new (errorTypes[kind] || errorTypes.Error)(description);
        error.number = number;
        hidden(error, 'source', source);
        return error;
    }

    // The target of an assignment to a member call, d.Item(k) = v, which the source rewriting
    // turns into __jscriptPut(d, 'Item', [k]).value = v: on an automation object it sets the
    // property with those arguments.
    hidden(global, '__jscriptPut', function (object, name, args) {
        return Object.create(null, { value: { set: function (value) {
            var h = object !== null && object !== undefined ? object[HANDLE] : undefined;
            if (typeof h !== 'number') {
                throw makeError(-2146823285, 'Cannot assign to a function result', undefined,
                                'ReferenceError'); // 5003
            }
            bridge.callByName(h, String(name), 4, args.concat([value]));
        } } });
    });

    hidden(global, 'ActiveXObject', function ActiveXObject(progId) {
        return bridge.create(String(progId));
    });
    // GetObject("", class) and GetObject(, class) create the class as ActiveXObject does (the
    // host reaches the running program's classes); objects named by a file cannot be had.
    hidden(global, 'GetObject', function GetObject(path, progId) {
        if (progId === undefined || (path !== undefined && path !== null && path !== '')) {
            throw makeError(-2146827859, "Automation server can't create object"); // 429
        }
        return bridge.create(String(progId));
    });

    // The rarer parts of the set-up code are compiled when a script first reaches one of their
    // names: each name starts as an accessor that loads its part, which puts the name's own
    // value in place. The values the parts replace are kept for them (core.native).
    var natives = new Map();
    function native(object, name) {
        var saved = natives.get(object);
        return saved === undefined ? undefined : saved[name];
    }
    function load(part) {
        bridge.loadModule(part);
    }
    var lazyNames = [];
    function lazy(object, names, part) {
        lazyNames.push([object, names]);
        var saved = natives.get(object);
        if (saved === undefined) {
            saved = Object.create(null);
            natives.set(object, saved);
        }
        names.forEach(function (name) {
            saved[name] = object[name];
            function getter() {
                load(part);
                var now = Object.getOwnPropertyDescriptor(object, name);
                // A part that failed to load leaves the value it would have replaced.
                if (now !== undefined && now.get === getter) hidden(object, name, saved[name]);
                return object[name];
            }
            Object.defineProperty(object, name, {
                get: getter,
                set: function (value) {
                    hidden(this === undefined || this === null ? object : Object(this), name, value);
                },
                configurable: true, enumerable: false
            });
        });
    }
    // The prototypes first: reaching them through the globals would load the parts.
    lazy(Number.prototype, ['toString', 'toLocaleString', 'valueOf', 'toFixed', 'toExponential',
                            'toPrecision'], 'errors');
    lazy(Boolean.prototype, ['toString', 'valueOf'], 'errors');
    lazy(String.prototype, ['anchor', 'big', 'blink', 'bold', 'fixed', 'fontcolor', 'fontsize',
                            'italics', 'link', 'small', 'strike', 'sub', 'sup', 'split', 'toString',
                            'valueOf'], 'strings');
    lazy(RegExp.prototype, ['exec', 'test', 'toString', 'compile'], 'strings');
    lazy(Date.prototype, ['toString', 'toUTCString', 'toGMTString', 'toDateString',
                          'toTimeString', 'getYear'], 'dates');
    lazy(global, ['Enumerator', 'VBArray', 'ScriptEngine', 'ScriptEngineMajorVersion',
                  'ScriptEngineMinorVersion', 'ScriptEngineBuildVersion', 'CollectGarbage'],
         'extras');
    lazy(global, ['Error', 'EvalError', 'RangeError', 'ReferenceError', 'SyntaxError', 'TypeError',
                  'URIError', 'Number', 'Boolean', 'encodeURI', 'encodeURIComponent', 'decodeURI',
                  'decodeURIComponent'], 'errors');
    lazy(global, ['String', 'RegExp'], 'strings');
    lazy(global, ['Date'], 'dates');
    lazy(global, ['__jscriptEnter', '__jscriptLeave'], 'calls');

    // The host runs a script function by evaluating a call of runPendingCall, so that an
    // error the function does not catch keeps the place where it was thrown, whatever was
    // thrown. setPendingCall names the function, its this and its arguments beforehand.
    var pending = null;
    core.resets.push(function () { pending = null; });
    function setPendingCall(fn, self, args) {
        pending = [fn, self, args];
    }
    hidden(global, '__jscriptRunPendingCall', function () {
        var call = pending;
        pending = null;
        return reflectApply(call[0], call[1], call[2]);
    });

    core.wrap = wrap;
    core.addMembers = addMembers;
    core.makeInterface = makeInterface;
    core.makeError = makeError;
    core.setPendingCall = setPendingCall;
    core.hidden = hidden;
    core.objectText = objectText;
    core.native = native;
    // The engine's own exec, for the set-up code's patterns.
    core.match = function (pattern, text) { return reflectApply(nativeExec, pattern, [text]); };
    core.load = load;
    // Once every part is loaded: reads each name that loads a part, which puts its own value
    // in place of the accessor.
    core.settle = function () {
        lazyNames.forEach(function (entry) {
            entry[1].forEach(function (name) { return entry[0][name]; });
        });
    };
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
        if (h === undefined) throw vbArrayExpected();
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
    function vbArrayExpected() {
        return makeError(-2146823275, 'VBArray expected', 'JScript runtime error', // 5013
                         'TypeError');
    }
    // The members of VBArray and Enumerator work on their own objects only.
    function member(proto, name, check, fn) {
        hidden(proto, name, function () {
            if (this instanceof check) return fn.apply(this, arguments);
            throw check === VBArray ? vbArrayExpected()
                : makeError(-2146823273, 'Enumerator object expected', 'JScript runtime error',
                            'TypeError'); // 5015
        });
    }
    member(VBArray.prototype, 'dimensions', VBArray, function () { return this._bounds.length; });
    member(VBArray.prototype, 'lbound', VBArray, function (d) { return bound(this, d, 0); });
    member(VBArray.prototype, 'ubound', VBArray, function (d) { return bound(this, d, 1); });
    member(VBArray.prototype, 'toArray', VBArray, function () { return this._items.slice(); });
    member(VBArray.prototype, 'getItem', VBArray, function () {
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
            throw makeError(-2146827837, 'Object not a collection', 'JScript runtime error'); // 451
        }
        hidden(this, '_items', items);
        hidden(this, '_index', 0);
    }
    member(Enumerator.prototype, 'atEnd', Enumerator, function () {
        return this._index >= this._items.length;
    });
    member(Enumerator.prototype, 'item', Enumerator, function () {
        return this._items[this._index];
    });
    member(Enumerator.prototype, 'moveFirst', Enumerator, function () { this._index = 0; });
    member(Enumerator.prototype, 'moveNext', Enumerator, function () {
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

QString TJsGlue::PendingCallScript() {
    return QStringLiteral("__jscriptRunPendingCall()");
}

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
    SetPendingCall = FCore.property(QStringLiteral("setPendingCall"));
}

bool TJsGlue::LoadExtras() {
    return LoadModule(QStringLiteral("extras"));
}

bool TJsGlue::LoadModule(const QString& Name) {
    struct TPart {
        const char* Name;
        QString (*Code)();
    };
    static constexpr TPart Parts[] = {
        {"extras", &JScriptGlueExtrasCode},   {"errors", &JScriptErrorsShimCode},
        {"strings", &JScriptStringsShimCode}, {"dates", &JScriptDatesShimCode},
        {"calls", &JScriptCallsShimCode},     {"snapshot", &JScriptSnapshotCode}};
    const auto part = std::find_if(std::begin(Parts), std::end(Parts),
                                   [&](const TPart& P) { return Name == QLatin1String(P.Name); });
    if (part == std::end(Parts)) {
        return false;
    }
    if (FLoaded.contains(Name)) {
        return FLoaded.value(Name);
    }
    // Counted as loaded from the start: a part that reaches its own names while it loads finds
    // the values it replaces.
    FLoaded.insert(Name, true);
    const QJSValue setUp = FJs.evaluate(part->Code(), QStringLiteral("jscript-host-") + Name);
    const QJSValue result = setUp.call({FJs.newQObject(FBridge), FJs.globalObject(), FCore});
    bool ok = !setUp.isError() && !result.isError();
    if (ok && Name == QLatin1String("extras")) {
        const QJSValue extras = FCore.property(QStringLiteral("extras"));
        MakeSafeArray = extras.property(QStringLiteral("makeSafeArray"));
        MethodByName = extras.property(QStringLiteral("methodByName"));
        ok = MakeSafeArray.isCallable() && MethodByName.isCallable();
    }
    FLoaded.insert(Name, ok);
    return ok;
}

void TJsGlue::TakeSnapshot() {
    for (const char* part : {"errors", "strings", "dates", "calls", "extras", "snapshot"}) {
        if (!LoadModule(QLatin1String(part))) {
            throw std::logic_error(std::string("The JScript engine's set-up failed in ") + part);
        }
    }
    for (const char* step : {"settle", "takeSnapshot"}) {
        const QJSValue result = FCore.property(QLatin1String(step)).call();
        if (result.isError()) {
            throw std::logic_error("The JScript engine's set-up failed: " +
                                   result.toString().toStdString());
        }
    }
}

bool TJsGlue::RestoreSnapshot() {
    const QJSValue restored = FCore.property(QStringLiteral("restoreSnapshot")).call();
    return restored.isBool() && restored.toBool();
}

bool TJsGlue::RecordObjects(const QJSValue& Objects) {
    return !FCore.property(QStringLiteral("recordObjects")).call({Objects}).isError();
}

QStringList TJsGlue::Declare(const QStringList& Names) {
    if (Names.isEmpty()) {
        return {};
    }
    const QJSValue added =
        FCore.property(QStringLiteral("declare")).call({FJs.toScriptValue(Names)});
    return added.isError() ? QStringList() : FJs.fromScriptValue<QStringList>(added);
}

void TJsGlue::Undeclare(const QStringList& Names) {
    if (!Names.isEmpty()) {
        FCore.property(QStringLiteral("undeclare")).call({FJs.toScriptValue(Names)});
    }
}

void TJsGlue::SetBlockText(int Number, const QString& Text) {
    FCore.property(QStringLiteral("blocks")).setProperty(static_cast<quint32>(Number), Text);
}

QJSValue TJsGlue::Throw(int32_t Number, const QString& Description, const QString& Source) {
    FJs.throwError(MakeError.call({Number, Description, Source}));
    return QJSValue(QJSValue::UndefinedValue);
}

QJSValue TJsGlue::ThrowSetUpFailure() {
    return Throw(E_FAIL, QStringLiteral("The JScript engine's set-up failed"),
                 JScriptRuntimeErrorSource());
}
