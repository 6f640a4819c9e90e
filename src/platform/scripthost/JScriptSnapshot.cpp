/*
 * Supplies the text of a script function that, given the bridge, the global object and the core
 * helpers, adds helpers to core that record the engine and put it back between scripts.
 * takeSnapshot first wraps the built-in functions that change an object's shape so that they raise
 * a shared flag when their target is recorded. It then walks from the global object and the
 * iterator and generator prototypes through prototypes, property values and accessors, storing
 * each object's prototype, extensibility and own descriptors. recordObjects adds to that record,
 * and restoreSnapshot puts back each object that the flag or a quick comparison shows may differ,
 * then runs core.resets; declare and undeclare keep global names deletable.
 */
#include "platform/scripthost/JScriptShims.h"

// The returned text is an expression for a function, to be called with (bridge, global, core).
// core.resets is read at that call, so it must already be an array of functions; functions pushed
// onto that same array later are still run by restoreSnapshot, but a new array assigned to
// core.resets is not. The Reflect and Object functions are taken at that call too, so a script
// that later replaces them does not change how recording and restoring work.
QString JScriptSnapshotCode() {
    // restoreSnapshot treats index 0 as Object.prototype, which the sort in takeSnapshot puts
    // first, and always restores it in full. For any other object the quick check compares its
    // prototype, its extensibility, its own keys in order, each data value by Object.is (NaN
    // matches NaN, but 0 and -0 differ) and each accessor's descriptor. For example, after a
    // script runs Math.foo = 1, Math's key count differs, so restore deletes foo, which has no
    // saved descriptor. recordObjects copies its argument with slice because recordFrom pops from
    // the list it is given.
    return QStringLiteral(R"JS(
(function (bridge, global, core) {
    'use strict';
    // Everything here is taken before any script runs: a script may replace any of it later.
    var reflectApply = Reflect.apply;
    var ownKeys = Reflect.ownKeys;
    var getDescriptor = Reflect.getOwnPropertyDescriptor;
    var define = Reflect.defineProperty;
    var remove = Reflect.deleteProperty;
    var getPrototype = Reflect.getPrototypeOf;
    var setPrototype = Reflect.setPrototypeOf;
    var isExtensible = Reflect.isExtensible;
    var hasOwn = Object.prototype.hasOwnProperty;
    var create = Object.create;
    var same = Object.is;
    var resets = core.resets;

    var setHas = Set.prototype.has;

    // One record per object: its prototype, whether it takes new properties, and its own
    // properties (name -> descriptor, without a prototype so that nothing a script adds to
    // Object.prototype reads into it; and the data values and accessors in lists, for the quick
    // check).
    var records = [];
    var recorded = new Set();
    // Set when a script may have changed the shape of a recorded object (the attributes of a
    // property, a prototype, whether it takes properties): the quick check cannot see that.
    var reshaped = false;

    function isObject(value) {
        return value !== null && (typeof value === 'object' || typeof value === 'function');
    }
    function savedDescriptor(descriptor) {
        var saved = create(null);
        if (reflectApply(hasOwn, descriptor, ['value'])) {
            saved.value = descriptor.value;
            saved.writable = descriptor.writable;
        } else {
            saved.get = descriptor.get;
            saved.set = descriptor.set;
        }
        saved.enumerable = descriptor.enumerable;
        saved.configurable = descriptor.configurable;
        return saved;
    }
    function unchanged(descriptor, saved) {
        if (descriptor === undefined || descriptor.enumerable !== saved.enumerable ||
            descriptor.configurable !== saved.configurable) {
            return false;
        }
        if ('writable' in saved) {
            return reflectApply(hasOwn, descriptor, ['value']) && same(descriptor.value, saved.value)
                && descriptor.writable === saved.writable;
        }
        return !reflectApply(hasOwn, descriptor, ['value']) && descriptor.get === saved.get &&
               descriptor.set === saved.set;
    }

    // The functions that change the shape of an object note it when the object is a recorded
    // one; they are otherwise the engine's own.
    function noteReshaping(target) {
        if (!reshaped && isObject(target) && reflectApply(setHas, recorded, [target])) {
            reshaped = true;
        }
    }
    function guard(object, name, targetIsThis) {
        var original = object[name];
        if (typeof original !== 'function') return;
        var wrapper = function () {
            noteReshaping(targetIsThis ? this : arguments[0]);
            return reflectApply(original, this, arguments);
        };
        define(wrapper, 'name', getDescriptor(original, 'name'));
        define(wrapper, 'length', getDescriptor(original, 'length'));
        var descriptor = getDescriptor(object, name);
        descriptor.value = wrapper;
        define(object, name, descriptor);
    }
    function guardShapeChanges() {
        ['defineProperty', 'defineProperties', 'freeze', 'seal', 'preventExtensions',
         'setPrototypeOf'].forEach(function (name) { guard(Object, name, false); });
        ['defineProperty', 'preventExtensions', 'setPrototypeOf'].forEach(function (name) {
            guard(Reflect, name, false);
        });
        ['__defineGetter__', '__defineSetter__'].forEach(function (name) {
            guard(Object.prototype, name, true);
        });
        var proto = getDescriptor(Object.prototype, '__proto__');
        if (proto !== undefined && typeof proto.set === 'function') {
            var setter = proto.set;
            proto.set = function (value) {
                noteReshaping(this);
                return reflectApply(setter, this, [value]);
            };
            define(Object.prototype, '__proto__', proto);
        }
    }

    // Records every object reachable from the objects in queue through prototypes, property
    // values and accessors that is not recorded yet.
    function recordFrom(queue) {
        while (queue.length > 0) {
            var object = queue.pop();
            if (!isObject(object) || recorded.has(object)) continue;
            recorded.add(object);
            // Its properties are all its own: nothing a script does reads into it.
            var record = {};
            record.object = object;
            record.prototype = getPrototype(object);
            record.extensible = isExtensible(object);
            record.keys = ownKeys(object);
            record.properties = create(null);
            record.dataKeys = [];
            record.dataValues = [];
            record.accessorKeys = [];
            queue.push(record.prototype);
            for (var i = 0; i < record.keys.length; ++i) {
                var key = record.keys[i];
                var descriptor = getDescriptor(object, key);
                var saved = savedDescriptor(descriptor);
                record.properties[key] = saved;
                if ('writable' in saved) {
                    record.dataKeys.push(key);
                    record.dataValues.push(saved.value);
                } else {
                    record.accessorKeys.push(key);
                }
                queue.push(descriptor.value, descriptor.get, descriptor.set);
            }
            records[records.length] = record;
        }
    }

    // Records the global object, the built-ins and the set-up code's own globals.
    core.takeSnapshot = function () {
        guardShapeChanges();
        records = [];
        recorded = new Set();
        // Built-ins that no global names: the prototypes of iterators and generators.
        recordFrom([global, getPrototype([][Symbol.iterator]()),
                    getPrototype(''[Symbol.iterator]()),
                    getPrototype(new Map()[Symbol.iterator]()),
                    getPrototype(new Set()[Symbol.iterator]()), getPrototype(function* () {}),
                    getPrototype((function* () {})())]);
        // Object.prototype first: until it is restored, what a script put there is seen by
        // every object.
        records.sort(function (a, b) {
            return (b.object === Object.prototype) - (a.object === Object.prototype);
        });
        reshaped = false;
    };

    // Whether the record's object looks as recorded, by the checks that need no descriptor of
    // a data property: with no shape change noted and the same own keys in the same order, a
    // data property has its attributes (one deleted and assigned again keeps its place, and is
    // found when its value differs), and reading it runs no script code.
    function looksUnchanged(record) {
        var object = record.object, keys = ownKeys(object), saved = record.keys;
        if (getPrototype(object) !== record.prototype ||
            isExtensible(object) !== record.extensible || keys.length !== saved.length) {
            return false;
        }
        for (var n = 0; n < keys.length; ++n) {
            if (keys[n] !== saved[n]) return false;
        }
        var values = record.dataValues;
        keys = record.dataKeys;
        for (var i = 0; i < keys.length; ++i) {
            if (!same(object[keys[i]], values[i])) return false;
        }
        keys = record.accessorKeys;
        for (var k = 0; k < keys.length; ++k) {
            if (!unchanged(getDescriptor(object, keys[k]), record.properties[keys[k]])) {
                return false;
            }
        }
        return true;
    }

    // Records objects that the set-up code keeps for later code (and their prototypes and
    // properties), as they are now: only while no script has run since the last restore.
    core.recordObjects = function (objects) {
        recordFrom(objects.slice());
    };

    // Puts the record's object back; false when something could not be put back.
    function restore(record) {
        var restored = true, object = record.object, properties = record.properties;
        if (getPrototype(object) !== record.prototype && !setPrototype(object, record.prototype)) {
            restored = false;
        }
        if (isExtensible(object) !== record.extensible) restored = false;
        var keys = ownKeys(object), kept = 0;
        for (var i = 0; i < keys.length; ++i) {
            var key = keys[i], saved = properties[key];
            if (saved === undefined) {
                if (!remove(object, key)) restored = false;
                continue;
            }
            ++kept;
            if (!unchanged(getDescriptor(object, key), saved) && !define(object, key, saved)) {
                restored = false;
            }
        }
        if (kept !== record.keys.length) {
            for (var k = 0; k < record.keys.length; ++k) {
                var name = record.keys[k];
                if (getDescriptor(object, name) === undefined &&
                    !define(object, name, properties[name])) {
                    restored = false;
                }
            }
        }
        return restored;
    }

    // Puts every recorded object back as it was: added properties deleted, changed and deleted
    // ones defined again, prototypes set back; then the set-up code's own state is cleared.
    // False when something could not be put back (a property that cannot be deleted or
    // redefined, an object that no longer takes properties).
    core.restoreSnapshot = function () {
        var restored = true;
        // Object.prototype, first, is always restored in full: the quick check of the others
        // reads properties through it.
        for (var r = 0; r < records.length; ++r) {
            var record = records[r];
            if ((reshaped || r === 0 || !looksUnchanged(record)) && !restore(record)) {
                restored = false;
            }
        }
        reshaped = false;
        for (var j = 0; j < resets.length; ++j) resets[j]();
        return restored;
    };

    // The global variables and functions that code is about to declare, defined beforehand as
    // deletable properties (the engine keeps a property that exists, where it would otherwise
    // make one that cannot be deleted). Returns the names defined here.
    core.declare = function (names) {
        var added = [];
        for (var i = 0; i < names.length; ++i) {
            if (reflectApply(hasOwn, global, [names[i]])) continue;
            var descriptor = create(null);
            descriptor.value = undefined;
            descriptor.writable = true;
            descriptor.enumerable = true;
            descriptor.configurable = true;
            if (define(global, names[i], descriptor)) added[added.length] = names[i];
        }
        return added;
    };
    core.undeclare = function (names) {
        for (var i = 0; i < names.length; ++i) remove(global, names[i]);
    };
})
)JS");
}
