#!/usr/bin/env bash
# Installs what is missing, then checks the sources' layout against .clang-format, builds and runs
# every test: the plain build (warnings are errors), Clang's thread-safety analysis over src/ and
# tools/, the same suite under AddressSanitizer + UndefinedBehaviorSanitizer, the threaded tests
# under ThreadSanitizer, and the Debian package (made, checked with lintian, installed, used and
# removed again: needs root). Exits non-zero when any check, build or test fails.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" || exit 1

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp"

failed=()
check_stage() {
    local name=$1; shift
    echo "=== $name"
    if ! "$@"; then
        failed+=("$name")
    fi
}
run_stage() {
    local kind=$1; shift
    echo "=== $kind: build"
    if ! "$root/scripts/build.sh" "$kind"; then
        failed+=("$kind build")
        return
    fi
    echo "=== $kind: tests"
    if ! ctest --test-dir "$root/build/$kind" --output-on-failure -j 2 "$@"; then
        failed+=("$kind tests")
    fi
}

package_stage() {
    echo "=== package: build"
    # package.sh prints the package's path last.
    local log=$root/build/package.log deb
    mkdir -p "$root/build"
    if ! "$root/scripts/package.sh" | tee "$log" || ! deb=$(tail -n 1 "$log") || [ ! -f "$deb" ]; then
        failed+=("package build")
        return
    fi
    echo "=== package: tests"
    local start=$SECONDS
    if ! bash "$root/tests/package/package_test.sh" "$deb"; then
        failed+=("package tests")
    fi
    echo "=== package: tests took $((SECONDS - start)) s"
}

check_stage format "$root/scripts/check_format.sh"
run_stage default
# Reads the plain build's compile commands, and its generated headers.
check_stage thread-safety "$root/scripts/check_threads.sh"
run_stage asan
run_stage tsan -L tsan
package_stage

if [ ${#failed[@]} -gt 0 ]; then
    echo "FAILED: ${failed[*]}"
    exit 1
fi
echo "All stages passed."
