#!/usr/bin/env bash
# Runs every test: installs what is missing, builds Release, runs the unit, GUI (under Xvfb),
# integration and JACK tests, then the sanitizer runs (ThreadSanitizer on the hub's seqlock,
# AddressSanitizer on windows and teardown, and a bounded fuzz run of the saved-state reader).
# Set LUMENOID_QUICK=1 to skip the sanitizer builds.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages
build_release

# Tests write into HOME (the Standalone's settings): give them their own.
export HOME="$BUILD_DIR/test-home"
mkdir -p "$HOME"
export LUMENOID_SCREENSHOT_DIR="$BUILD_DIR/screenshots"
mkdir -p "$LUMENOID_SCREENSHOT_DIR"

passed=0
failed=0
failures=()

# Runs one stage; a ctest stage's own counts are added to the totals.
stage() {
    local name="$1"; shift
    echo
    echo "== $name"
    local log="$BUILD_DIR/stage-$name.log"
    set +e
    "$@" 2>&1 | tee "$log"
    local rc=${PIPESTATUS[0]}
    set -e
    local line p f
    line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
    if [ -n "$line" ]; then
        local total
        f=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
        total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
        p=$((total - f))
    elif [ "$rc" -eq 0 ]; then
        p=1; f=0
    else
        p=0; f=1
    fi
    [ "$rc" -eq 0 ] || [ "$f" -gt 0 ] || f=1
    passed=$((passed + p))
    failed=$((failed + f))
    [ "$f" -eq 0 ] || failures+=("$name")
}

XVFB=(xvfb-run -a -s "-screen 0 1920x1080x24")
CTEST=(ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 600 -j "$JOBS")

stage unit "${CTEST[@]}" -L '^(logic|core|realtime)$'
stage gui "${XVFB[@]}" "${CTEST[@]}" -j 1 -L '^(gui|integration)$'
stage jack "${CTEST[@]}" -j 1 -L '^jack$'

if [ "${LUMENOID_QUICK:-0}" != 1 ]; then
    [ -x "$LUMENOID_ROOT/scripts/tsan.sh" ] && stage tsan "$LUMENOID_ROOT/scripts/tsan.sh"
    stage asan "$LUMENOID_ROOT/scripts/asan.sh"
fi

echo
[ ${#failures[@]} -eq 0 ] || echo "failed stages: ${failures[*]}"
echo "lumenoid: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
