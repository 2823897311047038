#!/usr/bin/env bash
# Starts the Standalone on a virtual X display with no audio device and checks that its window
# appears and that it keeps running. Usage: standalone_check.sh <standalone executable>
set -euo pipefail
app=$1

fail() { echo "standalone_check: $*" >&2; exit 1; }
for tool in Xvfb xwininfo; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup installs xvfb and x11-utils)"
done

work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display number and writes it to the given descriptor.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"

# A private HOME keeps the Standalone's settings file out of the user's.
HOME="$work" "$app" >"$work/app.log" 2>&1 &
app_pid=$!
for _ in $(seq 100); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"VT_Trisep"'; then
        sleep 1
        kill -0 "$app_pid" 2>/dev/null || fail "the Standalone exited after showing its window"
        xwininfo -root -tree | grep '"VT_Trisep"' | head -n1
        echo "standalone_check: ok"
        exit 0
    fi
    kill -0 "$app_pid" 2>/dev/null || { cat "$work/app.log" >&2; fail "the Standalone exited"; }
    sleep 0.2
done
cat "$work/app.log" >&2
fail "no VT_Trisep window within 20 s"
