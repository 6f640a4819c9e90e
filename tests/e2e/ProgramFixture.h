#pragma once

#include "e2e/ProgramUnderTest.h"

#include <gtest/gtest.h>

namespace E2E {

// A test with a program folder of its own.
class TProgramFixture : public ::testing::Test, protected TProgramFolder {
protected:
    // Starts the first instance with Args and waits until it holds the lock.
    std::unique_ptr<TProgram> StartFirst(const std::string& Name,
                                         const std::vector<std::string>& Args = {}) {
        auto first = TProgramFolder::StartFirst(Name, Args);
        EXPECT_TRUE(first) << ReadFile(ErrFile(Name));
        if (!first) {
            throw std::runtime_error("the program did not start");
        }
        return first;
    }
};

} // namespace E2E
