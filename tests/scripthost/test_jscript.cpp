#include "ScriptHostFixture.h"
#include "platform/automation/LateBinding.h"

namespace {

TEST_F(ScriptHostTest, SmokeRun) {
    EXPECT_EQ(RunCode("function f() { return 1 + 2; }"), Variant(int32_t(3)));
}

} // namespace
