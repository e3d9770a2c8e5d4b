#!/usr/bin/env bash
# Runs a command against an X server of its own: a private Xvfb on a free display
# (1920x1080x24, no TCP, no reset when its last client leaves: a test whose own connection closes
# just as a program it started connects must not lose that program's), stopped when the command ends. ctest runs every window test through it,
# so tests that move the pointer and take the keyboard focus can run side by side.
# Listing a program's tests (gtest's --gtest_list_tests, at build time) needs no server.
set -u
for arg in "$@"; do
    [ "$arg" = "--gtest_list_tests" ] && exec "$@"
done
command -v Xvfb >/dev/null || { echo "own-xvfb: Xvfb is not installed" >&2; exit 2; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/own-xvfb.XXXXXX")
DISPLAY="${DISPLAY:-}"
server=
stop_server() {
    local rc=$?
    if [ "$rc" -ne 0 ] && [ -s "$dir/log" ]; then
        echo "own-xvfb: the command ended with $rc; the X server on $DISPLAY said:" >&2
        tail -n 20 "$dir/log" >&2
    fi
    if [ -n "$server" ]; then
        kill -0 "$server" 2>/dev/null || echo "own-xvfb: the X server on $DISPLAY had ended before the command" >&2
        kill "$server" 2>/dev/null
        # A server that does not go within 5 s (seen once on a loaded machine) is killed outright.
        for _ in $(seq 50); do
            kill -0 "$server" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$server" 2>/dev/null
        wait "$server" 2>/dev/null
    fi
    rm -rf "$dir"
}
trap stop_server EXIT

# Display numbers from 100 up, never :0: with DISPLAY unset JUCE falls back to :0, and a program
# a test runs without a display must not find another test's server there. A number another
# server holds makes Xvfb exit at once; the next one is tried.
n=$((100 + RANDOM % 800))
for _ in $(seq 50); do
    : >"$dir/display"
    Xvfb ":$n" -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$dir/display" >"$dir/log" 2>&1 &
    server=$!
    # The server writes its display number once it accepts connections.
    for _ in $(seq 200); do
        [ -s "$dir/display" ] && break
        kill -0 "$server" 2>/dev/null || break
        sleep 0.05
    done
    [ -s "$dir/display" ] && break
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    server=
    n=$((n + 1))
done
if [ -z "$server" ]; then
    echo "own-xvfb: Xvfb did not start:" >&2
    cat "$dir/log" >&2
    exit 2
fi
export DISPLAY=":$(head -n 1 "$dir/display")"
"$@"
