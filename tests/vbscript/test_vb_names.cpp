// Names and string literals as the lexer reads them: a name is one variable whatever its case
// (ASCII or not, bracketed or not), every occurrence of a name in the tree shares one string,
// and string literals keep their doubled quotes as one quote.

#include "VBTestSupport.h"
#include "vbscript/VBNameTable.h"
#include "vbscript/VBParser.h"

#include <gtest/gtest.h>

TEST(VBNames, CaseAndBracketsNameOneVariable) {
    RunCodeTable({
        {"ASCII", "Dim Total: total = 2: TOTAL = TOTAL + 1: r = ToTaL", "Integer:3"},
        {"beyond ASCII", "Ärger = 4: ärger = ÄRGER + 1: r = äRGER", "Integer:5"},
        {"bracketed and plain", "[Total] = 7: r = total + [TOTAL]", "Integer:14"},
        {"bracketed with a blank", "[My Var] = 1: r = [my var] + 1", "Integer:2"},
        {"a word that begins with Rem", "Remark = 2: r = REMARK ' Rem", "Integer:2"},
    });
}

TEST(VBNames, StringLiterals) {
    RunCodeTable({
        {"empty", "r = \"\"", "String:"},
        {"only a quote", "r = \"\"\"\"", "String:\""},
        {"quotes at both ends", "r = \"\"\"x\"\"\"", "String:\"x\""},
        {"two quotes in a row", "r = \"a\"\"\"\"b\"", "String:a\"\"b"},
        {"plain, then concatenated", "r = \"ab\" & \"\" & \"c\"", "String:abc"},
    });
    EXPECT_EQ(EvalExpr(QStringLiteral("\"a\"\"b")),
              QStringLiteral("error 1033 'Unterminated string constant' line 1"));
}

// Every occurrence of a name in the tree refers to one shared string for its lower-case form,
// and the text as written shares it where the two are equal.
TEST(VBNames, TreeSharesTheStringsOfAName) {
    const VB::PModule module = VB::ParseModule(QStringLiteral("Dim Total\nTotal = total + TOTAL"));
    ASSERT_EQ(module->Body.size(), 2u);
    const VB::TStmt& assign = *module->Body[1];
    ASSERT_EQ(assign.Kind, VB::EStmt::Assign);
    const VB::TExpr* names[] = {assign.Target.get(), assign.Value->Left.get(),
                                assign.Value->Right.get()};
    const char* written[] = {"Total", "total", "TOTAL"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(names[i]->Text, QLatin1String(written[i]));
        EXPECT_EQ(names[i]->Lower, QLatin1String("total"));
        EXPECT_EQ(names[i]->Lower.constData(), names[0]->Lower.constData()) << written[i];
    }
    EXPECT_EQ(names[1]->Text.constData(), names[1]->Lower.constData());
    EXPECT_EQ(module->Body[0]->Dims[0].Lower.constData(), names[0]->Lower.constData());
}

// Enough names to grow the table several times: every name keeps its entry, and names that
// differ only in case share their lower-case entry.
TEST(VBNames, TableKeepsEntriesAsItGrows) {
    VB::TNameTable table;
    std::vector<int32_t> lower;
    std::vector<int32_t> upper;
    for (int n = 0; n < 2000; ++n) {
        lower.push_back(table.Intern(QStringLiteral("name%1").arg(n)));
        upper.push_back(table.Intern(QStringLiteral("NAME%1").arg(n)));
    }
    EXPECT_EQ(table.Size(), 4000);
    for (int n = 0; n < 2000; ++n) {
        const QString text = QStringLiteral("NAME%1").arg(n);
        ASSERT_EQ(table.Intern(text), upper[static_cast<size_t>(n)]) << n;
        ASSERT_EQ(table.Intern(text.toLower()), lower[static_cast<size_t>(n)]) << n;
        const VB::TNameTable::TName& name = table[upper[static_cast<size_t>(n)]];
        EXPECT_EQ(name.Text, text);
        EXPECT_EQ(name.LowerIndex, lower[static_cast<size_t>(n)]);
        EXPECT_EQ(name.Lower.constData(), table[lower[static_cast<size_t>(n)]].Text.constData());
    }
    EXPECT_EQ(table.Size(), 4000);
}
