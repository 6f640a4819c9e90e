#!/usr/bin/env bash
# Checks that every tracked C++ source and header under src/, tools/, tests/ and bench/ is laid
# out as .clang-format says; lists each difference and exits non-zero when there is any.
# `clang-format -i FILE` fixes a file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if ! command -v clang-format >/dev/null; then
    echo "check_format: clang-format is missing (scripts/setup.sh installs it)" >&2
    exit 2
fi
mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tools/*.cpp' 'tools/*.h' \
    'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h')
if [ ${#files[@]} -eq 0 ]; then
    echo "check_format: no tracked source file found" >&2
    exit 2
fi
clang-format --dry-run --Werror "${files[@]}"
echo "check_format: ${#files[@]} files match .clang-format"
