#!/usr/bin/env bash
# Builds the tests that are meaningful under ThreadSanitizer with clang into build-tsan/ (only
# those programs and what they link) and runs them through ctest. Exits non-zero on a failing
# test or on any TSan report (a report ends its test with exit code 66).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

TSAN_DIR="$LUMENOID_ROOT/build-tsan"
cmake -S "$LUMENOID_ROOT" -B "$TSAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
      "${SANITIZER_BUILD_FLAGS[@]}" -DLUMENOID_SANITIZE=thread -DLUMENOID_BUILD_BENCH=OFF >/dev/null
cmake --build "$TSAN_DIR" -j "$JOBS" --target tsan_tests
# LUMENOID_BUILD_ONLY=1: build, run nothing.
[ "${LUMENOID_BUILD_ONLY:-0}" = 1 ] && exit 0

export HOME="$TSAN_DIR/test-home"
mkdir -p "$HOME"
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
ctest --test-dir "$TSAN_DIR" --output-on-failure --timeout 900 -j "$JOBS" -L '^tsan$' "$@"
