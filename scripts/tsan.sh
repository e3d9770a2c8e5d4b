#!/usr/bin/env bash
# Builds the hub's concurrency tests with clang's ThreadSanitizer into build-tsan/ and runs them.
# Exits non-zero on a failing test or on any TSan report (exit code 66).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${root}/build-tsan"

CC=clang-14 CXX=clang++-14 cmake -S "${root}/tests/tsan" -B "${build}" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "${build}" -j "$(nproc)"

export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
"${build}/hub_tsan_tests" "$@"
