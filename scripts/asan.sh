#!/usr/bin/env bash
# Builds the tree with clang and AddressSanitizer and runs the tests that exercise windows,
# threads, saved state and teardown, and the fuzz targets (saved state, Gate presets) for a bounded
# number of inputs.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ASAN_DIR="$LUMENOID_ROOT/build-asan"
cmake -S "$LUMENOID_ROOT" -B "$ASAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${SANITIZER_BUILD_FLAGS[@]}" \
      -DLUMENOID_SANITIZE=address -DLUMENOID_BUILD_BENCH=OFF -DLUMENOID_FUZZ=ON >/dev/null
# Only the programs of the labels run below (and the plug-ins and test host they load).
cmake --build "$ASAN_DIR" -j "$JOBS" --target core_tests gui_tests integration_tests state_fuzzer preset_fuzzer wrapper_state_fuzzer
# LUMENOID_BUILD_ONLY=1: build, run nothing.
[ "${LUMENOID_BUILD_ONLY:-0}" = 1 ] && exit 0

export HOME="$ASAN_DIR/test-home"
mkdir -p "$HOME"
export ASAN_OPTIONS="detect_leaks=0:halt_on_error=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The window tests start an X server each (scripts/own-xvfb.sh) and run side by side, as many as
# common.sh's WINDOW_TEST_JOBS; the rest share this one.
export LP_NUM_THREADS="$WINDOW_TEST_GL_THREADS"
xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --test-dir "$ASAN_DIR" --output-on-failure --timeout 900 -j "$WINDOW_TEST_JOBS" -L '^(core|gui|integration|fuzz)$'
