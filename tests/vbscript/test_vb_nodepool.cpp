// The memory of syntax tree nodes: a freed node is handed out again for a node of its size
// class, whichever thread made it.

#include "vbscript/VBNodePool.h"

#include <gtest/gtest.h>
#include <thread>

TEST(VBNodePool, ReusesFreedNodesOfTheirSizeFromAnyThread) {
    if (!VB::NodePoolEnabled) {
        GTEST_SKIP() << "nodes go to the general allocator under AddressSanitizer";
    }
    void* small = VB::AllocateNode(100);
    VB::ReleaseNode(small, 100);
    void* large = VB::AllocateNode(300);
    EXPECT_NE(large, small);
    void* again = VB::AllocateNode(104); // the same 16-byte size class as 100
    EXPECT_EQ(again, small);
    VB::ReleaseNode(large, 300);
    VB::ReleaseNode(again, 104);

    // A node made on a thread that has ended (keeping another node), freed here, is kept here.
    void* foreign = nullptr;
    std::thread maker([&foreign] {
        void* kept = VB::AllocateNode(200);
        foreign = VB::AllocateNode(200);
        VB::ReleaseNode(kept, 200);
    });
    maker.join();
    VB::ReleaseNode(foreign, 200);
    EXPECT_EQ(VB::AllocateNode(200), foreign);
    VB::ReleaseNode(foreign, 200);
}
