#!/usr/bin/env bash
# Builds the tree with clang and AddressSanitizer, runs the tests that exercise windows,
# threads and teardown, and runs the saved-state fuzz target for a bounded number of inputs.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ASAN_DIR="$LUMENOID_ROOT/build-asan"
cmake -S "$LUMENOID_ROOT" -B "$ASAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DLUMENOID_SANITIZE=address -DLUMENOID_BUILD_BENCH=OFF -DLUMENOID_FUZZ=ON >/dev/null
cmake --build "$ASAN_DIR" -j "$JOBS"

export HOME="$ASAN_DIR/test-home"
mkdir -p "$HOME"
export ASAN_OPTIONS="detect_leaks=0:halt_on_error=1:abort_on_error=0"
rc=0
xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --test-dir "$ASAN_DIR" --output-on-failure --timeout 900 -j 1 -L '^(core|gui|integration)$' || rc=1

fuzzer="$ASAN_DIR/tests/fuzz/state_fuzzer"
if [ -x "$fuzzer" ]; then
    corpus="$ASAN_DIR/fuzz-corpus"
    mkdir -p "$corpus"
    cp "$LUMENOID_ROOT"/tests/fuzz/corpus/* "$corpus/" 2>/dev/null || true
    "$fuzzer" -runs="${LUMENOID_FUZZ_RUNS:-20000}" -max_len=4096 -seed=1 "$corpus" || rc=1
fi
exit $rc
