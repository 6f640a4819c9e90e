#include "platform/scripthost/JScriptShims.h"

QString JScriptCallsShimCode() {
    return QStringLiteral(R"JS(
(function (bridge, global, core) {
    'use strict';
    var hidden = core.hidden;
    // The arguments of the calls running, innermost last.
    var running = [];
    core.resets.push(function () { running = []; });

    function setArguments(fn, args) {
        Object.defineProperty(fn, 'arguments', {
            value: args, writable: true, configurable: true, enumerable: false
        });
    }

    // A function's arguments while it runs (null otherwise), and arguments.caller, the
    // arguments of the call that called it (null at the top).
    hidden(global, '__jscriptEnter', function (args) {
        hidden(args, 'caller', running.length > 0 ? running[running.length - 1] : null);
        running.push(args);
        setArguments(args.callee, args);
    });
    hidden(global, '__jscriptLeave', function (args) {
        var at = running.lastIndexOf(args);
        if (at >= 0) running.length = at;
        var fn = args.callee, outer = null;
        for (var i = running.length - 1; i >= 0 && outer === null; --i) {
            if (running[i].callee === fn) outer = running[i];
        }
        setArguments(fn, outer);
    });
})
)JS");
}
