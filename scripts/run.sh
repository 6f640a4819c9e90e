#!/usr/bin/env bash
# Installs what is missing, builds QVScreenPop and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" default qvscreenpop

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "run: no display found; starting with the offscreen platform (no visible window)"
    export QT_QPA_PLATFORM=offscreen
fi
exec "$root/build/default/src/app/qvscreenpop" "$@"
