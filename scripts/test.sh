#!/usr/bin/env bash
# Builds everything and runs every test. With --sanitize, builds a separate
# tree under AddressSanitizer and UndefinedBehaviorSanitizer and runs every
# test there.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
# Tests side by side: HPW_TEST_JOBS, or one per core. Many end-to-end tests
# wait on the processes they start more than they compute, so CI runs
# twice as many as it has cores.
test_jobs=${HPW_TEST_JOBS:-$jobs}
if [ "${1:-}" = "--sanitize" ]; then
  cmake -S . -B build-asan -DHPW_SANITIZE=ON -DHPW_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null
  cmake --build build-asan -j"$jobs"
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  ctest --test-dir build-asan --output-on-failure -j"$test_jobs"
else
  # The benchmarks are off by default; built here, so that they keep compiling.
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHPW_BENCH=ON >/dev/null
  cmake --build build -j"$jobs"
  ctest --test-dir build --output-on-failure -j"$test_jobs"
fi
