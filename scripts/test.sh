#!/usr/bin/env bash
# Runs every test: installs what is missing, builds Release, runs the unit and format checks, GUI (under Xvfb)
# and integration tests, then the sanitizer runs (AddressSanitizer on windows, teardown and bounded fuzz
# runs of the saved-state readers, ThreadSanitizer on the hub's seqlock), and last the JACK tests.
# Set LUMENOID_QUICK=1 to skip the sanitizer builds.
# Tests are counted passed, failed and skipped apart. A skipped test fails the run unless it is on
# ALLOWED_SKIPS below for that stage, whose reason is then printed beside the test's own.
# The last line is "lumenoid: N passed, N failed, N skipped".
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages
build_release

# Tests write into HOME (the Standalone's settings): give them their own.
export HOME="$BUILD_DIR/test-home"
mkdir -p "$HOME"
export LUMENOID_SCREENSHOT_DIR="$BUILD_DIR/screenshots"
mkdir -p "$LUMENOID_SCREENSHOT_DIR"

# Tests that may skip in a stage, each with the reason printed when it does; any other skip fails
# the run. Keys are "<stage> <test name>", the name as ctest or gtest prints it (without ctest's
# "# GetParam() = ..." note).
declare -A ALLOWED_SKIPS=(
    ["asan GpuFrameMemoryTest.FrameMemoryStaysMappedFromFrameToFrame"]="AddressSanitizer's allocator stands in for glibc's malloc, whose mappings the test watches"
    ["unit LoudnessMeter.FourLaneFeedingMatchesAPlainPerSampleMeterBitForBit"]="the four-lane meter runs only on processors with AVX; without it the plain meter, tested beside it, is the one used"
    ["asan LoudnessMeter.FourLaneFeedingMatchesAPlainPerSampleMeterBitForBit"]="the four-lane meter runs only on processors with AVX; without it the plain meter, tested beside it, is the one used"
)

passed=0
failed=0
skipped=0
failures=()
failedTests=()

# The reason a gtest test gave for its skip: the line after "Skipped" in its output, read from
# the stage's ctest JUnit file or, for a gtest program run directly, from its log.
skip_reason() {
    local name="$1" file="$2"
    [ -f "$file" ] || return 0
    awk -v run="[ RUN      ] $name" '
        $0 == run { inside = 1; next }
        inside && /: Skipped$/ { getline; print; exit }
        inside && /^\[ RUN      \]/ { inside = 0 }' "$file" |
        sed -e 's/&quot;/"/g' -e "s/&apos;/'/g" -e 's/&lt;/</g' -e 's/&gt;/>/g' -e 's/&amp;/\&/g'
}

# The tests a stage's log names as failed: ctest lists them after its summary, a gtest program
# run directly before its own.
failed_test_names() {
    local log="$1"
    if grep -q '^The following tests FAILED:' "$log"; then
        sed -n '/^The following tests FAILED:/,$p' "$log" |
            sed -nE 's/^[[:space:]]*[0-9]+ - (.*) \(([^)]*)\)$/\1 (\2)/p' | sed -E 's/  # GetParam\(\) = [^(]*/ /'
    else
        sed -nE 's/^\[  FAILED  \] ([^ ,]+)( \(.*\))?$/\1/p' "$log" | grep -vE '^[0-9]+$' | sort -u
    fi
}

# Runs one stage and adds its passed, failed and skipped tests to the totals. A stage that runs
# ctest or a gtest program is counted test by test; any other counts as one test.
stage() {
    local name="$1"; shift
    echo
    echo "== $name"
    local log="$BUILD_DIR/stage-$name.log" xml="$BUILD_DIR/stage-$name.xml"
    rm -f "$xml"
    set +e
    "$@" 2>&1 | tee "$log"
    local rc=${PIPESTATUS[0]}
    set -e

    local line total=0 f=0 names=()
    line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
    if [ -n "$line" ]; then
        f=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
        total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
        mapfile -t names < <(sed -nE 's/^[[:space:]]*[0-9]+ - (.*) \(Skipped\)$/\1/p' "$log" | sed -E 's/  # GetParam\(\) = .*//')
    elif grep -qE '^\[==========\] [0-9]+ tests? from .* ran\.' "$log"; then
        total=$(sed -nE 's/^\[==========\] ([0-9]+) tests? from .* ran\..*/\1/p' "$log" | tail -n 1)
        f=$(sed -nE 's/^\[  FAILED  \] ([0-9]+) tests?, listed below:.*/\1/p' "$log" | tail -n 1)
        f=${f:-0}
        mapfile -t names < <(sed -nE 's/^\[  SKIPPED \] ([^ ]+)$/\1/p' "$log")
    else
        total=1
        [ "$rc" -eq 0 ] || f=1
    fi
    [ "$rc" -eq 0 ] || [ "$f" -gt 0 ] || f=1

    local s=0 n reason
    for n in "${names[@]}"; do
        [ -n "$n" ] || continue
        if [ -n "${ALLOWED_SKIPS[$name $n]+set}" ]; then
            reason=$(skip_reason "$n" "$([ -f "$xml" ] && echo "$xml" || echo "$log")")
            echo "skipped (allowed): $n: ${ALLOWED_SKIPS[$name $n]} (the test says: ${reason:-nothing})"
            s=$((s + 1))
        else
            reason=$(skip_reason "$n" "$([ -f "$xml" ] && echo "$xml" || echo "$log")")
            echo "SKIP NOT ALLOWED: $n: ${reason:-no reason found}"
            f=$((f + 1))
        fi
    done
    passed=$((passed + total - f - s))
    failed=$((failed + f))
    skipped=$((skipped + s))
    [ "$f" -eq 0 ] || failures+=("$name")
    local t
    while IFS= read -r t; do
        [ -n "$t" ] && failedTests+=("$name: $t")
    done < <(failed_test_names "$log")
}

# The sanitizer trees build in the background at the lowest priority while tests run (those leave
# the processors idle much of the time): first the AddressSanitizer tree, during the unit and window
# tests, then the ThreadSanitizer tree, which the AddressSanitizer tests leave room for. Each
# sanitizer stage waits for its own tree only. The builds run in a process group of their own, so
# that they can be stopped as a whole (see below).
sanitizerBuilds=
asanBuilt="$BUILD_DIR/asan-build.done"
rm -f "$asanBuilt"
if [ "${LUMENOID_QUICK:-0}" != 1 ]; then
    export LUMENOID_ROOT asanBuilt
    setsid bash -c '
        export LUMENOID_BUILD_ONLY=1
        nice -n 19 "$LUMENOID_ROOT/scripts/asan.sh" || true
        : >"$asanBuilt"
        nice -n 19 "$LUMENOID_ROOT/scripts/tsan.sh"
    ' >"$BUILD_DIR/sanitizer-builds.log" 2>&1 &
    sanitizerBuilds=$!
fi

CTEST=(ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 600 -j "$JOBS")

stage unit "${CTEST[@]}" --output-junit "$BUILD_DIR/stage-unit.xml" -L '^(logic|core|realtime|lint)$'
# Every window test starts its own X server (scripts/own-xvfb.sh), so they run side by side, as many
# as common.sh's WINDOW_TEST_JOBS.
echo "window tests: $WINDOW_TEST_JOBS at a time, GL on $WINDOW_TEST_GL_THREADS threads each"
LP_NUM_THREADS="$WINDOW_TEST_GL_THREADS" stage gui "${CTEST[@]}" --output-junit "$BUILD_DIR/stage-gui.xml" -j "$WINDOW_TEST_JOBS" -L '^(gui|integration)$'

if [ "${LUMENOID_QUICK:-0}" != 1 ]; then
    # On a machine other work keeps busy, builds at the lowest priority barely move: when the
    # AddressSanitizer tree is not built by the time the window tests end, the background builds
    # stop, and each sanitizer stage builds the rest of its tree at the run's own priority (what the
    # background build finished is kept). A failed background build shows again, with its errors,
    # in the stage that builds it once more.
    if [ ! -e "$asanBuilt" ] && kill -0 "$sanitizerBuilds" 2>/dev/null; then
        echo "the sanitizer trees are not built yet: building them in the stages that use them"
        kill -TERM -- "-$sanitizerBuilds" 2>/dev/null || true
        wait "$sanitizerBuilds" 2>/dev/null || true
    fi
    stage asan "$LUMENOID_ROOT/scripts/asan.sh"
    wait "$sanitizerBuilds" || true
    stage tsan "$LUMENOID_ROOT/scripts/tsan.sh"
fi
# Last, with nothing else left running: the JACK tests' real-time server must not miss a cycle
# for a sanitizer tree building in the background.
stage jack "${CTEST[@]}" --output-junit "$BUILD_DIR/stage-jack.xml" -j 1 -L '^jack$'

echo
if [ ${#failedTests[@]} -gt 0 ]; then
    echo "failed tests:"
    printf '  %s\n' "${failedTests[@]}"
fi
[ ${#failures[@]} -eq 0 ] || echo "failed stages: ${failures[*]}"
echo "lumenoid: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
