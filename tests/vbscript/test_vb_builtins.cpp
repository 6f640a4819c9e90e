// Built-in functions and constants: each case an expression and the subtype and text of its
// value, or its error.

#include "VBTestSupport.h"

#include <gtest/gtest.h>

TEST(VBBuiltins, Strings) {
    RunExpressionTable({
        {"Len(\"abc\") & Len(123) & Len(\"\")", "String:330"},
        {"Len(Null)", "Null:"},
        {"Left(\"hello\", 2) & Right(\"hello\", 3) & Left(\"hi\", 9)", "String:hellohi"},
        {"Left(\"x\", -1)", "error 5 'Invalid procedure call or argument' line 1"},
        {"Mid(\"hello\", 2, 3) & \"|\" & Mid(\"hello\", 4) & \"|\" & Mid(\"hi\", 5)",
         "String:ell|lo|"},
        {"Mid(\"hello\", 0)", "error 5 'Invalid procedure call or argument' line 1"},
        {"InStr(\"hello\", \"l\") & InStr(4, \"hello\", \"l\") & InStr(\"hello\", \"z\")",
         "String:340"},
        {"InStr(1, \"HeLLo\", \"ll\", vbTextCompare) & InStr(1, \"HeLLo\", \"ll\")", "String:30"},
        {"InStr(\"abc\", \"\")", "Long:1"},
        {"InStrRev(\"a.b.c\", \".\") & InStrRev(\"a.b.c\", \".\", 3)", "String:42"},
        {"Replace(\"a-b-c\", \"-\", \"+\")", "String:a+b+c"},
        {"Replace(\"a-b-c\", \"-\", \"+\", 1, 1)", "String:a+b-c"},
        {"Replace(\"a-b-c\", \"-\", \"+\", 3)", "String:b+c"},
        {"Replace(\"aXbx\", \"x\", \"_\", 1, -1, vbTextCompare)", "String:a_b_"},
        {"Replace(\"aXbx\", \"x\", \"_\", , , vbTextCompare)", "String:a_b_"},
        {"UCase(\"abc\") & LCase(\"DEF\")", "String:ABCdef"},
        {"\"[\" & Trim(\"  a b  \") & \"][\" & LTrim(\"  a \") & \"][\" & RTrim(\" a  \") & \"]\"",
         "String:[a b][a ][ a]"},
        {"Join(Split(\"a,b,,c\", \",\"), \"|\")", "String:a|b||c"},
        {"UBound(Split(\"\"))", "Long:-1"},
        {"Join(Split(\"a b c\"), \"-\")", "String:a-b-c"},
        {"Join(Split(\"a,b,c\", \",\", 2), \"|\")", "String:a|b,c"},
        {"Join(Array(1, \"x\", True))", "String:1 x True"},
        {"\"[\" & Space(3) & \"]\" & String(3, \"ab\") & String(2, 65)", "String:[   ]aaaAA"},
        {"StrReverse(\"abc\")", "String:cba"},
        {"StrComp(\"a\", \"B\") & StrComp(\"a\", \"B\", 1) & StrComp(\"b\", \"b\")", "String:1-10"},
        {"Asc(\"A\") & \" \" & AscW(ChrW(8364)) & \" \" & Chr(66)", "String:65 8364 B"},
        {"Asc(\"\")", "error 5 'Invalid procedure call or argument' line 1"},
        {"Chr(300)", "error 5 'Invalid procedure call or argument' line 1"},
        {"Join(Filter(Array(\"apple\", \"pear\", \"grape\"), \"ap\"), \",\")",
         "String:apple,grape"},
        {"Join(Filter(Array(\"apple\", \"pear\"), \"ap\", False), \",\")", "String:pear"},
        {"Escape(\"a b&c/\u00e9\u20ac\")", "String:a%20b%26c/%E9%u20AC"},
        {"Unescape(\"a%20b%u20AC%zz\")", "String:a b\u20ac%zz"},
        {"\"a\" & vbCrLf & \"b\" = \"a\" & Chr(13) & Chr(10) & \"b\"", "Boolean:True"},
        {"vbTab & vbYesNo & vbTextCompare", "String:\t41"},
    });
}

TEST(VBBuiltins, NumbersAndConversions) {
    RunExpressionTable({
        {"Hex(255) & \" \" & Hex(-1) & \" \" & Hex(CLng(-1)) & \" \" & Hex(65536)",
         "String:FF FFFF FFFFFFFF 10000"},
        {"Oct(8) & \" \" & Oct(-1)", "String:10 177777"},
        {"Int(2.7) & \" \" & Int(-2.7) & \" \" & Fix(-2.7)", "String:2 -3 -2"},
        {"TypeName(Int(5)) & TypeName(Int(2.5))", "String:IntegerDouble"},
        {"Round(2.5) & \" \" & Round(3.5) & \" \" & Round(1.2345, 2) & \" \" & Round(-2.5)",
         "String:2 4 1.23 -2"},
        {"Abs(-3) & \" \" & Abs(2.5) & \" \" & TypeName(Abs(-32768))", "String:3 2.5 Long"},
        {"Sgn(-4) & Sgn(0) & Sgn(9)", "String:-101"},
        {"Sqr(16) & \" \" & Exp(0) & \" \" & Log(1) & \" \" & Sin(0) & \" \" & Cos(0) & \" \" & "
         "Atn(0) & \" \" & Tan(0)",
         "String:4 1 0 0 1 0 0"},
        {"Sqr(-1)", "error 5 'Invalid procedure call or argument' line 1"},
        {"Log(0)", "error 5 'Invalid procedure call or argument' line 1"},
        {"CByte(\"12\")", "Byte:12"},
        {"FormatNumber(1234567.891)", "String:1,234,567.89"},
        {"FormatNumber(0.5, 0) & \" \" & FormatNumber(-0.25, 1, 0) & \" \" & FormatNumber(-3, 2, "
         "-1, -1)",
         "String:1 -.3 (3.00)"},
        {"FormatNumber(1234.5, 2, -1, 0, 0)", "String:1234.50"},
        {"FormatPercent(0.256)", "String:25.60%"},
        {"FormatCurrency(1234.5) & \" \" & FormatCurrency(-2)", "String:$1,234.50 ($2.00)"},
    });
}

TEST(VBBuiltins, TestsAndTypes) {
    RunExpressionTable({
        {"IsEmpty(Empty) & IsEmpty(\"\") & IsNull(Null) & IsNull(Empty)",
         "String:TrueFalseTrueFalse"},
        {"IsNumeric(\"12.5\") & IsNumeric(\" 3 \") & IsNumeric(\"x1\") & IsNumeric(Empty) & "
         "IsNumeric(Null)",
         "String:TrueTrueFalseTrueFalse"},
        {"IsDate(\"2020-01-31\") & IsDate(\"31/31/2020\") & IsDate(#1/1/2000#) & IsDate(5)",
         "String:TrueFalseTrueFalse"},
        {"IsArray(Array()) & IsArray(\"a\") & IsObject(Nothing) & IsObject(1)",
         "String:TrueFalseTrueFalse"},
        {"TypeName(1) & TypeName(70000) & TypeName(1.5) & TypeName(\"\") & TypeName(Null) & "
         "TypeName(Empty)",
         "String:IntegerLongDoubleStringNullEmpty"},
        {"TypeName(Nothing) & TypeName(Array()) & TypeName(CCur(1)) & TypeName(CSng(1)) & "
         "TypeName(Now)",
         "String:NothingVariant()CurrencySingleDate"},
        {"VarType(1) & \" \" & VarType(\"a\") & \" \" & VarType(Array(1)) & \" \" & VarType(Null) "
         "& \" \" & VarType(CByte(1))",
         "String:2 8 8204 1 17"},
        {"UBound(Array(1, 2, 3)) & LBound(Array(1, 2, 3)) & UBound(Array())", "String:20-1"},
        {"UBound(5)", "error 13 'Type mismatch' line 1"},
        {"UBound(Array(1), 2)", "error 9 'Subscript out of range' line 1"},
        {"ScriptEngine", "String:VBScript"},
    });
}

TEST(VBBuiltins, RndRepeatsItsSequenceFromASeed) {
    const QString seq =
        RunForR("Rnd -1: Randomize 7\nFor i = 1 To 5: r = r & Int(Rnd * 100) & \",\": Next");
    EXPECT_EQ(RunForR("Rnd -1: Randomize 7\nFor i = 1 To 5: r = r & Int(Rnd * 100) & \",\": Next"),
              seq);
    EXPECT_EQ(RunForR("x = Rnd: r = (x >= 0 And x < 1) And (Rnd(0) = x)"), "Boolean:True");
}

TEST(VBBuiltins, Dates) {
    RunExpressionTable({
        {"Year(#3/15/2021 10:20:30#) & \" \" & Month(#3/15/2021#) & \" \" & Day(#3/15/2021#)",
         "String:2021 3 15"},
        {"Hour(#10:20:30 PM#) & \" \" & Minute(#10:20:30#) & \" \" & Second(#10:20:30#)",
         "String:22 20 30"},
        {"Weekday(#12/12/2026#) & \" \" & Weekday(#12/12/2026#, vbMonday)", "String:7 6"},
        {"WeekdayName(1) & \" \" & WeekdayName(2, True) & \" \" & WeekdayName(1, False, vbMonday)",
         "String:Sunday Mon Monday"},
        {"MonthName(2) & \" \" & MonthName(12, True)", "String:February Dec"},
        {"DateAdd(\"m\", 1, #1/31/2020#)", "Date:2/29/2020"},
        {"DateAdd(\"yyyy\", -1, #2/29/2020#)", "Date:2/28/2019"},
        {"DateAdd(\"d\", 1, #12/31/2020#)", "Date:1/1/2021"},
        {"DateAdd(\"h\", 3, #1/1/2020 10:00:00 PM#)", "Date:1/2/2020 1:00:00 AM"},
        {"DateAdd(\"n\", -90, #1/1/2020#)", "Date:12/31/2019 10:30:00 PM"},
        {"DateAdd(\"ww\", 2, #1/1/2020#)", "Date:1/15/2020"},
        {"DateAdd(\"q\", 1, #11/30/2020#)", "Date:2/28/2021"},
        {"DateAdd(\"x\", 1, Now)", "error 5 'Invalid procedure call or argument' line 1"},
        {"DateDiff(\"d\", #1/1/2020#, #3/1/2020#)", "Long:60"},
        {"DateDiff(\"m\", #1/31/2020#, #2/1/2020#) & DateDiff(\"yyyy\", #12/31/2020#, #1/1/2021#)",
         "String:11"},
        {"DateDiff(\"h\", #1/1/2020 10:59:00#, #1/1/2020 11:01:00#)", "Long:1"},
        {"DateDiff(\"s\", #1/1/2020#, #1/1/2020 0:01:05#)", "Long:65"},
        {"DateDiff(\"d\", #3/1/2020#, #1/1/2020#)", "Long:-60"},
        {"DateDiff(\"ww\", #12/12/2026#, #12/13/2026#)", "Long:1"},
        {"DatePart(\"q\", #8/1/2020#) & DatePart(\"y\", #2/1/2020#) & DatePart(\"w\", "
         "#12/13/2026#)",
         "String:3321"},
        {"DatePart(\"ww\", #1/1/2021#) & \" \" & DatePart(\"ww\", #1/3/2021#)", "String:1 2"},
        {"DateSerial(2020, 2, 30)", "Date:3/1/2020"},
        {"DateSerial(2020, 13, 1) & \" \" & DateSerial(2020, 1, 0)", "String:1/1/2021 12/31/2019"},
        {"DateSerial(99, 1, 1)", "Date:1/1/1999"},
        {"TimeSerial(25, 0, 0)", "Date:12/31/1899 1:00:00 AM"},
        {"TimeSerial(13, 5, 7)", "Date:1:05:07 PM"},
        {"DateValue(\"2020-05-06 10:00\") & \" \" & TimeValue(\"2020-05-06 10:00\")",
         "String:5/6/2020 10:00:00 AM"},
        {"DateValue(\"May 6, 2020\")", "Date:5/6/2020"},
        {"FormatDateTime(#5/6/2020 13:04:05#, vbLongDate)", "String:Wednesday, May 6, 2020"},
        {"FormatDateTime(#5/6/2020 13:04:05#, vbShortDate)", "String:5/6/2020"},
        {"FormatDateTime(#5/6/2020 13:04:05#, vbLongTime)", "String:1:04:05 PM"},
        {"FormatDateTime(#5/6/2020 13:04:05#, vbShortTime)", "String:13:04"},
        {"FormatDateTime(#5/6/2020 13:04:05#)", "String:5/6/2020 1:04:05 PM"},
        {"CDate(\"10:30 PM\")", "Date:10:30:00 PM"},
        {"#12/30/1899#", "Date:12/30/1899"},
        {"CDate(-1.25)", "Date:12/29/1899 6:00:00 AM"},
        {"TypeName(Date) & TypeName(Time) & TypeName(Timer)", "String:DateDateSingle"},
        {"Date = Int(Now) And Time < 1 And Timer < 86400", "Boolean:True"},
    });
}
