#!/usr/bin/env bash
# Proves that the built LV2 plug-in passes audio bit for bit when a real LV2 host runs it:
# starts a private JACK server on the dummy backend, runs the plug-in in Debian's jalv, wires
# lumenoid_jackpipe's player -> jalv -> recorder with jack_connect, plays a signal (noise with
# subnormals, NaN and infinities) and compares. Everything it starts is stopped on exit, and
# every wait is bounded. Exit status: 0 bit-exact, non-zero otherwise.
#
# usage: scripts/jack-passthrough.sh [BUILD_DIR]     (default: build)
#        JACKPIPE_ARGS="--seconds 5" scripts/jack-passthrough.sh build-x
# To see the check fail on a plug-in that changes the audio, name another LV2 and its audio
# port symbols without the channel number (inL/inR -> "in", "L R"):
#        PLUGIN_URI='http://gareus.org/oss/lv2/fil4#stereo' PORT_IN=in PORT_OUT=out PORT_SUFFIXES="L R" ...
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="$(cd "${1:-$ROOT/build}" && pwd)"
URI="${PLUGIN_URI:-https://lumenoid.audio/plugins/lumenoid}"
PORT_IN="${PORT_IN:-audio_in_}"
PORT_OUT="${PORT_OUT:-audio_out_}"
read -r -a SUFFIXES <<<"${PORT_SUFFIXES:-1 2}"
JACKPIPE="$BUILD_DIR/tools/lumenoid_jackpipe"
BUNDLE="$(ls -d "$BUILD_DIR"/Lumenoid_artefacts/*/LV2/Lumenoid.lv2 2>/dev/null | head -n 1 || true)"

for tool in jackd jalv jack_connect jack_lsp; do
    command -v "$tool" >/dev/null || { echo "jack-passthrough: $tool is not installed" >&2; exit 2; }
done
[ -x "$JACKPIPE" ] || { echo "jack-passthrough: $JACKPIPE is not built" >&2; exit 2; }
[ -n "$BUNDLE" ] || { echo "jack-passthrough: the LV2 bundle is not built in $BUILD_DIR" >&2; exit 2; }

# A server of our own, so parallel runs and other JACK users never meet.
export JACK_DEFAULT_SERVER="lumenoid-passthrough-$$"
export JACK_NO_AUDIO_RESERVATION=1
export JACK_NO_START_SERVER=1
export LV2_PATH="$(dirname "$BUNDLE"):${LV2_PATH:-/usr/lib/lv2}"
WORK="$(mktemp -d)"
FX="lumenoid_fx_$$"
PIPE="lumenoid_pipe_$$"
pids=()

cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        # Give each a moment, then insist.
        for _ in $(seq 1 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    exec 3>&- 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

# Polls a command until it succeeds; fails after $1 tenths of a second.
wait_for() {
    local tenths="$1"; shift
    for _ in $(seq 1 "$tenths"); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

has_port() { jack_lsp 2>/dev/null | grep -qx "$1"; }

jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r 48000 -p 512 >"$WORK/jackd.log" 2>&1 &
pids+=($!)
wait_for 100 jack_lsp || { echo "jack-passthrough: jackd did not start" >&2; cat "$WORK/jackd.log" >&2; exit 2; }

# jalv reads commands from standard input and stops at its end: give it one that stays open.
mkfifo "$WORK/jalv.in"
exec 3<>"$WORK/jalv.in"
jalv -n "$FX" -x "$URI" <"$WORK/jalv.in" >"$WORK/jalv.log" 2>&1 &
pids+=($!)
wait_for 150 has_port "$FX:$PORT_OUT${SUFFIXES[1]}" || { echo "jack-passthrough: jalv did not come up" >&2; cat "$WORK/jalv.log" >&2; exit 2; }

"$JACKPIPE" --name "$PIPE" --wait-connect 20 ${JACKPIPE_ARGS:-} >"$WORK/pipe.log" 2>&1 &
pipe_pid=$!
pids+=($pipe_pid)
wait_for 100 has_port "${PIPE}_recorder:in_2" || { echo "jack-passthrough: lumenoid_jackpipe did not come up" >&2; cat "$WORK/pipe.log" >&2; exit 2; }

for ch in 1 2; do
    suffix="${SUFFIXES[$((ch - 1))]}"
    jack_connect "${PIPE}_player:out_$ch" "$FX:$PORT_IN$suffix"
    jack_connect "$FX:$PORT_OUT$suffix" "${PIPE}_recorder:in_$ch"
done

# The pipe bounds its own waits; this bounds the pipe.
rc=0
for _ in $(seq 1 1200); do
    kill -0 "$pipe_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pipe_pid" 2>/dev/null; then
    echo "jack-passthrough: lumenoid_jackpipe did not finish in time" >&2
    rc=2
else
    wait "$pipe_pid" || rc=$?
fi
cat "$WORK/pipe.log"
[ "$rc" -eq 0 ] && echo "jack-passthrough: jalv on JACK passes the plug-in's audio bit for bit" || echo "jack-passthrough: FAILED ($rc)" >&2
exit "$rc"
