#!/usr/bin/env bash
# The Debian package as an administrator meets it: lintian finds nothing to report, apt installs
# it, the helper that the login starts (the autostart entry's command) takes a pop from the
# installed qvpop on port 1135 and runs the sample rule with the settings the package ships, the
# manual pages match the programs' help, and removing and purging the package leaves nothing.
# Needs root: it installs into this machine and removes the package again at its end.
# Usage: package_test.sh PACKAGE.deb
set -uo pipefail
deb=$(realpath "$1")
export DEBIAN_FRONTEND=noninteractive
work=$(mktemp -d /tmp/qvsp-package-XXXXXX)
helper_pid=

# Each step passes when none of its checks fails.
failures=0 steps_passed=0 steps_failed=0 step_failures=
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
end_step() {
    if [ -n "$step_failures" ]; then
        if [ "$failures" -eq "$step_failures" ]; then
            steps_passed=$((steps_passed + 1))
        else
            steps_failed=$((steps_failed + 1))
        fi
    fi
    step_failures=$failures
}
step() {
    end_step
    echo "--- $*"
}
summary() {
    end_step
    echo "package: $steps_passed passed, $steps_failed failed"
    [ "$steps_failed" -eq 0 ]
}

cleanup() {
    # The helper's session (bus, display and program) is a process group of its own.
    if [ -n "$helper_pid" ] && kill -0 "$helper_pid" 2>/dev/null; then
        kill -- "-$helper_pid"
        wait "$helper_pid" 2>/dev/null
    fi
    if dpkg-query -W -f='${Status}' qvscreenpop 2>/dev/null | grep -qv "not-installed"; then
        apt-get purge -y -qq qvscreenpop >/dev/null 2>&1
    fi
    rm -rf "$work"
}
trap cleanup EXIT

step "lintian"
# Warnings fail as errors do: each one left is fixed or overridden with its reason.
if ! lintian --fail-on error,warning --display-info "$deb"; then
    fail "lintian reports errors or warnings"
fi

step "install"
# A package left behind by an interrupted run would make this one a no-op.
apt-get purge -y -qq qvscreenpop >/dev/null 2>&1
if ! apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1; then
    cat "$work/apt.log"
    fail "apt-get install $deb"
    summary
    exit 1
fi
dpkg-query -L qvscreenpop | sort >"$work/files"
for file in /usr/bin/qvscreenpop /usr/bin/qvpop /usr/bin/qvreg /usr/bin/qvscript \
    /usr/share/qvscreenpop/samples/ScreenPop.vbs /usr/share/qvscreenpop/rules/ScreenPop.js \
    /usr/share/applications/qvscreenpop.desktop /usr/share/applications/qvscreenpop-uri.desktop \
    /usr/share/dbus-1/services/com.quorvel.QVScreenPop.service \
    /usr/share/icons/hicolor/scalable/apps/qvscreenpop.svg \
    /usr/share/icons/hicolor/48x48/apps/qvscreenpop.png \
    /etc/xdg/autostart/qvscreenpop.desktop /etc/xdg/QVScreenPop/machine.reg \
    /usr/share/man/man1/qvscreenpop.1.gz /usr/share/man/man1/qvpop.1.gz \
    /usr/share/man/man1/qvreg.1.gz /usr/share/man/man1/qvscript.1.gz; do
    grep -qx "$file" "$work/files" && [ -f "$file" ] || fail "the package does not install $file"
done
conffiles=$(dpkg-query -W -f='${Conffiles}' qvscreenpop)
for file in /etc/xdg/autostart/qvscreenpop.desktop /etc/xdg/QVScreenPop/machine.reg; do
    grep -q " $file " <<<"$conffiles" || fail "$file is not a conffile"
done
# The desktop's trigger has made the installed entry the handler of the URI scheme.
grep -q "^x-scheme-handler/vorlaovexagentpop=.*qvscreenpop-uri.desktop" \
    /usr/share/applications/mimeinfo.cache || fail "the URI handler is not in the MIME cache"

step "manual pages and help"
for program in qvscreenpop qvpop qvreg qvscript; do
    man -w "$program" >/dev/null 2>&1 || fail "man does not find $program"
    # The forms of the command line that --help gives are the manual page's synopsis.
    MANWIDTH=200 man "$program" 2>/dev/null | sed -n '/^SYNOPSIS/,/^[A-Z]/p' | sed -n 's/^ \+//p' \
        >"$work/synopsis"
    "$program" --help | sed -n 's/^Usage: //p; s/^  or:  //p' >"$work/usage"
    [ -s "$work/usage" ] && diff -u "$work/usage" "$work/synopsis" ||
        fail "the manual page of $program and its --help differ"
done

step "start at login, pop, sample rule"
home=$work/home
mkdir -p "$home" "$work/config" "$work/data" "$work/run"
chmod 700 "$work/run"
listens() { ss -Hltn "sport = :$1" | grep -q .; }
# The package's settings give port 1135. Where something else holds it, the helper gets a free
# port through a copy of the installed machine-wide settings that differs in the port alone.
port=1135 config_dirs=/etc/xdg
if listens 1135; then
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    echo "port 1135 is taken on this machine: the helper gets port $port"
    config_dirs=$work/xdg
    mkdir -p "$config_dirs/QVScreenPop"
    sed "s/^\"ScreenPopPort\"=dword:0000046f\$/\"ScreenPopPort\"=dword:$(printf %08x "$port")/" \
        /etc/xdg/QVScreenPop/machine.reg >"$config_dirs/QVScreenPop/machine.reg"
    grep -q "dword:$(printf %08x "$port")" "$config_dirs/QVScreenPop/machine.reg" ||
        fail "the installed settings do not give port 1135"
fi
# The session manager runs the autostart entry's command, in a session of its own.
exec_line=$(sed -n 's/^Exec=//p' /etc/xdg/autostart/qvscreenpop.desktop)
setsid env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$work/config" \
    XDG_CONFIG_DIRS="$config_dirs" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run" \
    LANG=C.UTF-8 dbus-run-session -- xvfb-run -a $exec_line >"$work/helper.log" 2>&1 &
helper_pid=$!
listening=
for _ in $(seq 100); do
    if listens "$port"; then
        listening=yes
        break
    fi
    sleep 0.2
done
[ -n "$listening" ] || fail "the helper does not listen on port $port: $(cat "$work/helper.log")"
if [ -n "$listening" ]; then
    qvpop --port "$port" contactId=42 popEvent=ringing name=Anna >"$work/qvpop.log" 2>&1 ||
        fail "qvpop: $(cat "$work/qvpop.log")"
    trace=$home/QVScreenPop-last-pop.txt
    for _ in $(seq 50); do
        [ -f "$trace" ] && break
        sleep 0.2
    done
    grep -qx "contactId=42" "$trace" 2>/dev/null ||
        fail "the sample rule left no trace of the pop in $trace"
    grep -q '"ScreenPopConfigFile"="/usr/share/qvscreenpop/samples/ScreenPop.vbs"' \
        "$work/config/QVScreenPop/user.reg" ||
        fail "the user's settings did not take the machine-wide ones"
    qvpop --port "$port" --terminate >/dev/null 2>&1 || fail "qvpop --terminate"
fi
for _ in $(seq 50); do
    kill -0 "$helper_pid" 2>/dev/null || break
    sleep 0.2
done
if kill -0 "$helper_pid" 2>/dev/null; then
    fail "the helper did not end on the terminate command"
else
    wait "$helper_pid"
    helper_pid=
fi

step "remove and purge"
apt-get remove -y -qq qvscreenpop >/dev/null 2>&1 || fail "apt-get remove"
left=$(while read -r path; do
    case $path in /usr/*) [ -f "$path" ] && echo "$path" ;; esac
done <"$work/files")
[ -z "$left" ] || fail "files left under /usr after removal: $left"
# Removal keeps the administrator's settings; purging takes them too.
[ -f /etc/xdg/QVScreenPop/machine.reg ] || fail "removal took the machine-wide settings"
apt-get purge -y -qq qvscreenpop >/dev/null 2>&1 || fail "apt-get purge"
dpkg-query -L qvscreenpop >/dev/null 2>&1 && fail "dpkg still lists files of the package"
left=$(find /usr -path /usr/local -prune -o -iname '*qvscreenpop*' -print;
    ls -d /etc/xdg/QVScreenPop /etc/xdg/autostart/qvscreenpop.desktop 2>/dev/null)
[ -z "$left" ] || fail "left after purging: $left"
grep -q vorlaovexagentpop /usr/share/applications/mimeinfo.cache 2>/dev/null &&
    fail "the MIME cache still names the URI handler"

summary
