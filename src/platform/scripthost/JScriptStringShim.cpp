/*
 * Supplies, as text, a script that evaluates to a function of bridge, global and core, which
 * reshapes the engine's String and RegExp so they behave as the comments inside describe. The
 * function takes its helpers from core: hidden installs each replacement, native reaches the
 * engine's own methods, load reaches the errors part that raise uses, and resets receives a step
 * that empties the constructor's last-match record. The engine's exec and split are taken through
 * native at the top, before exec is replaced on the prototype. Because of that, split and the
 * reset step run on the engine's matcher, not on the shim's exec.
 */
#include "platform/scripthost/JScriptShims.h"

// Returns the same text on every call, and nothing takes effect until the caller evaluates it and
// calls the resulting function. Inside, test calls the shim's own exec rather than this.exec, so
// it keeps the lastIndex rules even if exec is replaced again later. The HTML methods put an
// attribute value in without escaping it, so 'x'.fontcolor('red') gives <FONT
// COLOR="red">x</FONT>. toString and valueOf raise 5005 for anything that is not a String object
// or text, even an object that merely inherits from String.prototype.
QString JScriptStringsShimCode() {
    return QStringLiteral(R"JS(
(function (bridge, global, core) {
    'use strict';
    var hidden = core.hidden;
    var native = core.native;
    var reflectApply = Reflect.apply;
    var objectToString = Object.prototype.toString;
    var NativeRegExp = native(global, 'RegExp');
    var nativeExec = native(RegExp.prototype, 'exec');
    var nativeSplit = native(String.prototype, 'split');
    hidden(global, 'String', native(global, 'String'));
    hidden(global, 'RegExp', NativeRegExp);

    function load(part) { core.load(part); return core; }
    function raise(number, text) { return load('errors').raise(number, text); }
    function kindOf(value) { return reflectApply(objectToString, value, []); }
    function named(name, fn) {
        Object.defineProperty(fn, 'name', { value: name });
        return fn;
    }
    // The text of this, which must not be null or undefined.
    function textOf(self) {
        if (self === undefined || self === null) throw raise(5007, 'Object expected');
        return String(self);
    }

    // The HTML methods wrap the text in upper-case tags, attribute values as given.
    [['anchor', 'A', 'NAME'], ['big', 'BIG'], ['blink', 'BLINK'], ['bold', 'B'], ['fixed', 'TT'],
     ['fontcolor', 'FONT', 'COLOR'], ['fontsize', 'FONT', 'SIZE'], ['italics', 'I'],
     ['link', 'A', 'HREF'], ['small', 'SMALL'], ['strike', 'STRIKE'], ['sub', 'SUB'],
     ['sup', 'SUP']].forEach(function (entry) {
        var tag = entry[1], attribute = entry[2];
        hidden(String.prototype, entry[0], named(entry[0], function (value) {
            var text = textOf(this);
            var open = attribute === undefined ? '<' + tag + '>'
                                               : '<' + tag + ' ' + attribute + '="' + value + '">';
            return open + text + '</' + tag + '>';
        }));
    });

    ['toString', 'valueOf'].forEach(function (name) {
        var original = native(String.prototype, name);
        hidden(String.prototype, name, named(name, function () {
            if (kindOf(this) !== '[object String]') throw raise(5005, 'String expected');
            return reflectApply(original, this, []);
        }));
    });

    // exec and test: a regular expression without the g flag searches from the start, one with
    // it from lastIndex (failing past the end); either way lastIndex becomes the end of the
    // match, or 0 when there is none. Groups that took no part in the match are empty texts,
    // and the result also carries lastIndex.
    function checkRegExp(self) {
        if (kindOf(self) !== '[object RegExp]') {
            throw raise(5016, 'Regular Expression object expected');
        }
    }
    function exec(text) {
        checkRegExp(this);
        var subject = String(text);
        if (this.global && this.lastIndex > subject.length) {
            this.lastIndex = 0;
            return null;
        }
        var match = reflectApply(nativeExec, this, [subject]);
        if (match === null) {
            this.lastIndex = 0;
            return null;
        }
        var end = match.index + match[0].length;
        this.lastIndex = end;
        for (var i = 1; i < match.length; ++i) {
            if (match[i] === undefined) match[i] = '';
        }
        match.lastIndex = end;
        return match;
    }
    hidden(RegExp.prototype, 'exec', exec);
    hidden(RegExp.prototype, 'test', named('test', function (text) {
        return reflectApply(exec, this, [text]) !== null;
    }));
    ['toString', 'compile'].forEach(function (name) {
        var original = native(RegExp.prototype, name);
        if (typeof original !== 'function') return;
        hidden(RegExp.prototype, name, named(name, function () {
            checkRegExp(this);
            return reflectApply(original, this, arguments);
        }));
    });

    // The constructor's record of the last match: where it began and ended (-1 before any).
    // Matching the empty pattern against the empty text empties it again.
    var emptyPattern = new NativeRegExp('(?:)');
    core.resets.push(function () { reflectApply(nativeExec, emptyPattern, ['']); });
    function matchedYet() {
        return [NativeRegExp.input, NativeRegExp.lastMatch, NativeRegExp.leftContext,
                NativeRegExp.rightContext].some(function (text) { return text; });
    }
    function matchStart() {
        return matchedYet() ? String(NativeRegExp.leftContext).length : -1;
    }
    Object.defineProperty(NativeRegExp, 'index', {
        get: matchStart, configurable: true, enumerable: false
    });
    Object.defineProperty(NativeRegExp, 'lastIndex', {
        get: function () {
            var start = matchStart();
            return start < 0 ? -1 : start + String(NativeRegExp.lastMatch).length;
        },
        configurable: true, enumerable: false
    });

    // split: a limit that is undefined, null or negative sets none, one that is not a number
    // is 0; with a regular expression, groups that matched nothing or an empty text are left
    // out of the result.
    hidden(String.prototype, 'split', named('split', function (separator, limit) {
        var subject = textOf(this);
        var most = limit === undefined || limit === null ? -1 : Math.trunc(Number(limit));
        if (most !== most) most = 0;
        if (most < 0) most = 4294967295;
        if (kindOf(separator) !== '[object RegExp]') {
            return reflectApply(nativeSplit, subject, [separator, most]);
        }
        var out = [];
        if (most === 0) return out;
        var finder = new NativeRegExp(separator, 'g' + (separator.ignoreCase ? 'i' : '') +
                                                     (separator.multiline ? 'm' : ''));
        if (subject.length === 0) {
            return reflectApply(nativeExec, finder, [subject]) === null ? [subject] : out;
        }
        var from = 0, match;
        while ((match = reflectApply(nativeExec, finder, [subject])) !== null) {
            var at = match.index, end = at + match[0].length;
            if (at >= subject.length) break;
            if (end === from) {
                finder.lastIndex = at + 1;
                continue;
            }
            out.push(subject.slice(from, at));
            if (out.length === most) return out;
            for (var i = 1; i < match.length; ++i) {
                if (match[i] === undefined || match[i] === '') continue;
                out.push(match[i]);
                if (out.length === most) return out;
            }
            from = end;
            finder.lastIndex = end;
        }
        out.push(subject.slice(from));
        return out;
    }));
})
)JS");
}
