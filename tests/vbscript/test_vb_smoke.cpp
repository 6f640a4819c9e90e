#include "VBTestSupport.h"

#include <gtest/gtest.h>

TEST(VBSmoke, Basics) {
    EXPECT_EQ(EvalExpr("1 + 2"), "Integer:3");
    EXPECT_EQ(RunForR("Function F(n)\nIf n < 2 Then\nF = n\nElse\nF = F(n-1) + F(n-2)\nEnd If\nEnd "
                      "Function\nr = F(10)"),
              "Integer:55");
}
