#!/usr/bin/env bash
# Checks every lock rule of the code with Clang's thread-safety analysis: each source file of src/
# and tools/ is compiled with clang++ -fsyntax-only, with the flags and include paths the plain
# build uses for it (from build/default/compile_commands.json) and -Werror=thread-safety, two at a
# time. Exits non-zero when any file fails. Needs a configured and built plain tree
# (scripts/build.sh default), whose generated headers the sources include.
#   scripts/check_threads.sh [FILE...]    only the files given, when any
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/default
clangxx=$(command -v clang++ || command -v clang++-14 || true)
if [ -z "$clangxx" ]; then
    echo "check_threads: clang++ is missing (scripts/setup.sh installs it)" >&2
    exit 2
fi
if [ ! -f "$build/compile_commands.json" ]; then
    echo "check_threads: no $build/compile_commands.json (run scripts/build.sh default first)" >&2
    exit 2
fi

python3 - "$root" "$build/compile_commands.json" "$clangxx" "$@" <<'EOF'
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys

root, database, clangxx = sys.argv[1:4]
folders = tuple(os.path.join(root, f) + os.sep for f in ("src", "tools"))
only = {os.path.abspath(f) for f in sys.argv[4:]}

# Options of the g++ command that name its outputs, and -Werror: other warnings are the g++
# build's concern, and clang has some of its own.
dropped_with_value = {"-o", "-MF", "-MT", "-MQ"}
dropped = {"-c", "-MD", "-MMD", "-Werror"}
checks = ["-fsyntax-only", "-Wthread-safety", "-Werror=thread-safety",
          "-Wno-unknown-warning-option"]


def clang_command(entry):
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    result = [clangxx]
    skip = False
    for arg in args[1:]:
        if skip:
            skip = False
        elif arg in dropped_with_value:
            skip = True
        elif arg not in dropped and arg != entry["file"]:
            result.append(arg)
    return result + checks + [entry["file"]]


def check(entry):
    run = subprocess.run(clang_command(entry), cwd=entry["directory"], capture_output=True,
                         text=True)
    return entry["file"], run.returncode, run.stdout + run.stderr


# One check a file, with the flags of its first target.
entries = {}
with open(database) as f:
    for e in json.load(f):
        file = os.path.abspath(os.path.join(e["directory"], e["file"]))
        if file.startswith(folders) and (not only or file in only):
            entries.setdefault(file, e)
entries = list(entries.values())
if not entries:
    sys.exit("check_threads: no source file of src/ or tools/ in " + database)

failed = []
with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
    for file, code, output in pool.map(check, entries):
        if output:
            sys.stdout.write(output)
        if code != 0:
            failed.append(os.path.relpath(file, root))
print(f"check_threads: {len(entries)} files, {len(failed)} failed")
for file in failed:
    print("  " + file)
sys.exit(1 if failed else 0)
EOF
