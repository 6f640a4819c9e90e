#pragma once

#include <QString>
#include <QStringList>

// JScript source text made fit for the Qt engine, without moving any line: what JScript
// accepts and the engine does not, or runs otherwise, is rewritten.
// - Legacy octal literals (010 is 8; 08 is 8) and octal escapes in strings ("\101" is "A").
// - A labelled break or continue on its own (lbl: break;) leaves the loop: the label is blanked,
//   since the engine would only leave the labelled statement.
// - An assignment to a member call (d.Item(k) = v), JScript's way of setting a property with
//   arguments on an automation object, becomes a call of the global __jscriptPut, which the
//   set-up code defines: __jscriptPut(d, 'Item', [k]).value = v.
// - A catch block begins with __jscriptCaught(e) (defined by the set-up code), which gives an
//   error the engine raised the language's number and text, message included.
// - A named function expression, or a function declared in a block, outside any function: a
//   copy of it is declared after the code, so that its name is bound from the start as in
//   JScript.
// - In code that reads f.arguments or arguments.caller, every function reports its calls to the
//   set-up code (__jscriptEnter / __jscriptLeave), which keeps both.
// - With a Block number above 0, each function's place in the text (Block, start, length) is
//   given to it, for Function.prototype.toString: a declaration is followed by
//   __jscriptSource(name, Block, start, length), an expression wrapped in
//   __jscriptSourced(expression, Block, start, length), both defined by the set-up code.
QString JScriptCompatibleSource(const QString& Code, int Block = 0);

// The same, with the names the code's top level declares with var or function (as far as the
// text shows them plainly), which become properties of the global object.
struct TJScriptCompatibleCode {
    QString Text;
    QStringList GlobalNames;
};
TJScriptCompatibleCode JScriptCompatibleCode(const QString& Code, int Block);
