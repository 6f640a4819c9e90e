// The stack guard: how deep the calls of a script may go on the thread that runs it.
#include "vbscript/VBInterpreterImpl.h"

#include <pthread.h>

namespace VB {

namespace {

// Stack kept free below the deepest call a script may make, for the native calls a statement
// makes (automation objects, Qt, the sanitizers' larger frames).
constexpr uintptr_t StackReserve = 1536 * 1024;
// The most stack one host call's scripts may use, where the thread's bounds are not known.
constexpr uintptr_t StackBudget = 4 * 1024 * 1024;

uintptr_t StackAddress() {
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
}

// The lowest address of this thread's stack plus the reserve, or 0 where the bounds are not
// known. Found once per thread: reading the bounds parses the process's memory map.
uintptr_t ThreadStackFloor() {
    thread_local const uintptr_t floor = [] {
        uintptr_t found = 0;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            void* low = nullptr;
            size_t size = 0;
            if (pthread_attr_getstack(&attr, &low, &size) == 0 && low) {
                found = reinterpret_cast<uintptr_t>(low) + StackReserve;
            }
            pthread_attr_destroy(&attr);
        }
        return found;
    }();
    return floor;
}

} // namespace

uintptr_t LowestStackAddress() {
    const uintptr_t here = StackAddress();
    uintptr_t limit = here > StackBudget ? here - StackBudget : 0;
    if (const uintptr_t floor = ThreadStackFloor()) {
        if (floor >= here) {
            limit = here; // no room at all: every call fails cleanly
        } else if (floor > limit) {
            limit = floor;
        }
    }
    return limit;
}

} // namespace VB
