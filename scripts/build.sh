#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh [default|asan|tsan|bench] [ninja targets...]
#   default  RelWithDebInfo, everything with tests           -> build/default
#   asan     AddressSanitizer + UndefinedBehaviorSanitizer    -> build/asan
#   tsan     ThreadSanitizer, only the tests labelled tsan    -> build/tsan
#   bench    Release, the benchmarks                          -> build/bench
#   package  Release for /usr with Debian's hardening flags,  -> build/package
#            no tests: the tree the Debian package is made from (scripts/package.sh)
# Builds are serialised through one lock file for the machine, so two callers (two trees, or two
# people in one tree) never compile at the same time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-default}
shift || true

args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
targets=("$@")
case "$kind" in
    default) ;;
    asan) args+=("-DQVSP_SANITIZE=address,undefined") ;;
    tsan)
        args+=("-DQVSP_SANITIZE=thread")
        [ ${#targets[@]} -eq 0 ] && targets=(tsan_tests)
        ;;
    bench) args=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DQVSP_BUILD_TESTS=OFF -DQVSP_BUILD_BENCH=ON) ;;
    package)
        args=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DQVSP_BUILD_TESTS=OFF -DQVSP_PACKAGE=ON
              -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_SYSCONFDIR=/etc)
        # Debian's flags without debugging information (the package is stripped) and without
        # the build folder's path (so that a clone elsewhere reuses the compiler cache).
        export DEB_BUILD_MAINT_OPTIONS="hardening=+all reproducible=-fixfilepath,-fixdebugpath"
        export DEB_CXXFLAGS_MAINT_STRIP=-g
        args+=("-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
               "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)")
        ;;
    *) echo "build.sh: unknown build kind '$kind'" >&2; exit 2 ;;
esac

if command -v ccache >/dev/null; then
    args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    # Let a clone in another folder reuse this machine's cache.
    export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
fi

dir="$root/build/$kind"
mkdir -p "$root/build"
exec 9>"${TMPDIR:-/tmp}/qvscreenpop-build.lock"
flock 9
if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$root" -B "$dir" "${args[@]}"
fi
cmake --build "$dir" -j 2 ${targets[@]:+--target "${targets[@]}"}
