#include "platform/scripthost/JScriptShims.h"

QString JScriptSnapshotCode() {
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

    // One record per object: its prototype, whether it takes new properties, and its own
    // properties (name -> descriptor, without a prototype so that nothing a script adds to
    // Object.prototype reads into it).
    var records = [];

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

    // Records every object reachable from the roots through prototypes, property values and
    // accessors: the global object, the built-ins and the set-up code's own globals.
    core.takeSnapshot = function () {
        var seen = new Set();
        // Built-ins that no global names: the prototypes of iterators and generators.
        var queue = [global, getPrototype([][Symbol.iterator]()), getPrototype(''[Symbol.iterator]()),
                     getPrototype(new Map()[Symbol.iterator]()),
                     getPrototype(new Set()[Symbol.iterator]()),
                     getPrototype(function* () {}), getPrototype((function* () {})())];
        records = [];
        while (queue.length > 0) {
            var object = queue.pop();
            if (!isObject(object) || seen.has(object)) continue;
            seen.add(object);
            var record = create(null);
            record.object = object;
            record.prototype = getPrototype(object);
            record.extensible = isExtensible(object);
            record.keys = ownKeys(object);
            record.properties = create(null);
            queue.push(record.prototype);
            for (var i = 0; i < record.keys.length; ++i) {
                var descriptor = getDescriptor(object, record.keys[i]);
                record.properties[record.keys[i]] = savedDescriptor(descriptor);
                queue.push(descriptor.value, descriptor.get, descriptor.set);
            }
            records[records.length] = record;
        }
        // Object.prototype first: until it is restored, what a script put there is seen by
        // every object.
        records.sort(function (a, b) {
            return (b.object === Object.prototype) - (a.object === Object.prototype);
        });
    };

    // Puts every recorded object back as it was: added properties deleted, changed and deleted
    // ones defined again, prototypes set back; then the set-up code's own state is cleared.
    // False when something could not be put back (a property that cannot be deleted or
    // redefined, an object that no longer takes properties).
    core.restoreSnapshot = function () {
        var restored = true;
        for (var r = 0; r < records.length; ++r) {
            var record = records[r], object = record.object, properties = record.properties;
            if (getPrototype(object) !== record.prototype &&
                !setPrototype(object, record.prototype)) {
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
        }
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
