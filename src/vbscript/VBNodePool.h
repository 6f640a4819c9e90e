#pragma once

#include <cstddef>

// Memory for the nodes of syntax trees. A rule file of a thousand lines is compiled into some
// thousands of nodes at every pop and freed with the previous module, a pattern the general
// allocator serves slowly; freed nodes are kept per thread, by size, and handed out again.
// Under AddressSanitizer every node goes to the general allocator, so that a use after free
// is still caught.

namespace VB {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool NodePoolEnabled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool NodePoolEnabled = false;
#else
inline constexpr bool NodePoolEnabled = true;
#endif
#else
inline constexpr bool NodePoolEnabled = true;
#endif

// Memory for a node of Size bytes: a freed node of its size class when the thread keeps one.
void* AllocateNode(std::size_t Size);
// Gives back a node of Size bytes, from AllocateNode on any thread.
void ReleaseNode(void* Node, std::size_t Size) noexcept;

// A base that makes a node's class take its memory from the pool.
struct TPooledNode {
    static void* operator new(std::size_t Size) { return AllocateNode(Size); }
    static void operator delete(void* Node, std::size_t Size) noexcept { ReleaseNode(Node, Size); }
};

} // namespace VB
