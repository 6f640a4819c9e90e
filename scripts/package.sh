#!/usr/bin/env bash
# Installs what is missing, builds the Release tree for /usr (build/package) and makes the Debian
# package of it. Prints the package's path as its last line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" package

dir="$root/build/package"
rm -f "$dir"/qvscreenpop_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
package=$(ls "$dir"/qvscreenpop_*.deb)
echo "$package"
