#!/usr/bin/env bash
# Installs what is missing, builds QVScreenPop and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" default qvscreenpop qvreg

# A first run gets a working setup: where neither the user's settings nor the machine-wide ones
# (which the program copies into the user's at start) give a port, the user's settings get port
# 1135 and, unless a rule file is configured already, the sample rule file.
qvreg="$root/build/default/tools/qvreg/qvreg"
key='Software\Quorvel\OvexAgent'
# The ScreenPopPort under root key $1 as a number; 0 when absent or not a REG_DWORD.
port_of() {
    local line
    line=$("$qvreg" query "$1\\$key" /v ScreenPopPort 2>/dev/null |
        grep -E '^    ScreenPopPort    REG_DWORD    0x[0-9a-f]+$' || true)
    if [ -n "$line" ]; then echo $((${line##* })); else echo 0; fi
}
# The ScreenPopConfigFile under root key $1; empty when absent.
file_of() {
    "$qvreg" query "$1\\$key" /v ScreenPopConfigFile 2>/dev/null |
        sed -n 's/^    ScreenPopConfigFile    REG_SZ    //p'
}
if [ "$(port_of HKCU)" = 0 ] && [ "$(port_of HKLM)" = 0 ]; then
    # A failure (a settings file that does not parse) is reported by qvreg; the program starts
    # all the same and shows it too.
    if "$qvreg" add "HKCU\\$key" /v ScreenPopPort /t REG_DWORD /d 1135 /f >/dev/null; then
        echo "run: no port was configured; set ScreenPopPort to 1135 in HKCU\\$key"
        rules="$root/samples/ScreenPop.vbs"
        if [ -z "$(file_of HKCU)" ] && [ -z "$(file_of HKLM)" ] &&
            "$qvreg" add "HKCU\\$key" /v ScreenPopConfigFile /t REG_SZ /d "$rules" /f >/dev/null; then
            echo "run: set ScreenPopConfigFile to $rules"
        fi
    fi
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "run: no display found; starting with the offscreen platform (no visible window)"
    export QT_QPA_PLATFORM=offscreen
fi
exec "$root/build/default/src/app/qvscreenpop" "$@"
