#include "vbscript/VBNodePool.h"

#include <array>
#include <cstdint>
#include <new>

namespace VB {

namespace {

constexpr std::size_t Granule = 16;
constexpr std::size_t MaxPooledSize = 512;
constexpr std::size_t Classes = MaxPooledSize / Granule;
// Freed nodes a thread keeps of one size, enough for the largest rule files.
constexpr uint32_t MaxKept = 16384;

// Whether nodes of Size bytes are kept; the others go to the general allocator.
bool Pooled(std::size_t Size) {
    return NodePoolEnabled && Size > 0 && Size <= MaxPooledSize;
}
std::size_t ClassOf(std::size_t Size) {
    return (Size + Granule - 1) / Granule - 1;
}

// The freed nodes of one thread, by size class; each is a block of the general allocator of
// its class's size, linked through its first bytes. Given back when the thread ends.
class TNodeCache {
public:
    TNodeCache() = default;
    TNodeCache(const TNodeCache&) = delete;
    TNodeCache& operator=(const TNodeCache&) = delete;
    ~TNodeCache();

    void* Take(std::size_t Class) {
        TFreeNode* node = FFree[Class];
        if (node) {
            FFree[Class] = node->Next;
            --FKept[Class];
        }
        return node;
    }
    bool Keep(void* Node, std::size_t Class) {
        if (FKept[Class] >= MaxKept) {
            return false;
        }
        FFree[Class] = ::new (Node) TFreeNode{FFree[Class]};
        ++FKept[Class];
        return true;
    }

private:
    struct TFreeNode {
        TFreeNode* Next;
    };
    std::array<TFreeNode*, Classes> FFree{};
    std::array<uint32_t, Classes> FKept{};
};

// Set when the thread's cache is gone: nodes freed later in the thread's exit (by objects
// destroyed after it) go straight back to the general allocator.
thread_local bool CacheGone = false;
thread_local TNodeCache Cache;

TNodeCache::~TNodeCache() {
    CacheGone = true;
    for (std::size_t c = 0; c < Classes; ++c) {
        while (void* node = Take(c)) {
            ::operator delete(node);
        }
    }
}

} // namespace

// A node that may be kept has the full size of its class, whichever thread keeps it later.
void* AllocateNode(std::size_t Size) {
    if (!Pooled(Size)) {
        return ::operator new(Size);
    }
    const std::size_t c = ClassOf(Size);
    if (!CacheGone) {
        if (void* node = Cache.Take(c)) {
            return node;
        }
    }
    return ::operator new((c + 1) * Granule);
}

void ReleaseNode(void* Node, std::size_t Size) noexcept {
    if (!Node) {
        return;
    }
    if (!Pooled(Size) || CacheGone || !Cache.Keep(Node, ClassOf(Size))) {
        ::operator delete(Node);
    }
}

} // namespace VB
