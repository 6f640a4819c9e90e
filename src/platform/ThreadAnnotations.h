#pragma once

// Names the lock that guards a piece of shared state, next to its declaration, and the locks a
// function needs, takes or releases. Under Clang these feed its thread-safety analysis, which
// scripts/check_threads.sh runs over the tree; under other compilers they document the rule and
// expand to nothing. The locks themselves are in platform/Mutex.h.
#if defined(__clang__)
#define QV_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define QV_THREAD_ANNOTATION(x)
#endif

// A class whose objects are locks ("mutex"), and one whose objects hold a lock for their scope.
#define CAPABILITY(x) QV_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY QV_THREAD_ANNOTATION(scoped_lockable)

#define GUARDED_BY(x) QV_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) QV_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) QV_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) QV_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// A function that takes the lock(s) named and returns holding them, or releases them; without an
// argument, the lock is the object the member function is called on.
#define ACQUIRE(...) QV_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) QV_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// A function that tries to take a lock: TRY_ACQUIRE(result when it did[, lock]).
#define TRY_ACQUIRE(...) QV_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
