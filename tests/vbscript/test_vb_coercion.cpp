// Values, coercion and operators: each case an expression and the subtype and text of its
// value, or the error it raises.

#include "VBTestSupport.h"

#include <gtest/gtest.h>

TEST(VBCoercion, LiteralsHaveTheirSubtypes) {
    RunExpressionTable({
        {"32767", "Integer:32767"},
        {"32768", "Long:32768"},
        {"2147483648", "Double:2147483648"},
        {"1.5", "Double:1.5"},
        {"1E3", "Double:1000"},
        {"2.5e-3", "Double:0.0025"},
        {"&HFF", "Integer:255"},
        {"&HFFFF", "Integer:-1"},
        {"&H10000", "Long:65536"},
        {"&O17", "Integer:15"},
        {"\"say \"\"hi\"\"\"", "String:say \"hi\""},
        {"#1/2/2020#", "Date:1/2/2020"},
        {"#2020-01-02 13:30:05#", "Date:1/2/2020 1:30:05 PM"},
        {"True", "Boolean:True"},
        {"Null", "Null:"},
        {"Empty", "Empty:"},
    });
}

TEST(VBCoercion, ArithmeticWidensAndOverflowPromotes) {
    RunExpressionTable({
        {"32767 + 1", "Long:32768"},
        {"2147483647 + 1", "Double:2147483648"},
        {"-32768 - 1", "Long:-32769"},
        {"200 * 200", "Long:40000"},
        {"CByte(200) + CByte(100)", "Integer:300"},
        {"CByte(2) + CByte(3)", "Byte:5"},
        {"1 + 1.5", "Double:2.5"},
        {"CSng(1.5) + 1", "Single:2.5"},
        {"CCur(1.25) + 1", "Currency:2.25"},
        {"True + True", "Integer:-2"},
        {"Empty + Empty", "Integer:0"},
        {"7 / 2", "Double:3.5"},
        {"-(-32768)", "Long:32768"},
        {"-CLng(5)", "Long:-5"},
        {"-CByte(5)", "Integer:-5"},
        {"-2 ^ 2", "Double:4"}, // the sign binds tighter than ^
        {"2 ^ 3 ^ 2", "Double:64"},
        {"#1/1/2020# + 1", "Date:1/2/2020"},
        {"#1/3/2020# - #1/1/2020#", "Double:2"},
    });
}

TEST(VBCoercion, IntegerDivisionAndModRoundTheirOperands) {
    RunExpressionTable({
        {"7 \\ 2", "Integer:3"},
        {"-7 \\ 2", "Integer:-3"},
        {"7.5 \\ 2", "Long:4"}, // 7.5 rounds to 8
        {"6.5 \\ 2", "Long:3"}, // 6.5 rounds to 6, half to even
        {"10 Mod 3", "Integer:1"},
        {"-10 Mod 3", "Integer:-1"},
        {"10.5 Mod 3", "Long:1"}, // 10.5 rounds to 10
        {"11.5 Mod 3", "Long:0"}, // 11.5 rounds to 12
        {"100000 \\ 3", "Long:33333"},
    });
}

TEST(VBCoercion, PlusAndAmpersandWithText) {
    RunExpressionTable({
        {"\"1\" + \"2\"", "String:12"},
        {"\"1\" + 2", "Double:3"},
        {"1 & 2", "String:12"},
        {"\"a\" & Null", "String:a"},
        {"Null & Null", "Null:"},
        {"Empty + \"x\"", "String:x"},
        {"\"a\" & 1.5 & True", "String:a1.5True"},
        {"1 + Null", "Null:"},
        {"\"abc\" + 1", "error 13 'Type mismatch' line 1"},
    });
}

// A chain of & grows the text made by its left part in place; the variables and constants it
// started from keep their texts.
TEST(VBCoercion, AmpersandChainsLeaveTheirSourcesAlone) {
    RunCodeTable({
        {"variable on the left", "s = \"ab\"\nt = s & \"c\" & 1 & \"d\"\nr = s & \",\" & t",
         "String:ab,abc1d"},
        {"copy of a variable", "s = \"ab\"\nt = (s) & \"c\" & \"d\"\nr = s & \",\" & t",
         "String:ab,abcd"},
        {"constant and function result",
         "Const C = \"k\"\nt = C & \"1\" & LCase(C) & \"2\"\nr = C & \",\" & t", "String:k,k1k2"},
        {"growing in a loop", "s = \"\"\nFor i = 1 To 3\ns = s & \"<\" & i & \">\"\nNext\nr = s",
         "String:<1><2><3>"},
    });
}

TEST(VBCoercion, ComparisonsOfTextNumbersAndNull) {
    RunExpressionTable({
        {"\"abc\" < \"abd\"", "Boolean:True"},
        {"\"a\" = \"A\"", "Boolean:False"},
        {"1 = \"1\"", "Boolean:True"}, // text against a number literal reads as a number
        {"\"10\" > 9", "Boolean:True"},
        {"1 = Null", "Null:"},
        {"Null = Null", "Null:"},
        {"Empty = 0", "Boolean:True"},
        {"Empty = \"\"", "Boolean:True"},
        {"1 = 1.0", "Boolean:True"},
        {"Not 1 = 2", "Boolean:True"},
        // With a literal on either side, text that is no number cannot be compared.
        {"1 = \"x\"", "error 13 'Type mismatch' line 1"},
        {"\"abc\" = 5", "error 13 'Type mismatch' line 1"},
        {"\"True\" = True", "error 13 'Type mismatch' line 1"},
        {"\"-1\" = True", "Boolean:True"},
        {"\"1\" < 2", "Boolean:True"},
        {"\"10\" < 9", "Boolean:False"},
        {"#1/2/2020# = \"1/2/2020\"", "Boolean:True"},
    });
    const std::pair<const char*, const char*> cases[] = {
        // Variables: a number is less than any text.
        {"a = 10: b = \"9\": r = (a < b)", "Boolean:True"},
        {"a = 1: b = \"1\": r = (a = b)", "Boolean:False"},
        {"a = \"abc\": b = 5: r = (a > b)", "Boolean:True"},
        // Text against a number literal is read as a number.
        {"a = \"10\": r = (a > 9)", "Boolean:True"},
        {"a = \"abc\": r = (a = 5)", "error 13 'Type mismatch' line 1"},
        // A number against a text literal compares as its text.
        {"a = 9: r = (a < \"10\")", "Boolean:False"},
        {"a = 1: r = (a = \"\")", "Boolean:False"},
        {"a = 1.5: r = (a = \"1.5\")", "Boolean:True"},
    };
    for (const auto& [code, expected] : cases) {
        EXPECT_EQ(RunForR(QString::fromUtf8(code)), QString::fromUtf8(expected)) << code;
    }
}

TEST(VBCoercion, LogicalOperatorsAndNull) {
    RunExpressionTable({
        {"True And False", "Boolean:False"},
        {"True Or False", "Boolean:True"},
        {"True Xor True", "Boolean:False"},
        {"False Imp False", "Boolean:True"},
        {"True Eqv False", "Boolean:False"},
        {"Not True", "Boolean:False"},
        {"Not 0", "Integer:-1"},
        {"6 And 3", "Integer:2"},
        {"6 Or 3", "Integer:7"},
        {"Null And False", "Boolean:False"},
        {"Null And True", "Null:"},
        {"Null Or True", "Boolean:True"},
        {"Null Or False", "Null:"},
        {"Not Null", "Null:"},
    });
}

TEST(VBCoercion, LogicalResultsTakeTheSubtypesOfTheirOperands) {
    RunExpressionTable({
        {"Empty And Empty", "Integer:0"},
        {"Empty Or True", "Integer:-1"},
        {"Not Empty", "Integer:-1"},
        {"CByte(12) And CByte(10)", "Byte:8"},
        {"Not CByte(1)", "Byte:254"},
        {"CByte(1) Eqv CByte(1)", "Byte:255"},
        {"CByte(1) Or True", "Integer:-1"},
        {"CByte(1) Xor 1000", "Integer:1001"},
        {"CByte(1) Or CLng(2)", "Long:3"},
        {"1.5 Or 0", "Long:2"},
        // Null gives way where the other operand decides, in that operand's subtype.
        {"Null And Empty", "Integer:0"},
        {"Null And CByte(0)", "Byte:0"},
        {"CLng(0) And Null", "Long:0"},
        {"Null Or -1", "Integer:-1"},
        {"Null Or CDbl(-1)", "Long:-1"},
        {"Null Or Empty", "Null:"},
        {"Null Imp True", "Boolean:True"},
        {"Null Imp -1", "Integer:-1"},
        {"0 Imp Null", "Integer:-1"},
        {"CByte(0) Imp Null", "Byte:255"},
        {"1 Imp Null", "Null:"},
        {"Null Xor True", "Null:"},
        {"Null Eqv Empty", "Null:"},
    });
}

TEST(VBCoercion, ConversionsRoundHalfToEvenAndCheckRange) {
    RunExpressionTable({
        {"CInt(2.5)", "Integer:2"},
        {"CInt(3.5)", "Integer:4"},
        {"CInt(-2.5)", "Integer:-2"},
        {"CLng(\"  12 \")", "Long:12"},
        {"CLng(\"&H10\")", "Long:16"},
        {"CInt(32767.4)", "Integer:32767"},
        {"CInt(32767.5)", "error 6 'Overflow' line 1"},
        {"CByte(-1)", "error 6 'Overflow' line 1"},
        {"CLng(\"abc\")", "error 13 'Type mismatch' line 1"},
        {"CInt(Null)", "error 94 'Invalid use of Null' line 1"},
        {"CDbl(\"1.5e2\")", "Double:150"},
        {"CBool(\"true\")", "Boolean:True"},
        {"CBool(0)", "Boolean:False"},
        {"CBool(\"x\")", "error 13 'Type mismatch' line 1"},
        {"CCur(1.23456)", "Currency:1.2346"},
        {"CStr(1/3)", "String:0.333333333333333"},
        {"CStr(1E+20)", "String:1E+20"},
        {"CStr(True)", "String:True"},
        {"CDate(\"2020-02-29\")", "Date:2/29/2020"},
        {"CDate(\"2/30/2020\")", "error 13 'Type mismatch' line 1"},
        {"CSng(1.1)", "Single:1.1"},
    });
}

TEST(VBCoercion, DivisionByZeroAndOverflow) {
    RunExpressionTable({
        {"1 / 0", "error 11 'Division by zero' line 1"},
        {"0 / 0", "error 6 'Overflow' line 1"},
        {"1 \\ 0", "error 11 'Division by zero' line 1"},
        {"1 Mod 0", "error 11 'Division by zero' line 1"},
        {"1E308 * 10", "error 6 'Overflow' line 1"},
        {"(-8) ^ 0.5", "error 5 'Invalid procedure call or argument' line 1"},
    });
}

TEST(VBCoercion, EmptyIsZeroOrEmptyText) {
    EXPECT_EQ(RunForR("r = x + 1"), "Integer:1");
    EXPECT_EQ(RunForR("r = x & \"a\""), "String:a");
    EXPECT_EQ(RunForR("r = (x = 0) And (x = \"\")"), "Boolean:True");
}

// Arithmetic on variables is evaluated by a faster path for Integer, Long and Double values;
// it must give what the general rules give for every subtype, also when one expression meets
// other subtypes on later runs.
TEST(VBCoercion, ArithmeticOnVariablesFollowsTheirSubtypes) {
    const struct {
        const char* Code;
        const char* Expected;
    } cases[] = {
        {"a = CInt(32767): b = 1: r = a + b", "Long:32768"},
        {"a = CLng(2147483647): r = a + a", "Double:4294967294"},
        {"a = 3: b = 2.5: r = a * b - a \\ 2", "Double:6.5"},
        {"a = 7: b = 0: On Error Resume Next: r = a Mod b: r = Err.Number", "Long:11"},
        {"a = \"4\": b = 2: r = a + b", "Double:6"},
        {"a = True: r = a + 1", "Integer:0"},
        {"a = Null: r = IsNull(a * 2)", "Boolean:True"},
        {"a = CByte(250): r = a + CByte(10)", "Integer:260"},
        {"r = -(a + 1)", "Integer:-1"},
        {"a = 5: r = (a > 3) + 1", "Integer:0"},
        // One expression run with an Integer, a text, a Double and Empty in turn.
        {"For Each v In Array(1, \"x\", 2.5, Empty)\n"
         "On Error Resume Next\nt = v * 2 + 1\nIf Err.Number <> 0 Then t = \"err\"\n"
         "r = r & t & \";\"\nNext",
         "String:3;err;6;1;"},
        // Nested far to the right: more intermediate values than the faster path keeps.
        {"a = 1: r = a + (a + (a + (a + (a + (a + (a + (a + (a + (a + (a + (a + (a + (a + (a + "
         "(a + (a + (a + (a + a))))))))))))))))))",
         "Integer:20"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunForR(QString::fromUtf8(c.Code)), QString::fromUtf8(c.Expected)) << c.Code;
    }
}
