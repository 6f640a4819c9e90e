#!/usr/bin/env bash
# The four programs describe themselves: --help prints the usage first (the manual pages are made
# from it) and exits 0, --version names the program and the project's version, and a wrong option
# is named on standard error with a pointer to --help and exit code 2.
# Usage: program_help_test.sh VERSION QVSCREENPOP QVPOP QVREG QVSCRIPT
set -uo pipefail
version=$1
shift
declare -A path
for program in "$@"; do
    path[$(basename "$program")]=$program
done
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
# The programs must answer without a window system or a bus.
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# run PROGRAM ARGS...: the exit code, with the output in $out and $err.
run() {
    local program=$1
    shift
    timeout 20 "${path[$program]}" "$@" >"$out" 2>"$err"
}

for program in qvscreenpop qvpop qvreg qvscript; do
    run "$program" --help
    code=$?
    [ $code -eq 0 ] || fail "$program --help exits with $code"
    head -1 "$out" | grep -q "^Usage: $program" || fail "$program --help does not begin with its usage"
    grep -q "^Exit status:" "$out" || fail "$program --help does not give its exit codes"
    [ -s "$err" ] && fail "$program --help writes to standard error: $(cat "$err")"

    run "$program" --version
    code=$?
    [ $code -eq 0 ] || fail "$program --version exits with $code"
    [ "$(cat "$out")" = "$program (QVScreenPop) $version" ] ||
        fail "$program --version prints '$(cat "$out")'"
done

# Wrong options, where they stand in each tool's command line.
wrong_options=(
    "qvpop --port 1135 --colour x=1|--colour"
    "qvpop --frobnicate|--frobnicate"
    "qvreg --frobnicate|--frobnicate"
    "qvscript --timeout 5 --frobnicate script.vbs|--frobnicate"
)
for case in "${wrong_options[@]}"; do
    read -r -a words <<<"${case%|*}"
    option=${case#*|}
    run "${words[@]}"
    code=$?
    [ $code -eq 2 ] || fail "${case%|*} exits with $code"
    grep -q -- "$option" "$err" || fail "${case%|*} does not name $option: $(cat "$err")"
    grep -qx "Try '${words[0]} --help' for more information." "$err" ||
        fail "${case%|*} does not point to --help: $(cat "$err")"
done

echo "program help: $failures failed"
[ $failures -eq 0 ]
